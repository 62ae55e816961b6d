/*
 * Draws SVG pictures from the tables in an ensemble's maps folder. run_ensemble_maps loads the
 * base data set first, because its subgrid size and well count decide what read_map and read_bands
 * accept. The two maps share one MapPicture that is refilled between them, and each well with band
 * rows gets a chart of its own. An exception on the way becomes an exit status, and nothing here
 * removes the pictures written before it.
 */
#include "ensemble/ensemble_maps.hpp"

#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "ensemble/ensemble.hpp"
#include "ensemble/output.hpp"
#include "maps/draw.hpp"
#include "maps/maps.hpp"
#include "maps/pictures.hpp"
#include "maps/run_files.hpp"
#include "model/errors.hpp"
#include "model/model.hpp"

namespace tmx::maps {

namespace fs = std::filesystem;

namespace {

// getline yields no last field after a trailing comma, so one is added: "a,b," gives three fields,
// the last empty. An empty line gives none. Quotes have no special meaning here.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string x;
  while (std::getline(ss, x, ',')) f.push_back(x);
  if (!line.empty() && line.back() == ',') f.push_back("");
  return f;
}

// The whole field has to be consumed, so "1.5x" and an empty field are refused. strtod also takes
// nan and inf, which pass through as values; the range test in whole is what stops them there.
double number(const std::string& file, int line, const std::string& item, const std::string& t) {
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (t.empty() || *end != '\0')
    throw_input_error(file, line, 0, item, "expected a number, found '" + t + "'");
  return v;
}

// A whole number of a field, tested against its range before it is taken
// as an integer: a field of 1e300, nan or inf names the field.
int whole(const std::string& file, int line, const std::string& item, const std::string& t, int lo,
          int hi) {
  const double v = number(file, line, item, t);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused. Only
  // a value inside lo to hi reaches the cast, which would be undefined for a double that does not
  // fit an int.
  if (!(v >= lo && v <= hi) || v != std::floor(v))
    throw_input_error(file, line, 0, item,
                      "expected a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", found '" + t + "'");
  return static_cast<int>(v);
}

struct MapFile {
  std::vector<double> v;  // subgrid, top row first; NaN where inactive
  double time = 0;
};

// Every gzip member of a file, inflated and joined.
std::string gunzip(const std::string& z, const std::string& file) {
  std::string out;
  z_stream s{};
  // 15 is the largest window, and the added 16 makes zlib expect a gzip wrapper, not a raw or zlib
  // stream.
  if (inflateInit2(&s, 15 + 16) != Z_OK) throw FileError(file + ": cannot inflate");
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = static_cast<uInt>(z.size());
  std::vector<char> buf(1 << 16);
  for (;;) {
    s.next_out = reinterpret_cast<Bytef*>(buf.data());
    s.avail_out = static_cast<uInt>(buf.size());
    const int rc = inflate(&s, Z_NO_FLUSH);
    out.append(buf.data(), buf.size() - s.avail_out);
    // Finished only when a gzip member ends and no input is left. If input remains, the stream is
    // reset and next_in carries on at the following member. Input cut short makes inflate report
    // that it can make no progress, which is not Z_OK, so it ends in the error below.
    if (rc == Z_STREAM_END && s.avail_in == 0) break;
    if (rc == Z_STREAM_END) {
      inflateReset(&s);
      continue;
    }
    if (rc != Z_OK) {
      inflateEnd(&s);
      throw InputError(file + ": not a complete gzip file");
    }
  }
  inflateEnd(&s);
  return out;
}

// A map export over the transport subgrid, as the gather step writes it: a
// gzip CSV table, time_s, time_days, row, then a column per grid column.
MapFile read_map(const fs::path& p, const Dataset& ds) {
  const std::string file = p.string();
  std::ifstream in(p, std::ios::binary);
  if (!in) throw FileError(file + ": cannot open for reading");
  std::stringstream text(gunzip(std::string(std::istreambuf_iterator<char>(in), {}), file));
  MapFile m;
  // Starting from NaN means that an empty field, or a row the file lacks, reads as an inactive
  // cell.
  m.v.assign(static_cast<std::size_t>(ds.nmx) * static_cast<std::size_t>(ds.nmy),
             std::numeric_limits<double>::quiet_NaN());
  std::string line;
  int n = 1;
  std::getline(text, line);
  const auto head = fields(line);
  if (head.size() != static_cast<std::size_t>(ds.nmx) + 3 || head[0] != "time_s")
    throw_input_error(file, n, 0, "the header",
                      "expected time_s, time_days, row and the " + std::to_string(ds.nmx) +
                          " columns of the data set's transport subgrid");
  while (std::getline(text, line)) {
    ++n;
    if (line.empty()) continue;
    const auto f = fields(line);
    if (f.size() != head.size())
      throw_input_error(file, n, 0, "a map row",
                        "expected " + std::to_string(head.size()) + " fields");
    m.time = number(file, n, "time_s", f[0]);
    // File rows are numbered on the full grid, while iy counts from 1 inside the subgrid. With iy1
    // = 5 and nmy = 10, rows 5 to 14 are accepted and row 7 becomes iy = 3, stored from index 2 *
    // nmx.
    const int iy = whole(file, n, "row", f[2], ds.iy1, ds.iy1 + ds.nmy - 1) - ds.iy1 + 1;
    for (int ix = 1; ix <= ds.nmx; ++ix) {
      const std::string& t = f[static_cast<std::size_t>(ix) + 2];
      if (!t.empty())
        m.v[static_cast<std::size_t>((iy - 1) * ds.nmx + ix - 1)] =
            number(file, n, "column " + head[static_cast<std::size_t>(ix) + 2], t);
    }
  }
  return m;
}

struct Band {
  int ix = 0, iy = 0;
  std::vector<double> t, p10, p50, p90;
};

// Returns one Band per well, at the well's number less one. A file that cannot be opened gives
// empty bands rather than an error, and the header line is skipped without a check.
std::vector<Band> read_bands(const fs::path& p, std::size_t wells) {
  std::vector<Band> b(wells);
  std::ifstream in(p, std::ios::binary);
  if (!in) return b;
  const std::string file = p.string();
  std::string line;
  std::getline(in, line);
  int n = 1;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty()) continue;
    const auto f = fields(line);
    if (f.size() != 7)
      throw_input_error(file, n, 0, "a band row",
                        "expected well, column, row, time and three percentiles");
    // Without wells the range given to whole would be 1 to 0, so this case gets its own message.
    if (wells == 0)
      throw_input_error(file, n, 0, "well", "the data set has no observation well " + f[0]);
    const std::size_t k =
        static_cast<std::size_t>(whole(file, n, "well", f[0], 1, static_cast<int>(wells)));
    Band& w = b[k - 1];
    w.ix = whole(file, n, "column", f[1], 1, std::numeric_limits<int>::max());
    w.iy = whole(file, n, "row", f[2], 1, std::numeric_limits<int>::max());
    w.t.push_back(number(file, n, "time_years", f[3]));
    w.p10.push_back(number(file, n, "p10", f[4]));
    w.p50.push_back(number(file, n, "p50", f[5]));
    w.p90.push_back(number(file, n, "p90", f[6]));
  }
  return b;
}

}  // namespace

int run_ensemble_maps(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << "usage: terramix-maps --ensemble BASE-DATASET ENSEMBLE-FOLDER\n";
    return EXIT_INPUT;
  }
  try {
    const Dataset ds = read_dataset(args[0]);
    const fs::path dir = fs::path(args[1]) / "maps";
    const MapFile share = read_map(dir / (std::string(ensemble::EXCEEDANCE) + ".csv.gz"), ds);
    const MapFile p50 = read_map(dir / (std::string(ensemble::CONTAMINANT_P50) + ".csv.gz"), ds);
    std::string threshold = "the threshold";
    {
      // If the file cannot be opened the loop body never runs and the general wording stays. With
      // several matching lines the last one wins.
      std::ifstream in(dir / ensemble::ENSEMBLE_COUNTS);
      std::string line;
      while (std::getline(in, line))
        if (const std::string key = std::string(ensemble::THRESHOLD_KEY) + ",";
            line.rfind(key, 0) == 0)
          threshold = line.substr(key.size()) + " mg/l";
    }
    const std::string when = "final map, " + fixed(p50.time / DAY, 1) + " days";

    MapPicture pic;
    pic.ds = &ds;
    pic.subgrid = true;
    pic.v = &share.v;
    pic.lo = 0;
    pic.hi = 1;
    pic.quantity = "Members above " + threshold;
    pic.unit = "share";
    pic.when = when;
    pic.period = ds.npmp;
    ensemble::write_file(dir / (std::string(ensemble::EXCEEDANCE) + ".svg"), map_svg(pic));

    // NaN cells are passed over. If no cell is above zero, the top of the scale becomes 1, so lo
    // and hi never coincide.
    double hi = 0;
    for (std::size_t c = 0; c < p50.v.size(); ++c)
      if (std::isfinite(p50.v[c])) hi = std::fmax(hi, p50.v[c]);
    pic.v = &p50.v;
    pic.hi = hi > 0 ? hi : 1;
    pic.quantity = "Contaminant, median of the members (P50)";
    pic.unit = "mg/l";
    ensemble::write_file(dir / (std::string(ensemble::CONTAMINANT_P50) + ".svg"), map_svg(pic));

    const std::vector<Band> bands = read_bands(dir / ensemble::WELLS_BAND, ds.obs.size());
    std::size_t drawn = 0;
    for (std::size_t k = 0; k < bands.size(); ++k) {
      const Band& b = bands[k];
      // A well with no rows gets no picture, though the later ones keep their own numbers.
      if (b.t.empty()) continue;
      Panel p{"concentration (mg/l)",
              {{"P90", "#9ecae1", b.t, b.p90},
               {"P50", "#d62728", b.t, b.p50},
               {"P10", "#9ecae1", b.t, b.p10}}};
      const std::string sub = "Observation well " + std::to_string(k + 1) + " at column " +
                              std::to_string(ds.obs[k].ix) + ", row " +
                              std::to_string(ds.obs[k].iy) +
                              ": P50 of the members between P10 and P90";
      char name[32];
      std::snprintf(name, sizeof name, "band_%02zu.svg", k + 1);
      ensemble::write_file(dir / name, chart_svg({ds.title, sub}, "time (years)", {p}));
      ++drawn;
    }
    out << "terramix-maps: " << dir.string() << " holds " << ensemble::EXCEEDANCE << ".svg, "
        << ensemble::CONTAMINANT_P50 << ".svg and " << drawn << " observation-well band"
        << (drawn == 1 ? "" : "s") << "\n";
    return EXIT_COMPLETE;
  } catch (...) {
    return failure_status(err);
  }
}

}  // namespace tmx::maps
