// Exports for other tools. Values are written as the shortest text that reads
// back to the same number (REAL values at 32 bits), or as their own bits, so
// an export holds exactly what the result file held.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <ostream>

#include "maps/draw.hpp"
#include "maps/maps.hpp"
#include "model/model.hpp"

namespace tmx::maps {

namespace {

void add_value(std::string& o, const MapSeries& ms, double v) {
  char buf[32];
  const auto r = ms.s->real ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v))
                            : std::to_chars(buf, buf + sizeof buf, v);
  o.append(buf, r.ptr);
}

void add_int(std::string& o, int v) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  o.append(buf, r.ptr);
}

}  // namespace

std::string series_csv_header(const MapSeries& ms) {
  std::string o = "time_s,time_days,row";
  for (int ix = 1; ix <= ms.s->cols; ++ix) {
    o += ',';
    add_int(o, ix + ms.col0);
  }
  return o + "\n";
}

// One line per map row: the map's time, the row, then the row's values under
// their column numbers; an inactive cell is an empty field.
std::string series_csv_block(const Dataset& ds, const MapSeries& ms, std::size_t k) {
  const Series& s = *ms.s;
  const std::string t = num(ms.pages[k].exact) + "," + num(ms.pages[k].exact / DAY) + ",";
  std::string o;
  o.reserve(static_cast<std::size_t>(s.rows) * (t.size() + static_cast<std::size_t>(s.cols) * 12));
  const std::vector<double>& v = s.blocks[k].v;
  for (int iy = 1; iy <= s.rows; ++iy) {
    o += t;
    add_int(o, iy + ms.row0);
    const double* row =
        v.data() + static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(s.cols);
    for (int ix = 1; ix <= s.cols; ++ix) {
      o += ',';
      if (ds.active(ix + ms.col0, iy + ms.row0)) add_value(o, ms, row[ix - 1]);
    }
    o += '\n';
  }
  return o;
}

namespace {

// An array of VTK's appended data, zlib-compressed in blocks: a header of
// 64-bit sizes (blocks, block size, size of the last block, then each
// block's compressed size), then the blocks.
std::string compressed_array(const std::string& raw) {
  constexpr std::size_t BLOCK = std::size_t{1} << 20;
  const std::size_t n = raw.empty() ? 1 : (raw.size() + BLOCK - 1) / BLOCK;
  std::vector<std::string> z;
  for (std::size_t b = 0; b < n; ++b)
    z.push_back(zlib_compress(std::string_view(raw).substr(b * BLOCK, BLOCK)));
  const auto u64 = [](std::string& o, uint64_t v) {
    for (int k = 0; k < 8; ++k) o += static_cast<char>((v >> (8 * k)) & 255);
  };
  std::string o;
  u64(o, n);
  u64(o, n == 1 ? raw.size() : BLOCK);
  u64(o, raw.size() - (n - 1) * BLOCK);
  for (const std::string& b : z) u64(o, b.size());
  for (const std::string& b : z) o += b;
  return o;
}

template <class T>
void put_le(std::string& raw, T v) {
  // The values go out little-endian, as the file header says; this machine's
  // order is checked once.
  static_assert(std::is_trivially_copyable_v<T>);
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  const uint16_t probe = 1;
  const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
  if (little)
    raw.append(b, sizeof(T));
  else
    for (std::size_t k = sizeof(T); k > 0; --k) raw += b[k - 1];
}

}  // namespace

// VTK's y axis points up while row 1 is the top row of the maps: rows are
// written bottom row first and y is measured up from the grid's lower edge,
// so ParaView shows the same picture as the maps and the reports. Inactive
// cells are flagged hidden (vtkGhostType 32) so they take no part in the range.
// The image's origin is the block's lower-left corner in site coordinates and
// its axes follow the turned grid (a Direction only when it is turned, so an
// image of a grid without site coordinates is as it always was: y measured
// up from the grid's lower edge).
std::string block_vti(const Dataset& ds, const MapSeries& ms, std::size_t k, const Site& site) {
  const Series& s = *ms.s;
  double x0 = 0, y0 = 0;
  site.at(ms.col0 * ds.xdel, (ms.row0 + s.rows) * ds.ydel, x0, y0);
  std::string direction;
  if (site.rotation != 0) {
    const double a = site.rotation * std::numbers::pi / 180, c = std::cos(a), sn = std::sin(a);
    direction =
        " Direction=\"" + num(c) + " " + num(-sn) + " 0 " + num(sn) + " " + num(c) + " 0 0 0 1\"";
  }
  const std::string ext = "0 " + std::to_string(s.cols) + " 0 " + std::to_string(s.rows) + " 0 0";
  const std::vector<double>& v = s.blocks[k].v;
  std::string values, ghost;
  values.reserve(v.size() * (s.real ? 4 : 8));
  ghost.reserve(v.size());
  for (int iy = s.rows; iy >= 1; --iy)
    for (int ix = 1; ix <= s.cols; ++ix) {
      const double x = v[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(s.cols) +
                         static_cast<std::size_t>(ix - 1)];
      if (s.real)
        put_le(values, static_cast<float>(x));
      else
        put_le(values, x);
      ghost += ds.active(ix + ms.col0, iy + ms.row0) ? '\0' : '\x20';
    }
  const std::string a = compressed_array(values), g = compressed_array(ghost);
  std::string o =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" "
      "header_type=\"UInt64\" compressor=\"vtkZLibDataCompressor\">\n"
      "<ImageData WholeExtent=\"" +
      ext + "\" Origin=\"" + num(x0) + " " + num(y0) + " 0\" Spacing=\"" +
      num(ds.xdel * site.per_ft) + " " + num(ds.ydel * site.per_ft) + " 1\"" + direction +
      ">\n"
      "<FieldData>\n<DataArray type=\"Float64\" Name=\"TimeValue\" NumberOfTuples=\"1\" "
      "format=\"ascii\">" +
      num(ms.pages[k].exact) +
      "</DataArray>\n</FieldData>\n"
      "<Piece Extent=\"" +
      ext + "\">\n<CellData Scalars=\"" + ms.key +
      "\">\n"
      "<DataArray type=\"" +
      (s.real ? "Float32" : "Float64") + "\" Name=\"" + ms.key +
      "\" format=\"appended\" offset=\"0\"/>\n"
      "<DataArray type=\"UInt8\" Name=\"vtkGhostType\" format=\"appended\" offset=\"" +
      std::to_string(a.size()) +
      "\"/>\n"
      "</CellData>\n</Piece>\n</ImageData>\n<AppendedData encoding=\"raw\">\n_";
  o.reserve(o.size() + a.size() + g.size() + 40);
  o += a;
  o += g;
  o += "\n</AppendedData>\n</VTKFile>\n";
  return o;
}

namespace {

struct BalanceName {
  const char* label;  // as printed, blanks collapsed
  const char* key;
  const char* name;
};

// The report's labels (both spellings of the boundary inflow) and what they
// mean. The two errors are told apart by what they divide the residual by.
const BalanceName BALANCE_NAMES[] = {
    {"MASS IN BOUNDARIES", "mass_in_boundaries", "Mass in through the boundaries"},
    {"MASS IN BOUDARIES", "mass_in_boundaries", "Mass in through the boundaries"},
    {"MASS OUT BOUNDARIES", "mass_out_boundaries", "Mass out through the boundaries"},
    {"MASS PUMPED IN", "mass_pumped_in", "Mass injected by wells"},
    {"MASS PUMPED OUT", "mass_pumped_out", "Mass pumped out by wells"},
    {"MASS LOST W. BIODEG.", "mass_lost_biodegradation",
     "Mass lost by biodegradation in the last move"},
    {"MASS LOST BY RADIO. DCY", "mass_lost_first_order_decay", "Mass lost by first-order decay"},
    {"MASS LOST BY ANAER. DCY", "mass_lost_anaerobic_decay", "Mass lost by anaerobic decay"},
    {"MASS LOST BY REAER. DCY", "mass_lost_reaeration_decay", "Mass lost by reaeration decay"},
    {"MASS ADSORBED ON SOLIDS", "mass_adsorbed", "Mass adsorbed on the solids"},
    {"INITIAL MASS ADSORBED", "initial_mass_adsorbed", "Initial mass adsorbed"},
    {"INFLOW MINUS OUTFLOW", "inflow_minus_outflow", "Inflow minus outflow"},
    {"INITIAL MASS DISSOLVED", "initial_mass_dissolved", "Initial mass dissolved"},
    {"PRESENT MASS DISSOLVED", "present_mass_dissolved", "Present mass dissolved"},
    {"CHANGE MASS DISSOLVED", "change_mass_dissolved", "Change of the mass dissolved"},
    {"CHANGE TOTL.MASS STORED", "change_total_mass_stored", "Change of the total mass stored"},
    {"MASS BALANCE RESIDUAL", "mass_balance_residual", "Mass balance residual"},
};

// (mg/l) times ft3 is 28.316846592 l of it: mg, then kg.
constexpr double KG_PER_MG_L_FT3 = 28.316846592e-6;

std::string collapsed(const std::string& s) {
  std::string o;
  for (char c : s)
    if (c != ' ' || (!o.empty() && o.back() != ' ')) o += c;
  while (!o.empty() && o.back() == ' ') o.pop_back();
  return o;
}

}  // namespace

std::vector<BalanceRow> balance_rows(const Balance& b) {
  std::vector<BalanceRow> out;
  int errors = 0;
  for (const BalanceItem& it : b.items) {
    BalanceRow r;
    r.printed = it.value;
    double v = 0;
    const char* first = it.value.data() + (!it.value.empty() && it.value[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(first, it.value.data() + it.value.size(), v);
    r.value = res.ec == std::errc() ? v : std::numeric_limits<double>::quiet_NaN();
    const std::string label = collapsed(it.label);
    if (label == "ERROR (AS PERCENT)") {
      r.unit = "%";
      r.kg = std::numeric_limits<double>::quiet_NaN();
      if (errors++ == 0) {
        r.key = "error_percent_of_inflow";
        r.name = "Residual as a percentage of the inflow (boundaries and injection)";
      } else {
        r.key = "error_percent_of_initial_mass";
        r.name =
            "Residual as a percentage of the initial mass stored less the net inflow, sign "
            "reversed";
      }
    } else {
      r.unit = "(mg/l)\u00b7ft\u00b3";
      r.kg = r.value * KG_PER_MG_L_FT3;
      r.key = label;
      r.name = label;
      for (const BalanceName& n : BALANCE_NAMES)
        if (label == n.label) r.key = n.key, r.name = n.name;
    }
    out.push_back(std::move(r));
  }
  return out;
}

Site local_site(const Dataset& ds) {
  Site s;
  s.y0 = ds.ny * ds.ydel;
  return s;
}

std::string block_vti(const Dataset& ds, const MapSeries& ms, std::size_t k) {
  return block_vti(ds, ms, k, local_site(ds));
}

std::string series_pvd(const MapSeries& ms) {
  std::string o =
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
      "<Collection>\n";
  for (std::size_t k = 0; k < ms.names.size(); ++k)
    o += "<DataSet timestep=\"" + num(ms.pages[k].exact) + "\" group=\"\" part=\"0\" file=\"" +
         ms.names[k] + ".vti\"/>\n";
  o += "</Collection>\n</VTKFile>\n";
  return o;
}

}  // namespace tmx::maps
