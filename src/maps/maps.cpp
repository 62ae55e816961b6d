// terramix-maps: everything is read and checked first; the pictures and
// exports are then written into a scratch folder that replaces maps/ only
// when all of it is written, so a failure never leaves a partial maps/.
#include "maps/maps.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <tuple>

#include "maps/draw.hpp"
#include "maps/pictures.hpp"
#include "model/errors.hpp"
#include "model/model.hpp"

namespace tmx::maps {

namespace fs = std::filesystem;

namespace {

const char* const HEADS = "HEADS.TMX";
const char* const HDRIFT = "HDRIFT.TMX";
const char* const ODRIFT = "ODRIFT.TMX";

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Every block of a series has its page in the report, in the same order.
void match_pages(const Series& s, const std::vector<Page>& pages, const std::string& what,
                 const std::string& report, bool headed) {
  const std::size_t nb = s.blocks.size(), np = pages.size();
  if (nb > np)
    throw_input_error(s.file, s.blocks[np].line, 0, what + " map " + std::to_string(np + 1),
                      "the report " + report + " shows only " + plural(np, what + " map", what + " maps") +
                          " for the " + std::to_string(nb) + " of this file");
  if (nb < np)
    throw_input_error(s.file, s.end_line + 1, 0, what + " map " + std::to_string(nb + 1),
                      "expected a map for the page at " + report + ":" + std::to_string(pages[nb].line) +
                          " (step " + std::to_string(pages[nb].n) + "), found the end of the file");
  if (!headed) return;
  for (std::size_t k = 0; k < nb; ++k) {
    const Block& b = s.blocks[k];
    const Page& p = pages[k];
    const std::string item = "the block header (KPER, N, IMOV) of " + what + " map " + std::to_string(k + 1);
    if (b.n != p.n)
      throw_input_error(s.file, b.line, 0, item,
                        "N is " + std::to_string(b.n) + " but its page " + report + ":" +
                            std::to_string(p.line) + " shows step " + std::to_string(p.n));
    if (b.imov != 0 && b.imov != p.imov)
      throw_input_error(s.file, b.line, 0, item,
                        "IMOV is " + std::to_string(b.imov) + " but its page " + report + ":" +
                            std::to_string(p.line) + " shows move " + std::to_string(p.imov));
  }
}

// The tables must list the data set's wells, in its order, at its positions.
void check_tables(const ReportScan& rep, const Dataset& ds) {
  if (ds.obs.empty()) return;
  for (bool oxy : {false, true}) {
    if (oxy && !ds.oxygen) continue;
    const bool found = std::any_of(rep.tables.begin(), rep.tables.end(),
                                   [&](const ObsTable& t) { return t.oxygen == oxy; });
    if (!found)
      throw_input_error(rep.file, rep.end_line, 0,
                        oxy ? "the oxygen observation-well table" : "the observation-well table",
                        "the data set " + ds.file + " names " +
                            plural(ds.obs.size(), "observation well", "observation wells") +
                            " but the report has no page 'TIME VERSUS HEAD AND CONCENTRATION" +
                            (oxy ? "(O2)" : "") + " AT SELECTED OBSERVATION POINTS'");
  }
  for (const ObsTable& t : rep.tables) {
    const std::string item = t.oxygen ? "the oxygen observation-well table" : "the observation-well table";
    if (t.wells.size() != ds.obs.size())
      throw_input_error(rep.file, t.line, 0, item,
                        "expected " + plural(ds.obs.size(), "well", "wells") + " as in the data set " +
                            ds.file + ", found " + std::to_string(t.wells.size()));
    for (std::size_t k = 0; k < t.wells.size(); ++k)
      if ((t.wells[k].ix != 0 && t.wells[k].ix != ds.obs[k].ix) ||
          (t.wells[k].iy != 0 && t.wells[k].iy != ds.obs[k].iy))
        throw_input_error(rep.file, t.wells[k].line, 0, item,
                          "well " + std::to_string(k + 1) + " is at X = " + std::to_string(t.wells[k].ix) +
                              ", Y = " + std::to_string(t.wells[k].iy) + " but the data set " + ds.file +
                              " puts it at " + std::to_string(ds.obs[k].ix) + ", " +
                              std::to_string(ds.obs[k].iy));
  }
}

// Every table repeats the starting row and may list slots it listed before:
// a sample is kept once, and the samples are put in time order.
std::vector<WellSeries> merge_wells(const ReportScan& rep, const Dataset& ds) {
  std::vector<WellSeries> w(ds.obs.size());
  const auto key = [](double v) { return std::isnan(v) ? -std::numeric_limits<double>::max() : v; };
  for (std::size_t k = 0; k < w.size(); ++k) {
    w[k].at = ds.obs[k];
    for (bool oxy : {false, true}) {
      std::set<std::tuple<double, double, double>> seen;
      std::vector<ObsRow>& rows = oxy ? w[k].oxy : w[k].conc;
      for (const ObsTable& t : rep.tables) {
        if (t.oxygen != oxy) continue;
        for (const ObsRow& r : t.wells[k].rows)
          if (seen.insert({key(r.years), key(r.head), key(r.conc)}).second) rows.push_back(r);
      }
      std::stable_sort(rows.begin(), rows.end(),
                       [](const ObsRow& a, const ObsRow& b) { return a.years < b.years; });
    }
  }
  return w;
}

// The range of the active cells' values over the whole series.
void colour_scale(MapSeries& ms, const Dataset& ds) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  const Series& s = *ms.s;
  for (const Block& b : s.blocks)
    for (int iy = 1; iy <= s.rows; ++iy)
      for (int ix = 1; ix <= s.cols; ++ix) {
        if (!ds.active(ix + ms.col0, iy + ms.row0)) continue;
        const double v = b.v[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(s.cols) +
                             static_cast<std::size_t>(ix - 1)];
        if (!std::isfinite(v)) continue;
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
      }
  if (!(lo <= hi)) lo = 0, hi = 1;
  if (!(hi > lo)) {
    // One value everywhere: any colour is right; keep zero at the bottom.
    if (lo == 0)
      hi = 1;
    else {
      const double pad = std::fabs(lo) * 0.05;
      lo -= pad;
      hi += pad;
    }
  }
  ms.lo = lo;
  ms.hi = hi;
}

std::string when_text(const Page& p, int imov) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "period %d, step %d%s, %.5g days (%.5g years)", p.period, p.n,
                imov != 0 ? (", move " + std::to_string(imov)).c_str() : "", p.days, p.years);
  return buf;
}

std::string hydrograph(const Dataset& ds, const WellSeries& w, std::size_t k) {
  double last = 0;
  for (const ObsRow& r : w.conc)
    if (std::isfinite(r.years)) last = std::fmax(last, r.years);
  const bool days = last < 1;
  const auto times = [&](const std::vector<ObsRow>& rows) {
    std::vector<double> x;
    for (const ObsRow& r : rows) x.push_back(days ? r.years * (YEAR / 86400.0) : r.years);
    return x;
  };
  Curve head{"head", "#333333", times(w.conc), {}};
  Curve c{"contaminant", "#d62728", times(w.conc), {}};
  for (const ObsRow& r : w.conc) {
    head.y.push_back(r.head);
    c.y.push_back(r.conc);
  }
  Panel hp{"head (ft)", {head}};
  Panel cp{"concentration (mg/l)", {c}};
  if (!w.oxy.empty()) {
    Curve o{"oxygen", "#1f77b4", times(w.oxy), {}};
    for (const ObsRow& r : w.oxy) o.y.push_back(r.conc);
    cp.curves.push_back(o);
  }
  const bool outside = w.at.ix < ds.ix1 || w.at.ix > ds.ix2 || w.at.iy < ds.iy1 || w.at.iy > ds.iy2;
  std::string sub = "Observation well " + std::to_string(k + 1) + " at column " + std::to_string(w.at.ix) +
                    ", row " + std::to_string(w.at.iy);
  if (outside) sub += " (outside the transport subgrid)";
  return chart_svg({ds.title, sub}, days ? "time (days)" : "time (years)", {hp, cp});
}

std::string wells_csv(const std::vector<WellSeries>& wells) {
  std::string o = "well,column,row,solute,time_years,head_ft,concentration_mg_l\n";
  const auto v = [](double x) { return std::isfinite(x) ? num(x) : std::string(); };
  for (std::size_t k = 0; k < wells.size(); ++k)
    for (bool oxy : {false, true})
      for (const ObsRow& r : oxy ? wells[k].oxy : wells[k].conc)
        o += std::to_string(k + 1) + "," + std::to_string(wells[k].at.ix) + "," +
             std::to_string(wells[k].at.iy) + (oxy ? ",oxygen," : ",contaminant,") + v(r.years) + "," +
             v(r.head) + "," + v(r.conc) + "\n";
  return o;
}

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
  return o + "\"";
}

std::string balance_csv(const ReportScan& rep) {
  std::string o = "solute,time_s,item,value\n";
  for (const Balance* b : {&rep.conc_balance, &rep.oxy_balance})
    for (const BalanceItem& it : b->items)
      o += std::string(b == &rep.conc_balance ? "contaminant," : "oxygen,") + num(b->t) + "," +
           csv_field(it.label) + "," + it.value + "\n";
  return o;
}

// The scratch folder that becomes maps/.
class Staging {
 public:
  Staging() : tag_(std::to_string(std::random_device{}())), tmp_(".maps-tmp-" + tag_), old_(".maps-old-" + tag_) {
    std::error_code ec;
    if (fs::exists("maps", ec) && !fs::is_directory("maps", ec))
      throw FileError("maps: exists and is not a folder; it is not replaced");
    fs::remove_all(tmp_, ec);
    if (!fs::create_directory(tmp_, ec)) throw FileError(tmp_.string() + ": cannot create the folder");
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    std::error_code ec;
    if (!done_) fs::remove_all(tmp_, ec);
  }

  void put(const std::string& name, const std::string& text) {
    put(name, [&](std::ostream& f) { f.write(text.data(), static_cast<std::streamsize>(text.size())); });
  }
  template <class Write>
  void put(const std::string& name, const Write& write) {
    std::ofstream f(tmp_ / name, std::ios::binary | std::ios::trunc);
    write(f);
    f.close();
    if (!f) throw FileError("maps/" + name + ": cannot be written");
  }

  void commit() {
    std::error_code ec;
    const bool had = fs::exists("maps", ec);
    if (had) {
      fs::remove_all(old_, ec);
      fs::rename("maps", old_, ec);
      if (ec) throw FileError("maps: cannot be replaced (" + ec.message() + ")");
    }
    fs::rename(tmp_, "maps", ec);
    if (ec) {
      std::error_code back;
      if (had) fs::rename(old_, "maps", back);
      throw FileError("maps: cannot be written (" + ec.message() + ")");
    }
    done_ = true;
    if (had) fs::remove_all(old_, ec);
  }

 private:
  std::string tag_;  // keeps two runs in one folder apart
  fs::path tmp_, old_;
  bool done_ = false;
};

std::string block_name(const std::string& key, std::size_t k, std::size_t count) {
  std::string n = std::to_string(k + 1);
  const std::size_t width = std::max<std::size_t>(3, std::to_string(count).size());
  return key + "_" + std::string(width - n.size(), '0') + n;
}

}  // namespace

int run_maps(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << "usage: terramix-maps DATASET REPORT\n"
           "Run it in the folder of a finished run (HEADS.TMX, HDRIFT.TMX, ODRIFT.TMX);\n"
           "it writes maps/ there.\n";
    return EXIT_INPUT;
  }
  try {
    const Dataset ds = read_dataset(args[0]);
    const ReportScan rep = scan_report(args[1]);
    const Series heads = read_heads(HEADS, ds);
    const Series conc = read_drift(HDRIFT, ds, /*file_header=*/true);
    const Series oxy = read_drift(ODRIFT, ds, /*file_header=*/false);
    match_pages(heads, rep.heads, "head", rep.file, /*headed=*/false);
    match_pages(conc, rep.conc, "contaminant", rep.file, /*headed=*/true);
    match_pages(oxy, rep.oxy, "oxygen", rep.file, /*headed=*/true);
    check_tables(rep, ds);
    std::vector<WellSeries> wells = merge_wells(rep, ds);

    std::vector<MapSeries> all(3);
    all[0] = {"head", "Head", "ft", &heads, false, rep.heads, {}, 0, 1, 0, 0};
    all[1] = {"contaminant", "Contaminant", "mg/l", &conc, true, rep.conc, {}, 0, 1, ds.iy1 - 1, ds.ix1 - 1};
    all[2] = {"oxygen", "Oxygen", "mg/l", &oxy, true, rep.oxy, {}, 0, 1, ds.iy1 - 1, ds.ix1 - 1};
    // A concentration map belongs to the period of its block header (0: the
    // initial map, drawn with the first period's wells).
    for (std::size_t i = 1; i < 3; ++i)
      for (std::size_t k = 0; k < all[i].pages.size(); ++k)
        all[i].pages[k].period = std::max(1, all[i].s->blocks[k].kper);

    Staging st;
    std::vector<const MapSeries*> shown;
    for (MapSeries& ms : all) {
      const std::size_t n = ms.s->blocks.size();
      if (n == 0) continue;
      colour_scale(ms, ds);
      for (std::size_t k = 0; k < n; ++k) ms.names.push_back(block_name(ms.key, k, n));
      MapPicture pic;
      pic.ds = &ds;
      pic.subgrid = ms.subgrid;
      pic.lo = ms.lo;
      pic.hi = ms.hi;
      pic.quantity = ms.quantity;
      pic.unit = ms.unit;
      if (!ms.subgrid) {
        double step = 1;
        for (double l : nice_ticks(ms.lo, ms.hi, 10, step))
          if (l > ms.lo && l < ms.hi) pic.levels.push_back(l);
        pic.level_decimals = decimals_for(step);
      }
      for (std::size_t k = 0; k < n; ++k) {
        pic.v = &ms.s->blocks[k].v;
        pic.period = ms.pages[k].period;
        pic.when = when_text(ms.pages[k], ms.s->blocks[k].imov);
        st.put(ms.names[k] + ".svg", map_svg(pic));
        st.put(ms.names[k] + ".vti", block_vti(ds, ms, k));
      }
      st.put(ms.key + ".csv", [&](std::ostream& f) { series_csv(ms, f); });
      st.put(ms.key + ".pvd", series_pvd(ms));
      shown.push_back(&ms);
    }

    PageContent page;
    page.ds = &ds;
    page.rep = &rep;
    page.series = shown;
    page.wells = &wells;
    for (std::size_t k = 0; k < wells.size(); ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "well_%02zu.svg", k + 1);
      st.put(name, hydrograph(ds, wells[k], k));
      page.hydrographs.push_back(name);
    }
    if (!wells.empty()) st.put("wells.csv", wells_csv(wells));
    if (rep.conc_balance.line || rep.oxy_balance.line) st.put("mass_balance.csv", balance_csv(rep));
    st.put("index.html", index_html(page));
    st.commit();
    out << "terramix-maps: maps/ holds " << plural(heads.blocks.size(), "head map", "head maps") << ", "
        << plural(conc.blocks.size(), "contaminant map", "contaminant maps") << ", "
        << plural(oxy.blocks.size(), "oxygen map", "oxygen maps") << " and "
        << plural(wells.size(), "hydrograph", "hydrographs") << "; open maps/index.html\n";
    return EXIT_COMPLETE;
  } catch (const RunError& e) {
    err << "terramix-maps: " << e.what() << "\n";
    return e.status;
  } catch (const std::exception& e) {
    err << "terramix-maps: internal error: " << e.what() << "\n";
    return EXIT_FILE;
  }
}

}  // namespace tmx::maps
