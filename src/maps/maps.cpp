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
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "maps/draw.hpp"
#include "maps/pictures.hpp"
#include "model/errors.hpp"
#include "model/model.hpp"
#include "run/cores.hpp"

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

// The simulator keeps times to full precision, the report prints five
// digits (three decimals of a year in the well tables). Each map and sample
// gets its time from the data set's schedule, and the printed time must agree
// with it: a report of another run, or of another data set, is refused.
bool agrees(double exact, double printed, double tolerance) {
  return std::fabs(exact - printed) <= tolerance * std::fmax(std::fabs(exact), std::fabs(printed)) + 1e-9;
}

std::string seconds_text(double t) {
  char b[48];
  std::snprintf(b, sizeof b, "%.6g s", t);
  return b;
}

// A head page: the end of its step.
void time_head_pages(std::vector<Page>& pages, const Dataset& ds, const std::string& report) {
  for (Page& p : pages) {
    p.exact = ds.step_time(p.period, p.n);
    if (std::isnan(p.exact))
      throw_input_error(report, p.line, 0, "the head report page",
                        "step " + std::to_string(p.n) + " of period " + std::to_string(p.period) +
                            " is not in the time-step schedule of the data set " + ds.file);
    if (!agrees(p.exact, p.t, 1e-4))
      throw_input_error(report, p.line, 0, "TIME(SECONDS)",
                        "the page prints " + seconds_text(p.t) + " but step " + std::to_string(p.n) + " of period " +
                            std::to_string(p.period) + " of the data set " + ds.file + " ends at " +
                            seconds_text(p.exact));
  }
}

// A concentration map: the initial one at 0, one after the last move of a
// step at the step's end, one after move IMOV of NMOV that share of the step.
void time_conc_pages(MapSeries& ms, const Dataset& ds, const std::string& report) {
  for (std::size_t k = 0; k < ms.pages.size(); ++k) {
    Page& p = ms.pages[k];
    const Block& b = ms.s->blocks[k];
    if (b.kper == 0) {
      p.exact = 0;
    } else {
      const double end = ds.step_time(b.kper, b.n), start = ds.step_time(b.kper, b.n - 1);
      if (std::isnan(end) || (b.imov != 0 && b.n < 1))
        throw_input_error(ms.s->file, b.line, 0, "the block header (KPER, N, IMOV) of " + ms.key + " map " + std::to_string(k + 1),
                          "step " + std::to_string(b.n) + " of period " + std::to_string(b.kper) +
                              " is not in the time-step schedule of the data set " + ds.file);
      if (b.imov == 0) {
        p.exact = end;
      } else {
        if (p.nmov < b.imov)
          throw_input_error(report, p.line, 0, "NO. MOVES COMPLETED",
                            "move " + std::to_string(b.imov) + " of a step of " + std::to_string(p.nmov) +
                                " moves (the last 'NO. OF PARTICLE MOVES REQUIRED' before the page)");
        p.exact = start + (end - start) * b.imov / p.nmov;
      }
    }
    if (!agrees(p.exact, p.t, 1e-4))
      throw_input_error(report, p.line, 0, "CHEM.TIME(SECONDS)",
                        "the page prints " + seconds_text(p.t) + " but the data set " + ds.file +
                            " has this map at " + seconds_text(p.exact));
  }
}

// A table lists the latest samples of the sample buffer's 50 slots: in a
// transient run one a step, else one a move of the step. A slot that holds no
// sample of the table's period (a period cut short leaves earlier ones) is
// left out; every table repeats the starting row.
bool time_sample(ObsRow& r, const ObsTable& t, const Dataset& ds, const std::string& report) {
  if (r.slot == 0) {
    r.t = 0;
  } else {
    const bool per_step = ds.s > 0;
    const int last = per_step ? t.n : t.nmov;
    if (last < r.slot) return false;
    const int m = r.slot + 50 * ((last - r.slot) / 50);
    if (per_step) {
      r.t = ds.step_time(t.period, m);
    } else {
      const double end = ds.step_time(t.period, t.n), start = ds.step_time(t.period, t.n - 1);
      r.t = m == last ? end : start + (end - start) * m / last;
    }
    if (std::isnan(r.t))
      throw_input_error(report, r.line, 0, "the observation-well sample in slot " + std::to_string(r.slot),
                        "its step is not in the time-step schedule of the data set " + ds.file);
  }
  if (std::isfinite(r.years) && std::fabs(r.t / YEAR - r.years) > 0.00051)
    throw_input_error(report, r.line, 0, "TIME (YEARS) of slot " + std::to_string(r.slot),
                      "the table prints " + fixed(r.years, 3) + " years but the data set " + ds.file +
                          " has this sample at " + seconds_text(r.t));
  return true;
}

// Each sample is kept once, in time order.
std::vector<WellSeries> merge_wells(ReportScan& rep, const Dataset& ds) {
  std::vector<WellSeries> w(ds.obs.size());
  const auto key = [](double v) { return std::isnan(v) ? -std::numeric_limits<double>::max() : v; };
  for (ObsTable& t : rep.tables)
    for (ObsWell& ow : t.wells) {
      std::vector<ObsRow> kept;
      for (ObsRow& r : ow.rows)
        if (time_sample(r, t, ds, rep.file)) kept.push_back(r);
      ow.rows = std::move(kept);
    }
  for (std::size_t k = 0; k < w.size(); ++k) {
    w[k].at = ds.obs[k];
    for (bool oxy : {false, true}) {
      std::set<std::tuple<double, double, double>> seen;
      std::vector<ObsRow>& rows = oxy ? w[k].oxy : w[k].conc;
      for (const ObsTable& t : rep.tables) {
        if (t.oxygen != oxy) continue;
        for (const ObsRow& r : t.wells[k].rows)
          if (seen.insert({r.t, key(r.head), key(r.conc)}).second) rows.push_back(r);
      }
      std::stable_sort(rows.begin(), rows.end(), [](const ObsRow& a, const ObsRow& b) { return a.t < b.t; });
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

std::string g5(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.5g", v);
  return buf;
}

// "1 day", "2.5 days": the count as shown decides the noun.
std::string counted(const std::string& shown, const std::string& one, const std::string& many) {
  return shown + " " + (shown == "1" ? one : many);
}

std::string when_text(const Page& p, int imov) {
  return "period " + std::to_string(p.period) + ", step " + std::to_string(p.n) +
         (imov != 0 ? ", move " + std::to_string(imov) : std::string()) + ", " +
         counted(g5(p.exact / DAY), "day", "days") + " (" + counted(g5(p.exact / YEAR), "year", "years") + ")";
}

std::string hydrograph(const Dataset& ds, const WellSeries& w, std::size_t k) {
  double last = 0;
  for (const ObsRow& r : w.conc) last = std::fmax(last, r.t);
  const bool days = last < YEAR;
  const auto times = [&](const std::vector<ObsRow>& rows) {
    std::vector<double> x;
    for (const ObsRow& r : rows) x.push_back(days ? r.t / DAY : r.t / YEAR);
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

// One line per sample time and well: the head and both concentrations as
// the tables printed them; a value the report could not print is empty.
std::string wells_csv(const std::vector<WellSeries>& wells, bool oxygen) {
  std::string o = std::string("time_s,time_days,well,row,column,head_ft,contaminant_mg_l") +
                  (oxygen ? ",oxygen_mg_l\n" : "\n");
  const auto v = [](double x) { return std::isfinite(x) ? num(x) : std::string(); };
  struct Sample {
    double head = std::numeric_limits<double>::quiet_NaN();
    double conc = std::numeric_limits<double>::quiet_NaN(), oxy = conc;
  };
  std::map<std::pair<double, std::size_t>, Sample> at;
  for (std::size_t k = 0; k < wells.size(); ++k)
    for (bool oxy : {false, true})
      for (const ObsRow& r : oxy ? wells[k].oxy : wells[k].conc) {
        Sample& s = at[{r.t, k}];
        if (std::isnan(s.head)) s.head = r.head;
        (oxy ? s.oxy : s.conc) = r.conc;
      }
  for (const auto& [key, s] : at) {
    const WellSeries& w = wells[key.second];
    o += num(key.first) + "," + num(key.first / DAY) + "," + std::to_string(key.second + 1) + "," +
         std::to_string(w.at.iy) + "," + std::to_string(w.at.ix) + "," + v(s.head) + "," + v(s.conc) +
         (oxygen ? "," + v(s.oxy) : std::string()) + "\n";
  }
  return o;
}

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
  return o + "\"";
}

// The time of a balance is that of the map page it follows.
double balance_time(const Balance& b, const MapSeries& ms) {
  for (const Page& p : ms.pages)
    if (p.line == b.page) return p.exact;
  return b.t;
}

std::string balance_csv(const ReportScan& rep, const MapSeries& conc, const MapSeries& oxy) {
  std::string o = "time_s,time_days,solute,item,value\n";
  for (const Balance* b : {&rep.conc_balance, &rep.oxy_balance}) {
    const double t = balance_time(*b, b == &rep.conc_balance ? conc : oxy);
    for (const BalanceItem& it : b->items)
      o += num(t) + "," + num(t / DAY) + "," + (b == &rep.conc_balance ? "contaminant," : "oxygen,") +
           csv_field(it.label) + "," + it.value + "\n";
  }
  return o;
}

// Runs the tasks on a few threads; the first failure is rethrown.
void run_all(std::vector<std::function<void()>>& tasks) {
  const std::size_t n = std::min<std::size_t>(tasks.size(), static_cast<std::size_t>(std::min(available_cores(), 8)));
  std::atomic<std::size_t> next{0};
  std::mutex m;
  std::exception_ptr failed;
  const auto work = [&] {
    for (std::size_t k; (k = next++) < tasks.size();) {
      try {
        tasks[k]();
      } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        if (!failed) failed = std::current_exception();
        next = tasks.size();
      }
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t k = 1; k < n; ++k) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failed) std::rethrow_exception(failed);
}

// The scratch folder that becomes maps/.
class Staging {
 public:
  Staging() : tag_(std::to_string(std::random_device{}())), tmp_(".maps-tmp-" + tag_), old_(".maps-old-" + tag_) {
    std::error_code ec;
    if (fs::exists("maps", ec) && !fs::is_directory("maps", ec))
      throw FileError("maps: exists and is not a folder; it is not replaced");
    if (fs::is_directory("maps", ec)) must_be_removable("maps");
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

  // The earlier maps/ is replaced by removing it: a folder in it that its
  // owner made read-only would stay behind, so it is refused before anything
  // is written.
  static void must_be_removable(const fs::path& dir) {
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
      throw FileError(dir.string() + ": the folder is read-only, so the earlier maps in it cannot be replaced");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec) && ::access(it->path().c_str(), W_OK | X_OK) != 0)
        throw FileError(it->path().string() +
                        ": the folder is read-only, so the earlier maps cannot be replaced");
    if (ec) throw FileError(dir.string() + ": cannot be read (" + ec.message() + ")");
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

// The drawdown since the start of the run, H0 - HK, as the report defines it,
// from the initial heads and the head file at full precision.
Series drawdown_of(const Series& heads, const Dataset& ds) {
  Series drawdown = heads;
  drawdown.file = HEADS;
  for (Block& b : drawdown.blocks)
    for (int iy = 1; iy <= ds.ny; ++iy)
      for (int ix = 1; ix <= ds.nx; ++ix) {
        double& v = b.v[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(ds.nx) +
                        static_cast<std::size_t>(ix - 1)];
        v = ds.h0(ix, iy) - v;
      }
  return drawdown;
}

// The four series of maps with their pages, timed.
std::vector<MapSeries> map_series(const Dataset& ds, const ReportScan& rep, const Series& heads,
                                  const Series& drawdown, const Series& conc, const Series& oxy) {
  std::vector<MapSeries> all(4);
  all[0] = {"head", "Head", "ft", &heads, false, rep.heads, {}, 0, 1, 0, 0, true};
  all[1] = {"drawdown", "Drawdown", "ft", &drawdown, false, rep.heads, {}, 0, 1, 0, 0, false};
  all[2] = {"contaminant", "Contaminant", "mg/l", &conc, true, rep.conc, {}, 0, 1, ds.iy1 - 1, ds.ix1 - 1, true};
  all[3] = {"oxygen", "Oxygen", "mg/l", &oxy, true, rep.oxy, {}, 0, 1, ds.iy1 - 1, ds.ix1 - 1, true};
  // A concentration map belongs to the period of its block header (0: the
  // initial map, drawn with the first period's wells).
  for (std::size_t i = 2; i < 4; ++i) {
    for (std::size_t k = 0; k < all[i].pages.size(); ++k)
      all[i].pages[k].period = std::max(1, all[i].s->blocks[k].kper);
    time_conc_pages(all[i], ds, rep.file);
  }
  return all;
}

// Every map picture, with the exports of the exported series, drawn on
// several threads; returns the series the page shows.
std::vector<const MapSeries*> stage_maps(Staging& st, const Dataset& ds, std::vector<MapSeries>& all) {
  std::vector<std::function<void()>> tasks;
  std::vector<std::vector<std::string>> csv(all.size());
  std::vector<const MapSeries*> shown;
  for (std::size_t i = 0; i < all.size(); ++i) {
    MapSeries& ms = all[i];
    const std::size_t n = ms.s->blocks.size();
    if (n == 0) continue;
    colour_scale(ms, ds);
    for (std::size_t k = 0; k < n; ++k) ms.names.push_back(block_name(ms.key, k, n));
    if (ms.exported) csv[i].resize(n);
    for (std::size_t k = 0; k < n; ++k)
      tasks.push_back([&, i, k] {
        MapSeries& m = all[i];
        MapPicture pic;
        pic.ds = &ds;
        pic.subgrid = m.subgrid;
        pic.lo = m.lo;
        pic.hi = m.hi;
        pic.quantity = m.quantity;
        pic.unit = m.unit;
        pic.contours = !m.subgrid;
        pic.v = &m.s->blocks[k].v;
        pic.period = m.pages[k].period;
        pic.when = when_text(m.pages[k], m.s->blocks[k].imov);
        st.put(m.names[k] + ".svg", map_svg(pic));
        if (!m.exported) return;
        st.put(m.names[k] + ".vti", block_vti(ds, m, k));
        // The table is a gzip member per map: members read back as one file.
        csv[i][k] = gzip((k == 0 ? series_csv_header(m) : std::string()) + series_csv_block(ds, m, k));
      });
    if (i != 1) shown.push_back(&ms);
  }
  run_all(tasks);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (csv[i].empty()) continue;
    st.put(all[i].key + ".csv.gz", [&](std::ostream& f) {
      for (const std::string& z : csv[i]) f.write(z.data(), static_cast<std::streamsize>(z.size()));
    });
    st.put(all[i].key + ".pvd", series_pvd(all[i]));
  }
  return shown;
}

// The hydrographs, the well and balance tables, and the page that shows it all.
void stage_page(Staging& st, const Dataset& ds, const ReportScan& rep,
                const std::vector<MapSeries>& all, std::vector<const MapSeries*> shown,
                std::vector<WellSeries>& wells) {
  PageContent page;
  page.ds = &ds;
  page.rep = &rep;
  page.series = std::move(shown);
  page.drawdown = all[1].names.empty() ? nullptr : &all[1];
  page.wells = &wells;
  for (std::size_t k = 0; k < wells.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "well_%02zu.svg", k + 1);
    st.put(name, hydrograph(ds, wells[k], k));
    page.hydrographs.push_back(name);
  }
  if (!wells.empty()) st.put("wells.csv", wells_csv(wells, ds.oxygen));
  if (rep.conc_balance.line || rep.oxy_balance.line) st.put("mass_balance.csv", balance_csv(rep, all[2], all[3]));
  st.put("index.html", index_html(page));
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
    ReportScan rep = scan_report(args[1]);
    const Series heads = read_heads(HEADS, ds);
    const Series conc = read_drift(HDRIFT, ds, /*file_header=*/true);
    const Series oxy = read_drift(ODRIFT, ds, /*file_header=*/false);
    match_pages(heads, rep.heads, "head", rep.file, /*headed=*/false);
    match_pages(conc, rep.conc, "contaminant", rep.file, /*headed=*/true);
    match_pages(oxy, rep.oxy, "oxygen", rep.file, /*headed=*/true);
    check_tables(rep, ds);
    time_head_pages(rep.heads, ds, rep.file);
    std::vector<WellSeries> wells = merge_wells(rep, ds);
    const Series drawdown = drawdown_of(heads, ds);
    std::vector<MapSeries> all = map_series(ds, rep, heads, drawdown, conc, oxy);

    Staging st;
    std::vector<const MapSeries*> shown = stage_maps(st, ds, all);
    stage_page(st, ds, rep, all, std::move(shown), wells);
    st.commit();
    out << "terramix-maps: maps/ holds " << plural(heads.blocks.size(), "head map", "head maps") << " with "
        << plural(heads.blocks.size(), "drawdown map", "drawdown maps") << ", "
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

RunMaps FinishedRun::maps() const {
  RunMaps m;
  m.head = {&heads, head_t, false};
  m.drawdown = {&drawdown, head_t, false};
  m.contaminant = {&conc, conc_t, true};
  m.oxygen = {&oxy, oxy_t, true};
  return m;
}

FinishedRun read_finished_run(const std::string& dataset, const std::string& report, const std::string& folder) {
  const fs::path dir(folder);
  FinishedRun r;
  r.ds = read_dataset(dataset);
  r.rep = scan_report(report);
  r.heads = read_heads((dir / HEADS).string(), r.ds);
  r.conc = read_drift((dir / HDRIFT).string(), r.ds, /*file_header=*/true);
  r.oxy = read_drift((dir / ODRIFT).string(), r.ds, /*file_header=*/false);
  match_pages(r.heads, r.rep.heads, "head", r.rep.file, /*headed=*/false);
  match_pages(r.conc, r.rep.conc, "contaminant", r.rep.file, /*headed=*/true);
  match_pages(r.oxy, r.rep.oxy, "oxygen", r.rep.file, /*headed=*/true);
  time_head_pages(r.rep.heads, r.ds, r.rep.file);
  r.drawdown = drawdown_of(r.heads, r.ds);
  const std::vector<MapSeries> all = map_series(r.ds, r.rep, r.heads, r.drawdown, r.conc, r.oxy);
  for (const Page& p : r.rep.heads) r.head_t.push_back(p.exact);
  for (const Page& p : all[2].pages) r.conc_t.push_back(p.exact);
  for (const Page& p : all[3].pages) r.oxy_t.push_back(p.exact);
  return r;
}

}  // namespace tmx::maps
