// The CSV and VTK exports hold the values of the result files they came from,
// each at its own cell: compared value by value with the files read back here,
// and with the position each hand-built value encodes.
#include <set>
#include <tuple>

#include "maps/maps_rig.hpp"

namespace tmx::test {
namespace {

// Where the values of one series sit in its result file's tokens.
struct Layout {
  std::size_t file_header = 0;   // integers before the first block
  std::size_t block_header = 0;  // integers before each block's values
  int cols = 0, rows = 0;
  int row0 = 0, col0 = 0;  // primary-grid row and column before the block's first
  std::size_t token(std::size_t b, int iy, int ix) const {
    return file_header + b * (block_header + static_cast<std::size_t>(cols * rows)) + block_header +
           static_cast<std::size_t>((iy - 1) * cols + (ix - 1));
  }
};

// Every CSV row is (time, row, column, value) with the value of the file at
// that cell; blocks follow one another in file order.
void expect_csv_matches(const std::string& csv, const std::vector<std::string>& tok, const Layout& lay,
                        std::size_t blocks, bool real, const std::string& header) {
  std::string head;
  const auto rows = csv_rows(csv, &head);
  EXPECT_EQ(head, header);
  ASSERT_EQ(rows.size(), blocks * static_cast<std::size_t>(lay.cols * lay.rows));
  std::set<std::tuple<std::size_t, int, int>> seen;
  int mismatches = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 4u) << "CSV row " << i + 2;
    const std::size_t b = i / static_cast<std::size_t>(lay.cols * lay.rows);
    const int row = std::stoi(rows[i][1]), col = std::stoi(rows[i][2]);
    const int iy = row - lay.row0, ix = col - lay.col0;
    ASSERT_TRUE(iy >= 1 && iy <= lay.rows && ix >= 1 && ix <= lay.cols) << rows[i][1] << "," << rows[i][2];
    EXPECT_TRUE(seen.insert({b, iy, ix}).second) << "cell written twice";
    const std::string& want = tok[lay.token(b, iy, ix)];
    const char* text = rows[i][3].c_str();
    const double got = real ? std::strtof(text, nullptr) : std::strtod(text, nullptr);
    const double expect = real ? std::strtof(want.c_str(), nullptr) : std::strtod(want.c_str(), nullptr);
    if (got != expect && ++mismatches <= 5)
      ADD_FAILURE() << "block " << b + 1 << " row " << row << " column " << col << ": csv " << rows[i][3]
                    << ", file " << want;
  }
}

// The cell data of a .vti file: bottom row first, x fastest.
std::vector<std::string> vti_values(const Xml& x, const std::string& name) {
  for (const XmlElement* e : x.all("DataArray"))
    if (e->attr.at("Name") == name) return words(e->text);
  return {};
}

class Exports : public RunFolder {};

TEST_F(Exports, HandBuiltRunKeepsEveryValueAtItsCell) {
  HandRun run;
  run.write(dir_);
  ASSERT_EQ(maps("asym.dat", "asym.rep"), 0) << read("maps.err");

  const Layout heads{0, 0, HandRun::NX, HandRun::NY, 0, 0};
  const Layout conc{6, 3, HandRun::NMX, HandRun::NMY, HandRun::IY1 - 1, HandRun::IX1 - 1};
  Layout oxy = conc;
  oxy.file_header = 0;
  const auto ht = file_tokens(dir_ / "HEADS.TMX");
  expect_csv_matches(read("maps/head.csv"), ht, heads, 6, false, "time_s,row,column,head_ft");
  expect_csv_matches(read("maps/contaminant.csv"), file_tokens(dir_ / "HDRIFT.TMX"), conc, 4, true,
                     "time_s,row,column,contaminant_mg_l");
  expect_csv_matches(read("maps/oxygen.csv"), file_tokens(dir_ / "ODRIFT.TMX"), oxy, 4, true,
                     "time_s,row,column,oxygen_mg_l");

  // Each value also names its own cell: no transposition, no flip.
  for (const auto& r : csv_rows(read("maps/contaminant.csv"))) {
    const int row = std::stoi(r[1]), col = std::stoi(r[2]);
    const float v = std::strtof(r[3].c_str(), nullptr);
    const int b = static_cast<int>(v * 8) / 100;
    ASSERT_EQ(v, HandRun::conc(b, col - HandRun::IX1 + 1, row - HandRun::IY1 + 1)) << r[1] << "," << r[2];
  }
  for (const auto& r : csv_rows(read("maps/head.csv"))) {
    const int row = std::stoi(r[1]), col = std::stoi(r[2]);
    const double frac = std::strtod(r[3].c_str(), nullptr) - 90 - col - 0.1 * row;
    EXPECT_NEAR(frac, std::round(frac * 100) / 100, 1e-9) << r[1] << "," << r[2];
  }
  // Times as the report printed them.
  std::set<double> times, printed;
  for (const auto& r : csv_rows(read("maps/head.csv"))) times.insert(std::strtod(r[0].c_str(), nullptr));
  for (const std::string& t : run.head_time_text) printed.insert(std::strtod(t.c_str(), nullptr));
  EXPECT_EQ(times, printed);
  EXPECT_EQ(times.size(), 6u);
}

TEST_F(Exports, VtkImagesPlaceTheGridAndSubgridAndHideInactiveCells) {
  HandRun run;
  run.write(dir_);
  ASSERT_EQ(maps("asym.dat", "asym.rep"), 0) << read("maps.err");

  struct Case {
    std::string file, array;
    std::string extent, origin, spacing;
    int cols, rows, col0, row0;
    std::size_t first_token;  // of the block in its result file
    bool real;
  };
  const std::vector<std::string> ht = file_tokens(dir_ / "HEADS.TMX");
  const std::vector<std::string> ct = file_tokens(dir_ / "HDRIFT.TMX");
  const Case cases[] = {
      // Head map 2: the whole grid, its lower left corner at the origin.
      {"head_002.vti", "head", "0 7 0 5 0 0", "0 0 0", "100 50 1", 7, 5, 0, 0, 35, false},
      // Contaminant map 3: the subgrid, columns 3-6 and rows 2-4, so its lower
      // left corner is 2 cells right of and 1 row above the grid's.
      {"contaminant_003.vti", "contaminant", "0 4 0 3 0 0", "200 50 0", "100 50 1", 4, 3, 2, 1,
       6 + 2 * 15 + 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Xml x = parse_xml(read("maps/" + c.file));
    ASSERT_EQ(x.error, "");
    const XmlElement* img = x.all("ImageData").at(0);
    EXPECT_EQ(img->attr.at("WholeExtent"), c.extent);
    EXPECT_EQ(img->attr.at("Origin"), c.origin);
    EXPECT_EQ(img->attr.at("Spacing"), c.spacing);
    const std::vector<std::string> v = vti_values(x, c.array);
    const std::vector<std::string> ghost = vti_values(x, "vtkGhostType");
    ASSERT_EQ(v.size(), static_cast<std::size_t>(c.cols * c.rows));
    ASSERT_EQ(ghost.size(), v.size());
    const std::vector<std::string>& tok = c.real ? ct : ht;
    for (std::size_t k = 0; k < v.size(); ++k) {
      const int ix = static_cast<int>(k) % c.cols + 1;
      const int iy = c.rows - static_cast<int>(k) / c.cols;  // bottom row first
      const std::string& want = tok[c.first_token + static_cast<std::size_t>((iy - 1) * c.cols + ix - 1)];
      if (c.real)
        EXPECT_EQ(std::strtof(v[k].c_str(), nullptr), std::strtof(want.c_str(), nullptr)) << ix << "," << iy;
      else
        EXPECT_EQ(std::strtod(v[k].c_str(), nullptr), std::strtod(want.c_str(), nullptr)) << ix << "," << iy;
      // Inactive: the outer ring and cell (5, 2).
      const int px = ix + c.col0, py = iy + c.row0;
      const bool inactive = px == 1 || px == 7 || py == 1 || py == 5 || (px == 5 && py == 2);
      EXPECT_EQ(ghost[k], inactive ? "32" : "0") << px << "," << py;
    }
  }

  // The collections list every block with the report's time, in order.
  const Xml pvd = parse_xml(read("maps/contaminant.pvd"));
  ASSERT_EQ(pvd.error, "");
  const auto sets = pvd.all("DataSet");
  ASSERT_EQ(sets.size(), run.conc_time_text.size());
  for (std::size_t k = 0; k < sets.size(); ++k) {
    EXPECT_EQ(std::strtod(sets[k]->attr.at("timestep").c_str(), nullptr),
              std::strtod(run.conc_time_text[k].c_str(), nullptr));
    EXPECT_TRUE(fs::exists(dir_ / "maps" / sets[k]->attr.at("file"))) << sets[k]->attr.at("file");
  }
}

// The simulator's own result files: the asymmetric data set without
// observation wells runs through both programs as they stand.
TEST_F(Exports, SimulatedAsymmetricRunExportsItsHeadFile) {
  ASSERT_EQ(simulate(data("asym_run.dat"), "asym.rep"), 0) << read("console.txt");
  ASSERT_EQ(maps("asym_run.dat", "asym.rep"), 0) << read("maps.err");
  const auto ht = file_tokens(dir_ / "HEADS.TMX");
  const std::size_t blocks = ht.size() / 35;
  ASSERT_EQ(blocks * 35, ht.size());
  ASSERT_GE(blocks, 1u);
  expect_csv_matches(read("maps/head.csv"), ht, {0, 0, 7, 5, 0, 0}, blocks, false, "time_s,row,column,head_ft");

  // Physical orientation: in the first map the pumping well's cell (6, 3) is
  // the lowest active head and the injection well's cell (2, 4) the highest.
  int lo_row = 0, lo_col = 0, hi_row = 0, hi_col = 0;
  double lo = 1e300, hi = -1e300;
  const auto rows = csv_rows(read("maps/head.csv"));
  for (std::size_t i = 0; i < 35; ++i) {
    const int row = std::stoi(rows[i][1]), col = std::stoi(rows[i][2]);
    if (row == 1 || row == 5 || col == 1 || col == 7 || (row == 2 && col == 5)) continue;
    const double h = std::strtod(rows[i][3].c_str(), nullptr);
    if (h < lo) lo = h, lo_row = row, lo_col = col;
    if (h > hi) hi = h, hi_row = row, hi_col = col;
  }
  EXPECT_EQ(std::make_pair(lo_col, lo_row), std::make_pair(6, 3));
  EXPECT_EQ(std::make_pair(hi_col, hi_row), std::make_pair(2, 4));
  // The same cells in the first VTK image, bottom row first: row 4 of 5 is
  // VTK row 1, row 3 is VTK row 2.
  const auto v = vti_values(parse_xml(read("maps/head_001.vti")), "head");
  ASSERT_EQ(v.size(), 35u);
  EXPECT_EQ(std::strtod(v[2 * 7 + 5].c_str(), nullptr), lo);
  EXPECT_EQ(std::strtod(v[1 * 7 + 1].c_str(), nullptr), hi);
}

// The bundled transient example through both programs: every export equals
// its result file.
TEST_F(Exports, BundledTransientExampleExportsEqualItsResultFiles) {
  ASSERT_EQ(simulate(fs::path(TERRAMIX_EXAMPLES) / "plume_transient.dat", "plume.rep"), 0)
      << read("console.txt");
  ASSERT_EQ(maps("plume_transient.dat", "plume.rep"), 0) << read("maps.err");
  const auto ht = file_tokens(dir_ / "HEADS.TMX");
  expect_csv_matches(read("maps/head.csv"), ht, {0, 0, 12, 10, 0, 0}, ht.size() / 120, false,
                     "time_s,row,column,head_ft");
  // Subgrid (2,2)-(11,9): 10 by 8 cells, 80 values and a 3-integer header a block.
  const auto ct = file_tokens(dir_ / "HDRIFT.TMX");
  ASSERT_GE(ct.size(), 6u);
  expect_csv_matches(read("maps/contaminant.csv"), ct, {6, 3, 10, 8, 1, 1}, (ct.size() - 6) / 83, true,
                     "time_s,row,column,contaminant_mg_l");
  const auto ot = file_tokens(dir_ / "ODRIFT.TMX");
  if (!ot.empty())
    expect_csv_matches(read("maps/oxygen.csv"), ot, {0, 3, 10, 8, 1, 1}, ot.size() / 83, true,
                       "time_s,row,column,oxygen_mg_l");
  // The last head map's image, value by value.
  const std::size_t last = ht.size() / 120;
  char name[48];
  std::snprintf(name, sizeof name, "maps/head_%03zu.vti", last);
  const auto v = vti_values(parse_xml(read(name)), "head");
  ASSERT_EQ(v.size(), 120u);
  for (std::size_t k = 0; k < v.size(); ++k) {
    const std::size_t ix = k % 12, iy = 9 - k / 12;
    EXPECT_EQ(std::strtod(v[k].c_str(), nullptr), std::strtod(ht[(last - 1) * 120 + iy * 12 + ix].c_str(), nullptr));
  }
}

}  // namespace
}  // namespace tmx::test
