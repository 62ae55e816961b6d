// The CSV and VTK exports hold the values of the result files they came from,
// each at its own cell: compared value by value with the files read back here,
// and with the position each hand-built value encodes.
#include <functional>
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

bool inactive_in_asym(int col, int row) {
  return col == 1 || col == 7 || row == 1 || row == 5 || (col == 5 && row == 2);
}

// A table has a line per map row: time in seconds and days, the row, then a
// column per grid column under its number. Every value equals the file's at
// that cell, an inactive cell (per `inactive`) is an empty field, and the
// maps follow one another in file order, each at its time.
void expect_csv_matches(const std::string& csv, const std::vector<std::string>& tok,
                        const Layout& lay, std::size_t blocks, bool real,
                        const std::vector<double>& times,
                        const std::function<bool(int, int)>& inactive) {
  std::string head;
  const auto rows = csv_rows(csv, &head);
  std::string want_head = "time_s,time_days,row";
  for (int ix = 1; ix <= lay.cols; ++ix) want_head += "," + std::to_string(ix + lay.col0);
  EXPECT_EQ(head, want_head);
  ASSERT_EQ(rows.size(), blocks * static_cast<std::size_t>(lay.rows));
  int mismatches = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t b = i / static_cast<std::size_t>(lay.rows);
    const int iy = static_cast<int>(i % static_cast<std::size_t>(lay.rows)) + 1;
    ASSERT_EQ(rows[i].size(), static_cast<std::size_t>(3 + lay.cols)) << "CSV line " << i + 2;
    EXPECT_EQ(std::stoi(rows[i][2]), iy + lay.row0) << "CSV line " << i + 2;
    const double t = std::strtod(rows[i][0].c_str(), nullptr);
    if (b < times.size()) {
      EXPECT_EQ(t, times[b]) << "map " << b + 1;
    }
    EXPECT_EQ(std::strtod(rows[i][1].c_str(), nullptr), t / 86400) << rows[i][1];
    for (int ix = 1; ix <= lay.cols; ++ix) {
      const std::string& field = rows[i][static_cast<std::size_t>(2 + ix)];
      if (inactive(ix + lay.col0, iy + lay.row0)) {
        EXPECT_EQ(field, "") << "inactive cell " << ix + lay.col0 << "," << iy + lay.row0;
        continue;
      }
      const std::string& want = tok[lay.token(b, iy, ix)];
      const auto value = [real](const std::string& text) {
        return real ? double{std::strtof(text.c_str(), nullptr)}
                    : std::strtod(text.c_str(), nullptr);
      };
      const double got = value(field), expect = value(want);
      if ((field.empty() || got != expect) && ++mismatches <= 5)
        ADD_FAILURE() << "map " << b + 1 << " row " << iy + lay.row0 << " column " << ix + lay.col0
                      << ": csv '" << field << "', file " << want;
    }
  }
}

std::vector<double> hand_head_times() {
  std::vector<double> t;
  for (const HandRun::Step& s : HandRun::steps()) t.push_back(s.sumt);
  return t;
}

std::vector<double> hand_map_times() {
  std::vector<double> t;
  for (const HandRun::Map& m : HandRun::maps()) t.push_back(m.sumtch);
  return t;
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
  // The times are the schedule's, not the report's five digits: steps of 1,
  // 2 and 4 days from the start, the second period running on from day 7,
  // and the intermediate map half-way through its one-day step.
  EXPECT_EQ(hand_head_times(),
            (std::vector<double>{86400, 259200, 604800, 691200, 864000, 1209600}));
  EXPECT_EQ(hand_map_times(), (std::vector<double>{0, 604800, 648000, 1209600}));
  const std::string head_csv = gunzip(read("maps/head.csv.gz"));
  expect_csv_matches(head_csv, file_tokens(dir_ / "HEADS.TMX"), heads, 6, false, hand_head_times(),
                     inactive_in_asym);
  const std::string conc_csv = gunzip(read("maps/contaminant.csv.gz"));
  expect_csv_matches(conc_csv, file_tokens(dir_ / "HDRIFT.TMX"), conc, 4, true, hand_map_times(),
                     inactive_in_asym);
  expect_csv_matches(gunzip(read("maps/oxygen.csv.gz")), file_tokens(dir_ / "ODRIFT.TMX"), oxy, 4,
                     true, hand_map_times(), inactive_in_asym);

  // Each value also names its own cell: no transposition, no flip.
  for (const auto& r : csv_rows(conc_csv)) {
    const int row = std::stoi(r[2]);
    for (int ixs = 1; ixs <= HandRun::NMX; ++ixs) {
      const int col = ixs + HandRun::IX1 - 1;
      if (inactive_in_asym(col, row)) continue;
      const float v = std::strtof(r[static_cast<std::size_t>(2 + ixs)].c_str(), nullptr);
      const int b = static_cast<int>(v * 8) / 100;
      ASSERT_EQ(v, HandRun::conc(b, ixs, row - HandRun::IY1 + 1)) << row << "," << col;
    }
  }
  for (const auto& r : csv_rows(head_csv)) {
    const int row = std::stoi(r[2]);
    for (int col = 2; col <= 6; ++col) {
      if (inactive_in_asym(col, row)) continue;
      const double frac =
          std::strtod(r[static_cast<std::size_t>(2 + col)].c_str(), nullptr) - 90 - col - 0.1 * row;
      EXPECT_NEAR(frac, std::round(frac * 100) / 100, 1e-9) << row << "," << col;
    }
  }
}

// The images are binary: each array zlib-compressed in VTK's block layout.
// Decompressed here with zlib itself, they hold the file's values bit for bit.
TEST_F(Exports, VtkImagesDecompressToTheExactValuesAndHideInactiveCells) {
  HandRun run;
  run.write(dir_);
  ASSERT_EQ(maps("asym.dat", "asym.rep"), 0) << read("maps.err");

  struct Case {
    std::string file, array;
    std::string extent, origin, spacing;
    int cols, rows, col0, row0;
    std::size_t first_token;  // of the block in its result file
    bool real;
    double time;
  };
  const std::vector<std::string> ht = file_tokens(dir_ / "HEADS.TMX");
  const std::vector<std::string> ct = file_tokens(dir_ / "HDRIFT.TMX");
  const Case cases[] = {
      // Head map 2: the whole grid, its lower left corner at the origin.
      {"head_002.vti", "head", "0 7 0 5 0 0", "0 0 0", "100 50 1", 7, 5, 0, 0, 35, false, 259200},
      // Contaminant map 3: the subgrid, columns 3-6 and rows 2-4, so its lower
      // left corner is 2 cells right of and 1 row above the grid's.
      {"contaminant_003.vti", "contaminant", "0 4 0 3 0 0", "200 50 0", "100 50 1", 4, 3, 2, 1,
       6 + 2 * 15 + 3, true, 648000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Vti v = read_vti(read("maps/" + c.file));
    ASSERT_EQ(v.error, "");
    const XmlElement* file = v.xml.all("VTKFile").at(0);
    EXPECT_EQ(file->attr.at("compressor"), "vtkZLibDataCompressor");
    EXPECT_EQ(file->attr.at("header_type"), "UInt64");
    const XmlElement* img = v.xml.all("ImageData").at(0);
    EXPECT_EQ(img->attr.at("WholeExtent"), c.extent);
    EXPECT_EQ(img->attr.at("Origin"), c.origin);
    EXPECT_EQ(img->attr.at("Spacing"), c.spacing);
    double time = -1;
    for (const XmlElement* e : v.xml.all("DataArray"))
      if (e->attr.at("Name") == "TimeValue") time = std::strtod(e->text.c_str(), nullptr);
    EXPECT_EQ(time, c.time);
    const std::size_t n = static_cast<std::size_t>(c.cols * c.rows);
    ASSERT_EQ(v.bytes.at(c.array).size(), n * (c.real ? 4 : 8));
    const std::vector<uint8_t> ghost = as_values<uint8_t>(v.bytes.at("vtkGhostType"));
    ASSERT_EQ(ghost.size(), n);
    const std::vector<float> f = as_values<float>(v.bytes.at(c.array));
    const std::vector<double> d = as_values<double>(v.bytes.at(c.array));
    const std::vector<std::string>& tok = c.real ? ct : ht;
    for (std::size_t k = 0; k < n; ++k) {
      const int ix = static_cast<int>(k) % c.cols + 1;
      const int iy = c.rows - static_cast<int>(k) / c.cols;  // bottom row first
      const std::string& want =
          tok[c.first_token + static_cast<std::size_t>((iy - 1) * c.cols + ix - 1)];
      if (c.real)
        EXPECT_EQ(f[k], std::strtof(want.c_str(), nullptr)) << ix << "," << iy;
      else
        EXPECT_EQ(d[k], std::strtod(want.c_str(), nullptr)) << ix << "," << iy;
      // Inactive: the outer ring and cell (5, 2).
      EXPECT_EQ(ghost[k], inactive_in_asym(ix + c.col0, iy + c.row0) ? 32 : 0)
          << ix + c.col0 << "," << iy + c.row0;
    }
  }

  // The collections list every block at its time, in order.
  const Xml pvd = parse_xml(read("maps/contaminant.pvd"));
  ASSERT_EQ(pvd.error, "");
  const auto sets = pvd.all("DataSet");
  ASSERT_EQ(sets.size(), HandRun::maps().size());
  for (std::size_t k = 0; k < sets.size(); ++k) {
    EXPECT_EQ(std::strtod(sets[k]->attr.at("timestep").c_str(), nullptr), hand_map_times()[k]);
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
  // The data set's steps are 1, 2 and 4 days in each period.
  expect_csv_matches(gunzip(read("maps/head.csv.gz")), ht, {0, 0, 7, 5, 0, 0}, blocks, false,
                     {86400, 259200, 604800, 691200, 864000, 1209600}, inactive_in_asym);

  // Physical orientation: in the first map the pumping well's cell (6, 3) is
  // the lowest active head and the injection well's cell (2, 4) the highest.
  int lo_row = 0, lo_col = 0, hi_row = 0, hi_col = 0;
  double lo = 1e300, hi = -1e300;
  for (int row = 2; row <= 4; ++row)
    for (int col = 2; col <= 6; ++col) {
      if (inactive_in_asym(col, row)) continue;
      const double h =
          std::strtod(ht[static_cast<std::size_t>((row - 1) * 7 + col - 1)].c_str(), nullptr);
      if (h < lo) lo = h, lo_row = row, lo_col = col;
      if (h > hi) hi = h, hi_row = row, hi_col = col;
    }
  EXPECT_EQ(std::make_pair(lo_col, lo_row), std::make_pair(6, 3));
  EXPECT_EQ(std::make_pair(hi_col, hi_row), std::make_pair(2, 4));
  // The same cells in the first VTK image, bottom row first: row 4 of 5 is
  // VTK row 1, row 3 is VTK row 2.
  const Vti v = read_vti(read("maps/head_001.vti"));
  ASSERT_EQ(v.error, "");
  const std::vector<double> d = as_values<double>(v.bytes.at("head"));
  ASSERT_EQ(d.size(), 35u);
  EXPECT_EQ(d[2 * 7 + 5], lo);
  EXPECT_EQ(d[1 * 7 + 1], hi);
}

// The bundled transient example through both programs: every export equals
// its result file.
TEST_F(Exports, BundledTransientExampleExportsEqualItsResultFiles) {
  ASSERT_EQ(simulate(fs::path(TERRAMIX_EXAMPLES) / "plume_transient.dat", "plume.rep"), 0)
      << read("console.txt");
  ASSERT_EQ(maps("plume_transient.dat", "plume.rep"), 0) << read("maps.err");
  // The grid's outer ring is inactive, the rest active.
  const auto ring = [](int col, int row) { return col == 1 || col == 12 || row == 1 || row == 10; };
  const auto ht = file_tokens(dir_ / "HEADS.TMX");
  expect_csv_matches(gunzip(read("maps/head.csv.gz")), ht, {0, 0, 12, 10, 0, 0}, ht.size() / 120,
                     false, {}, ring);
  // Subgrid (2,2)-(11,9): 10 by 8 cells, 80 values and a 3-integer header a block.
  const auto ct = file_tokens(dir_ / "HDRIFT.TMX");
  ASSERT_GE(ct.size(), 6u);
  expect_csv_matches(gunzip(read("maps/contaminant.csv.gz")), ct, {6, 3, 10, 8, 1, 1},
                     (ct.size() - 6) / 83, true, {}, ring);
  const auto ot = file_tokens(dir_ / "ODRIFT.TMX");
  expect_csv_matches(gunzip(read("maps/oxygen.csv.gz")), ot, {0, 3, 10, 8, 1, 1}, ot.size() / 83,
                     true, {}, ring);
  // The last head map's image, value by value.
  const std::size_t last = ht.size() / 120;
  char name[48];
  std::snprintf(name, sizeof name, "maps/head_%03zu.vti", last);
  const Vti v = read_vti(read(name));
  ASSERT_EQ(v.error, "");
  const std::vector<double> d = as_values<double>(v.bytes.at("head"));
  ASSERT_EQ(d.size(), 120u);
  for (std::size_t k = 0; k < d.size(); ++k) {
    const std::size_t ix = k % 12, iy = 9 - k / 12;
    EXPECT_EQ(d[k], std::strtod(ht[(last - 1) * 120 + iy * 12 + ix].c_str(), nullptr));
  }
}

// A REAL value is written as the shortest text that reads back to the same
// REAL: 0.1 in HDRIFT.TMX is "0.1" in the table, not the 17 digits of its
// double value 0.10000000149011612. The hand-built run's first contaminant
// value, 111/8 at subgrid cell (1,1), is changed to 0.1 in the file.
TEST_F(Exports, RealValueWrittenAsItsShortestText) {
  HandRun run;
  run.write(dir_);
  std::string hdrift = read("HDRIFT.TMX");
  const std::string was = "      13.875000", now = "   1.000000E-01";
  const std::size_t at = hdrift.find(was);
  ASSERT_NE(at, std::string::npos);
  hdrift.replace(at, was.size(), now);
  put("HDRIFT.TMX", hdrift);
  // The report's page prints the cell in whole mg/l: 0 now, not 14.
  std::string rep = read("asym.rep");
  const std::size_t page = rep.find("CONCENTRATION OF CONTAMINANT");
  const std::size_t row = rep.find("\r\n0   14   14", page);
  ASSERT_NE(row, std::string::npos);
  rep.replace(row + 3, 5, "    0");
  put("asym.rep", rep);
  ASSERT_EQ(maps("asym.dat", "asym.rep"), 0) << read("maps.err");
  const auto rows = csv_rows(gunzip(read("maps/contaminant.csv.gz")));
  ASSERT_FALSE(rows.empty());
  // Row IY1 = 2, columns 3 to 6 from the fourth field.
  EXPECT_EQ(rows[0][2], "2");
  EXPECT_EQ(rows[0][3], "0.1");
  EXPECT_EQ(rows[0][4], "14");  // 112/8
}

// A subgrid that is not centred in the grid: the transient example with the
// subgrid (2,2)-(11,6) of its 12 by 10 grid of 200 ft cells. The image's
// origin is its lower left corner, NY - IY2 = 4 rows above the grid's and
// IX1 - 1 = 1 column right of it: (200, 800).
TEST_F(Exports, OriginOfASubgridNearTheTopOfTheGrid) {
  std::string data = slurp(fs::path(TERRAMIX_EXAMPLES) / "plume_transient.dat");
  const std::size_t at = data.find("\n2 2 11 9\n");
  ASSERT_NE(at, std::string::npos);
  data.replace(at, 10, "\n2 2 11 6\n");
  fs::create_directories(dir_ / "given");
  put("given/upper.dat", data);
  ASSERT_EQ(simulate(dir_ / "given" / "upper.dat", "upper.rep"), 0) << read("console.txt");
  ASSERT_EQ(maps("upper.dat", "upper.rep"), 0) << read("maps.err");
  const Vti v = read_vti(read("maps/contaminant_001.vti"));
  ASSERT_EQ(v.error, "");
  const XmlElement* img = v.xml.all("ImageData").at(0);
  EXPECT_EQ(img->attr.at("WholeExtent"), "0 10 0 5 0 0");
  EXPECT_EQ(img->attr.at("Origin"), "200 800 0");
  EXPECT_EQ(img->attr.at("Spacing"), "200 200 1");
}

}  // namespace
}  // namespace tmx::test
