// terramix-maps: everything is read and checked first; the pictures and
// exports are then written into a scratch folder that replaces maps/ only
// when all of it is written, so a failure never leaves a partial maps/.
#include "maps/maps.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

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

// The command line: DATASET REPORT and the options of a consultant's maps.
struct Options {
  std::vector<std::string> files;
  SiteOptions site;
  std::map<std::string, std::vector<double>> levels;  // series key -> limit values
  bool log_scale = false;
  std::string observed;
};

[[noreturn]] void bad_option(const std::string& what) { throw InputError("arguments: " + what); }

std::vector<double> level_values(const std::string& spec, const std::string& list) {
  std::vector<double> v;
  std::size_t p = 0;
  while (p <= list.size()) {
    std::size_t e = list.find(',', p);
    if (e == std::string::npos) e = list.size();
    const std::string t = list.substr(p, e - p);
    double x = 0;
    if (!finite_number(t, x))
      bad_option("--levels " + spec + ": expected numbers with commas between them, found '" + t +
                 "'");
    v.push_back(x);
    p = e + 1;
  }
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], value;
    const std::size_t eq = a.find('=');
    const bool inline_value = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inline_value) value = a.substr(eq + 1), a = a.substr(0, eq);
    const auto take = [&]() -> std::string {
      if (inline_value) return value;
      if (i + 1 >= args.size()) bad_option(a + " needs a value");
      return args[++i];
    };
    if (a == "--origin") {
      o.site.origin = take();
    } else if (a == "--rotation") {
      o.site.rotation = take();
    } else if (a == "--crs") {
      o.site.crs = take();
    } else if (a == "--observed") {
      o.observed = take();
    } else if (a == "--log-scale" && !inline_value) {
      o.log_scale = true;
    } else if (a == "--levels") {
      // One or more SERIES=V1,V2,... after the option.
      std::vector<std::string> specs{take()};
      while (!inline_value && i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0 &&
             args[i + 1].find('=') != std::string::npos)
        specs.push_back(args[++i]);
      for (const std::string& spec : specs) {
        const std::size_t e = spec.find('=');
        const std::string key = e == std::string::npos ? spec : spec.substr(0, e);
        if (e == std::string::npos ||
            (key != "contaminant" && key != "oxygen" && key != "head" && key != "drawdown"))
          bad_option(
              "--levels: expected contaminant=V,... or oxygen=V,... (head= and drawdown= too), "
              "found '" +
              spec + "'");
        o.levels[key] = level_values(spec, spec.substr(e + 1));
      }
    } else if (a.rfind("--", 0) == 0) {
      bad_option("unknown option '" + args[i] + "'");
    } else {
      o.files.push_back(args[i]);
    }
  }
  return o;
}

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Every block of a series has its page in the report, in the same order.
void match_pages(const Series& s, const std::vector<Page>& pages, const std::string& what,
                 const std::string& report, bool headed) {
  const std::size_t nb = s.blocks.size(), np = pages.size();
  if (nb > np)
    throw_input_error(s.file, s.blocks[np].line, 0, what + " map " + std::to_string(np + 1),
                      "the report " + report + " shows only " +
                          plural(np, what + " map", what + " maps") + " for the " +
                          std::to_string(nb) + " of this file");
  if (nb < np)
    throw_input_error(s.file, s.end_line + 1, 0, what + " map " + std::to_string(nb + 1),
                      "expected a map for the page at " + report + ":" +
                          std::to_string(pages[nb].line) + " (step " + std::to_string(pages[nb].n) +
                          "), found the end of the file");
  if (!headed) return;
  for (std::size_t k = 0; k < nb; ++k) {
    const Block& b = s.blocks[k];
    const Page& p = pages[k];
    const std::string item =
        "the block header (KPER, N, IMOV) of " + what + " map " + std::to_string(k + 1);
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
    const std::string item =
        t.oxygen ? "the oxygen observation-well table" : "the observation-well table";
    if (t.wells.size() != ds.obs.size())
      throw_input_error(rep.file, t.line, 0, item,
                        "expected " + plural(ds.obs.size(), "well", "wells") +
                            " as in the data set " + ds.file + ", found " +
                            std::to_string(t.wells.size()));
    for (std::size_t k = 0; k < t.wells.size(); ++k)
      if ((t.wells[k].ix != 0 && t.wells[k].ix != ds.obs[k].ix) ||
          (t.wells[k].iy != 0 && t.wells[k].iy != ds.obs[k].iy))
        throw_input_error(rep.file, t.wells[k].line, 0, item,
                          "well " + std::to_string(k + 1) +
                              " is at X = " + std::to_string(t.wells[k].ix) +
                              ", Y = " + std::to_string(t.wells[k].iy) + " but the data set " +
                              ds.file + " puts it at " + std::to_string(ds.obs[k].ix) + ", " +
                              std::to_string(ds.obs[k].iy));
  }
}

// A run ends with the closing tables of its last period, contaminant then
// oxygen: the observation-well tables with every slot the period fills, or
// (without observation wells) a title page each. A run stopped at the
// iteration limit ends with its final head report instead. A report that
// ends anywhere else was cut short, and its last tables and balances are not
// the run's last.
void check_closing(const ReportScan& rep, const Dataset& ds) {
  const std::string item = "the end of the report";
  const std::string cut = ": the report was cut short";
  if (!rep.line_end)
    throw_input_error(rep.file, rep.end_line, 0, item,
                      "the file ends inside a line, without its line end" + cut);
  if (rep.terminated) {
    if (!rep.last_text.starts_with("NET WITHDRAWAL   (TPUM)"))
      throw_input_error(
          rep.file, rep.last_line, 0, item,
          "the run stopped at the iteration limit (line " + std::to_string(rep.terminated) +
              "), but the report ends before the final head report's 'NET WITHDRAWAL   (TPUM)'" +
              cut);
    return;
  }
  int last_map = 0;
  for (const std::vector<Page>* v : {&rep.conc, &rep.oxy})
    for (const Page& p : *v) last_map = std::max(last_map, p.line);
  const std::size_t want = ds.oxygen ? 2 : 1;
  const std::string closing = "the closing " + std::string(ds.oxygen ? "tables" : "table") +
                              " of period " + std::to_string(ds.npmp);
  if (ds.obs.empty()) {
    // Title pages alone: the title, then two blank lines.
    const auto& pg = rep.page_starts;
    bool ok = pg.size() >= want && rep.end_line - pg.back().line == 2;
    for (std::size_t k = 0; ok && k < want; ++k) {
      const ReportScan::PageStart& p = pg[pg.size() - 1 - k];
      std::string text = p.text;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      ok = text == ds.title && p.last == p.line && p.line > last_map &&
           (k == 0 || pg[pg.size() - k].line - p.line == 3);
    }
    if (!ok)
      throw_input_error(
          rep.file, rep.last_line, 0, item,
          "expected " + closing + " (a title page each) after the last map page" + cut);
    return;
  }
  // A report without any table of a solute is refused by the table check.
  for (bool oxy : {false, true})
    if ((!oxy || ds.oxygen) && std::none_of(rep.tables.begin(), rep.tables.end(),
                                            [&](const ObsTable& t) { return t.oxygen == oxy; }))
      return;
  if (rep.tables.size() < want)
    throw_input_error(rep.file, rep.last_line, 0, item,
                      "expected " + closing + " after the last map page" + cut);
  for (std::size_t k = 0; k < want; ++k) {
    const ObsTable& t = rep.tables[rep.tables.size() - want + k];
    const bool oxy = k == 1;
    const std::string which =
        oxy ? "the oxygen observation-well table" : "the observation-well table";
    if (t.oxygen != oxy || t.period != ds.npmp || t.line < last_map ||
        (k + 1 == want && t.end != rep.last_line))
      throw_input_error(rep.file, t.line < last_map ? rep.last_line : t.line, 0, item,
                        "expected " + closing + " after the last map page" + cut);
    if (t.wells.size() != ds.obs.size())
      throw_input_error(rep.file, t.line, 0, which + " of period " + std::to_string(t.period),
                        "lists " + plural(t.wells.size(), "well", "wells") + " of the " +
                            std::to_string(ds.obs.size()) + " in the data set " + ds.file + cut);
    // The slots the closing table lists: a step each in a transient run (the
    // period's NTIM up to 50), a move each otherwise.
    const std::size_t steps = ds.sumt[static_cast<std::size_t>(ds.npmp - 1)].size() - 1;
    const int ntim = ds.ntim[static_cast<std::size_t>(ds.npmp - 1)];
    const int ring = ds.s > 0 ? (ntim <= 50 ? ntim : static_cast<int>(steps % 50))
                              : (t.nmov <= 50 ? t.nmov : t.nmov % 50);
    const std::size_t rows = static_cast<std::size_t>(ring == 0 ? 50 : ring) + 1;
    for (std::size_t w = 0; w < t.wells.size(); ++w)
      if (t.wells[w].rows.size() != rows)
        throw_input_error(
            rep.file, t.wells[w].line, 0, which + " of period " + std::to_string(t.period),
            "well " + std::to_string(w + 1) + " lists " + std::to_string(t.wells[w].rows.size()) +
                " rows where the run lists " + std::to_string(rows) +
                " (the start and one a slot)" + cut);
  }
}

// The report prints each concentration map in whole mg/l, INT(C + 0.5) in
// single precision: a map file whose value does not give the printed one is
// another run's (the same grid and steps with other times or sources).
void check_printed(const Series& s, const std::vector<Page>& pages, const std::string& what,
                   const std::string& name, const std::string& report) {
  const int per_line = 4;
  const int lines_per_row = (s.cols + per_line - 1) / per_line;
  const std::size_t cells = static_cast<std::size_t>(s.cols) * static_cast<std::size_t>(s.rows);
  for (std::size_t k = 0; k < s.blocks.size() && k < pages.size(); ++k) {
    const Page& p = pages[k];
    const Block& b = s.blocks[k];
    const std::string map = what + " map " + std::to_string(k + 1);
    if (p.printed.size() != cells)
      throw_input_error(report, p.map_line ? p.map_line : p.line, 0, "the " + map + " page",
                        "expected " + std::to_string(s.rows) + " rows of " +
                            std::to_string(s.cols) + " values, found " +
                            std::to_string(p.printed.size()) + " values");
    for (int iy = 1; iy <= s.rows; ++iy)
      for (int ix = 1; ix <= s.cols; ++ix) {
        const std::size_t at = static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(s.cols) +
                               static_cast<std::size_t>(ix - 1);
        const int shown = p.printed[at];
        const float r = static_cast<float>(b.v[at]) + 0.5f;
        if (shown == PRINTED_NONE || !(std::fabs(r) < 2e9f)) continue;
        if (static_cast<int>(r) != shown)
          throw_input_error(
              s.file, b.line + 1 + (iy - 1) * lines_per_row + (ix - 1) / per_line, 0,
              name + "(" + std::to_string(ix) + "," + std::to_string(iy) + ") of " + map,
              "is " + num(b.v[at]) + " but the page " + report + ":" +
                  std::to_string(p.printed_line[at]) + " prints " + std::to_string(shown) +
                  " for this cell: the file belongs to another run");
      }
  }
}

// The simulator keeps times to full precision, the report prints five
// digits (three decimals of a year in the well tables). Each map and sample
// gets its time from the data set's schedule, and the printed time must agree
// with it: a report of another run, or of another data set, is refused.
bool agrees(double exact, double printed, double tolerance) {
  return std::fabs(exact - printed) <=
         tolerance * std::fmax(std::fabs(exact), std::fabs(printed)) + 1e-9;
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
                        "the page prints " + seconds_text(p.t) + " but step " +
                            std::to_string(p.n) + " of period " + std::to_string(p.period) +
                            " of the data set " + ds.file + " ends at " + seconds_text(p.exact));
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
        throw_input_error(
            ms.s->file, b.line, 0,
            "the block header (KPER, N, IMOV) of " + ms.key + " map " + std::to_string(k + 1),
            "step " + std::to_string(b.n) + " of period " + std::to_string(b.kper) +
                " is not in the time-step schedule of the data set " + ds.file);
      if (b.imov == 0) {
        p.exact = end;
      } else {
        if (p.nmov < b.imov)
          throw_input_error(
              report, p.line, 0, "NO. MOVES COMPLETED",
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
      throw_input_error(report, r.line, 0,
                        "the observation-well sample in slot " + std::to_string(r.slot),
                        "its step is not in the time-step schedule of the data set " + ds.file);
  }
  if (std::isfinite(r.years) && std::fabs(r.t / YEAR - r.years) > 0.00051)
    throw_input_error(report, r.line, 0, "TIME (YEARS) of slot " + std::to_string(r.slot),
                      "the table prints " + fixed(r.years, 3) + " years but the data set " +
                          ds.file + " has this sample at " + seconds_text(r.t));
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
      std::stable_sort(rows.begin(), rows.end(),
                       [](const ObsRow& a, const ObsRow& b) { return a.t < b.t; });
    }
  }
  return w;
}

// Where value (ix, iy) of block k stands in its file: a row record of 3
// DOUBLE (heads) or 4 REAL values a line, after the block's header record.
int value_line(const Series& s, std::size_t k, int ix, int iy) {
  const int per_line = s.real ? 4 : 3;
  return s.blocks[k].line + (s.real ? 1 : 0) + (iy - 1) * ((s.cols + per_line - 1) / per_line) +
         (ix - 1) / per_line;
}

// Calls f(k, ix, iy, v) for the value of every active cell of every block
// of the series (ix, iy: the block's own column and row).
template <class F>
void each_active(const MapSeries& ms, const Dataset& ds, const F& f) {
  const Series& s = *ms.s;
  for (std::size_t k = 0; k < s.blocks.size(); ++k)
    for (int iy = 1; iy <= s.rows; ++iy)
      for (int ix = 1; ix <= s.cols; ++ix)
        if (ds.active(ix + ms.col0, iy + ms.row0))
          f(k, ix, iy,
            s.blocks[k].v[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(s.cols) +
                          static_cast<std::size_t>(ix - 1)]);
}

// A series whose values cannot be ticked on a colour bar (a head of 1.8E+308
// in the head file, or a water table that large in the data set) is refused
// at the value that spoils it.
void check_ranges(const std::vector<MapSeries>& all, const Dataset& ds) {
  for (const MapSeries& ms : all) {
    const Series& s = *ms.s;
    each_active(ms, ds, [&](std::size_t k, int ix, int iy, double v) {
      const int gx = ix + ms.col0, gy = iy + ms.row0;
      if (!std::isfinite(v) || tickable(v, v)) return;
      const std::string what =
          "is " + num(v) + ": a " + ms.key + " this large cannot be drawn on a colour scale";
      if (ms.key == "drawdown" && !tickable(ds.h0(gx, gy), ds.h0(gx, gy)))
        throw_input_error(
            ds.file, ds.wt_line(gx, gy), 0,
            "WT(" + std::to_string(gx) + "," + std::to_string(gy) + ") in the water-table map",
            "is " + num(ds.h0(gx, gy)) +
                ": an initial head this large gives drawdowns no colour scale can show");
      throw_input_error(s.file, value_line(s, k, ix, iy), 0,
                        std::string(s.real ? (ms.key == "oxygen" ? "CONCO(" : "CONC(") : "HK(") +
                            std::to_string(ix) + "," + std::to_string(iy) + ") of " + ms.key +
                            " map " + std::to_string(k + 1),
                        what);
    });
  }
}

// The range of the active cells' values over the whole series.
void colour_scale(MapSeries& ms, const Dataset& ds) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  each_active(ms, ds, [&](std::size_t, int, int, double v) {
    if (!std::isfinite(v)) return;
    lo = std::fmin(lo, v);
    hi = std::fmax(hi, v);
  });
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

// A log scale reaches down four decades from the series' highest value, or
// to its smallest positive value or limit line if those are higher up; a
// series with nothing above 0 keeps its linear scale.
void log_floor(MapSeries& ms, const Dataset& ds) {
  if (ms.scale != Scale::LOG) return;
  if (!(ms.hi > 0)) {
    ms.scale = Scale::LINEAR;
    return;
  }
  double least = std::numeric_limits<double>::infinity();
  each_active(ms, ds, [&](std::size_t, int, int, double v) {
    if (v > 0) least = std::fmin(least, v);
  });
  double floor = std::fmax(least, ms.hi * 1e-4);
  for (double l : ms.limits)
    if (l > 0) floor = std::fmin(floor, l);
  if (!(floor < ms.hi)) floor = ms.hi / 10;
  ms.floor = floor;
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
         counted(g5(p.exact / DAY), "day", "days") + " (" +
         counted(g5(p.exact / YEAR), "year", "years") + ")";
}

// The head file's value at a well where it holds a map at the sample's time
// (the tables print 0.1 ft); NaN where it holds none.
double file_head(const MapSeries& hs, const Well& at, double t) {
  for (std::size_t k = 0; k < hs.pages.size(); ++k)
    if (std::fabs(hs.pages[k].exact - t) <= 1e-9 * std::fmax(1.0, std::fabs(t)))
      return hs.s->blocks[k]
          .v[static_cast<std::size_t>(at.iy - 1) * static_cast<std::size_t>(hs.s->cols) +
             static_cast<std::size_t>(at.ix - 1)];
  return std::numeric_limits<double>::quiet_NaN();
}

std::string hydrograph(const Dataset& ds, const WellSeries& w, std::size_t k, const MapSeries& hs,
                       const std::vector<Curve>& observed) {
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
    const double full = file_head(hs, w.at, r.t);
    head.y.push_back(std::isfinite(full) ? full : r.head);
    c.y.push_back(r.conc);
  }
  Panel hp{"head (ft)", {head}};
  Panel cp{"concentration (mg/l)", {c}};
  for (Curve o : observed) {
    const bool conc_panel =
        o.name.find("head") == std::string::npos && o.name.find("drawdown") == std::string::npos;
    for (double& x : o.x) x = days ? x / DAY : x / YEAR;
    (conc_panel ? cp : hp).curves.push_back(o);
  }
  if (!w.oxy.empty()) {
    Curve o{"oxygen", "#1f77b4", times(w.oxy), {}};
    for (const ObsRow& r : w.oxy) o.y.push_back(r.conc);
    cp.curves.push_back(o);
  }
  const bool outside = w.at.ix < ds.ix1 || w.at.ix > ds.ix2 || w.at.iy < ds.iy1 || w.at.iy > ds.iy2;
  std::string sub = "Observation well " + std::to_string(k + 1) + " at column " +
                    std::to_string(w.at.ix) + ", row " + std::to_string(w.at.iy);
  if (outside) sub += " (outside the transport subgrid)";
  std::vector<Marker> periods;
  for (std::size_t p = 1; p < ds.sumt.size(); ++p)
    periods.push_back(
        {days ? ds.sumt[p][0] / DAY : ds.sumt[p][0] / YEAR, "period " + std::to_string(p + 1)});
  return chart_svg({ds.title, sub}, days ? "time (days)" : "time (years)", {hp, cp}, periods);
}

// One line per sample time and well: the head and both concentrations as
// the tables printed them; a value the report could not print is empty.
// After them (columns added later): the head file's full-precision head where
// it holds a map at that time, and the well's site coordinates.
std::string wells_csv(const std::vector<WellSeries>& wells, bool oxygen, const Dataset& ds,
                      const Site& site, const MapSeries& hs) {
  std::string o = std::string("time_s,time_days,well,row,column,head_ft,contaminant_mg_l") +
                  (oxygen ? ",oxygen_mg_l" : "") + ",head_file_ft,x,y\n";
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
    double x = 0, y = 0;
    site.at((w.at.ix - 0.5) * ds.xdel, (w.at.iy - 0.5) * ds.ydel, x, y);
    o += num(key.first) + "," + num(key.first / DAY) + "," + std::to_string(key.second + 1) + "," +
         std::to_string(w.at.iy) + "," + std::to_string(w.at.ix) + "," + v(s.head) + "," +
         v(s.conc) + (oxygen ? "," + v(s.oxy) : std::string()) + "," +
         v(file_head(hs, w.at, key.first)) + "," + num(x) + "," + num(y) + "\n";
  }
  return o;
}

// The time of a balance is that of the map page it follows.
double balance_time(const Balance& b, const MapSeries& ms) {
  for (const Page& p : ms.pages)
    if (p.line == b.page) return p.exact;
  return b.t;
}

// The item is a clean key, the same for both solutes; the value as printed,
// then (columns added later) its unit and, for a mass, the mass in kg.
std::string balance_csv(const ReportScan& rep, const MapSeries& conc, const MapSeries& oxy) {
  std::string o = "time_s,time_days,solute,item,value,unit,value_kg\n";
  for (const Balance* b : {&rep.conc_balance, &rep.oxy_balance}) {
    const double t = balance_time(*b, b == &rep.conc_balance ? conc : oxy);
    for (const BalanceRow& r : balance_rows(*b))
      o += num(t) + "," + num(t / DAY) + "," +
           (b == &rep.conc_balance ? "contaminant," : "oxygen,") + csv_field(r.key) + "," +
           r.printed + "," + csv_field(r.unit) + "," +
           (std::isfinite(r.kg) ? num(r.kg) : std::string()) + "\n";
  }
  return o;
}

// Each observation with its simulated value and residual (observed minus
// simulated), in the file's order; points also in site coordinates.
std::string residuals_csv(const Observed& obs, const std::vector<double>& sim, const Dataset& ds,
                          const Site& site) {
  std::string o = "line,well,x,y,time_s,time_days,kind,observed,simulated,residual,weight\n";
  for (std::size_t k = 0; k < obs.rows.size(); ++k) {
    const Observation& r = obs.rows[k];
    double u = r.x, v = r.y;
    if (r.well > 0) {
      const Well& w = ds.obs[static_cast<std::size_t>(r.well - 1)];
      u = (w.ix - 0.5) * ds.xdel;
      v = (w.iy - 0.5) * ds.ydel;
    }
    double x = 0, y = 0;
    site.at(u, v, x, y);
    o += std::to_string(r.line) + "," + (r.well > 0 ? std::to_string(r.well) : std::string()) +
         "," + num(x) + "," + num(y) + "," + num(r.days * DAY) + "," + num(r.days) + "," +
         kind_name(r.kind) + "," + num(r.value) + "," + num(sim[k]) + "," + num(r.value - sim[k]) +
         "," + num(r.weight) + "\n";
  }
  return o;
}

// The observations at well k as marks on its hydrograph (drawdowns are in the table only).
std::vector<Curve> observed_curves(const Observed* obs, std::size_t k) {
  std::vector<Curve> out;
  if (!obs) return out;
  const struct {
    ObservedKind kind;
    const char* name;
    const char* colour;
  } kinds[] = {{ObservedKind::head, "observed head", "#000000"},
               {ObservedKind::contaminant, "observed contaminant", "#d62728"},
               {ObservedKind::oxygen, "observed oxygen", "#1f77b4"}};
  for (const auto& kd : kinds) {
    Curve c{kd.name, kd.colour, {}, {}, true};
    for (const Observation& r : obs->rows)
      if (r.well == static_cast<int>(k) + 1 && r.kind == kd.kind) {
        c.x.push_back(r.days * DAY);
        c.y.push_back(r.value);
      }
    if (!c.x.empty()) out.push_back(std::move(c));
  }
  return out;
}

// Each cell's centre in site coordinates, for joining the map tables to a GIS.
std::string cells_csv(const Dataset& ds, const Site& site) {
  std::string o = "row,column,x,y,active\n";
  for (int iy = 1; iy <= ds.ny; ++iy)
    for (int ix = 1; ix <= ds.nx; ++ix) {
      double x = 0, y = 0;
      site.at((ix - 0.5) * ds.xdel, (iy - 0.5) * ds.ydel, x, y);
      o += std::to_string(iy) + "," + std::to_string(ix) + "," + num(x) + "," + num(y) + "," +
           (ds.active(ix, iy) ? "1" : "0") + "\n";
    }
  return o;
}

// Runs the tasks on a few threads; the first failure is rethrown.
void run_all(std::vector<std::function<void()>>& tasks) {
  const std::size_t n =
      std::min<std::size_t>(tasks.size(), static_cast<std::size_t>(std::min(available_cores(), 8)));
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
  Staging()
      : tag_(std::to_string(std::random_device{}())),
        tmp_(".maps-tmp-" + tag_),
        old_(".maps-old-" + tag_) {
    std::error_code ec;
    if (fs::exists("maps", ec) && !fs::is_directory("maps", ec))
      throw FileError("maps: exists and is not a folder; it is not replaced");
    if (fs::is_directory("maps", ec)) must_be_removable("maps");
    fs::remove_all(tmp_, ec);
    if (!fs::create_directory(tmp_, ec))
      throw FileError(tmp_.string() + ": cannot create the folder");
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    std::error_code ec;
    if (!done_) fs::remove_all(tmp_, ec);
  }

  void put(const std::string& name, const std::string& text) {
    put(name,
        [&](std::ostream& f) { f.write(text.data(), static_cast<std::streamsize>(text.size())); });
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
      throw FileError(dir.string() +
                      ": the folder is read-only, so the earlier maps in it cannot be replaced");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec) &&
          ::access(it->path().c_str(), W_OK | X_OK) != 0)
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
  all[0] = {"head", "Head", "ft", &heads, false,         rep.heads, {}, 0,
            1,      0,      0,    true,   Scale::LINEAR, 0,         {}};
  all[1] = {"drawdown", "Drawdown", "ft", &drawdown, false,         rep.heads, {}, 0,
            1,          0,          0,    true,      Scale::LINEAR, 0,         {}};
  all[2] = {"contaminant", "Contaminant", "mg/l", &conc,         true, rep.conc, {}, 0, 1,
            ds.iy1 - 1,    ds.ix1 - 1,    true,   Scale::LINEAR, 0,    {}};
  all[3] = {"oxygen", "Oxygen",   "mg/l",     &oxy, true,          rep.oxy, {}, 0,
            1,        ds.iy1 - 1, ds.ix1 - 1, true, Scale::LINEAR, 0,       {}};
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
std::vector<const MapSeries*> stage_maps(Staging& st, const Dataset& ds, const Site& site,
                                         std::vector<MapSeries>& all) {
  std::vector<std::function<void()>> tasks;
  std::vector<std::vector<std::string>> csv(all.size());
  std::vector<const MapSeries*> shown;
  for (std::size_t i = 0; i < all.size(); ++i) {
    MapSeries& ms = all[i];
    const std::size_t n = ms.s->blocks.size();
    if (n == 0) continue;
    colour_scale(ms, ds);
    log_floor(ms, ds);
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
        pic.scale = m.scale;
        pic.floor = m.floor;
        pic.limits = m.limits;
        pic.site = &site;
        pic.v = &m.s->blocks[k].v;
        pic.period = m.pages[k].period;
        pic.when = when_text(m.pages[k], m.s->blocks[k].imov);
        st.put(m.names[k] + ".svg", map_svg(pic));
        if (!m.exported) return;
        st.put(m.names[k] + ".vti", block_vti(ds, m, k, site));
        st.put(m.names[k] + ".tif", block_geotiff(ds, m, k, site));
        // The table is a gzip member per map: members read back as one file.
        csv[i][k] =
            gzip((k == 0 ? series_csv_header(m) : std::string()) + series_csv_block(ds, m, k));
      });
    if (i != 1) shown.push_back(&ms);
  }
  prepare_geotiff();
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
void stage_page(Staging& st, const Dataset& ds, const Site& site, const ReportScan& rep,
                const std::vector<MapSeries>& all, std::vector<const MapSeries*> shown,
                std::vector<WellSeries>& wells, const Observed* obs,
                const std::vector<double>& sim) {
  PageContent page;
  page.ds = &ds;
  page.site = &site;
  page.observed = obs;
  page.simulated = &sim;
  page.rep = &rep;
  page.series = std::move(shown);
  page.drawdown = all[1].names.empty() ? nullptr : &all[1];
  page.wells = &wells;
  for (std::size_t k = 0; k < wells.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "well_%02zu.svg", k + 1);
    st.put(name, hydrograph(ds, wells[k], k, all[0], observed_curves(obs, k)));
    page.hydrographs.push_back(name);
  }
  if (!wells.empty()) st.put("wells.csv", wells_csv(wells, ds.oxygen, ds, site, all[0]));
  st.put("cells.csv", cells_csv(ds, site));
  if (obs) st.put("residuals.csv", residuals_csv(*obs, sim, ds, site));
  if (rep.conc_balance.line || rep.oxy_balance.line)
    st.put("mass_balance.csv", balance_csv(rep, all[2], all[3]));
  st.put("index.html", index_html(page));
}

// The one reading of a finished run, into `r`, whose series `all` points
// into. terramix-maps reads its site file once the data set reads
// (`after_dataset`) and merges the observation-well tables (`wells`) before
// the concentration maps are timed, so its refusals come in that order; a
// folder of "" reads the result files as named, from the current folder.
void read_run(FinishedRun& r, const std::string& dataset, const std::string& report,
              const std::string& folder, std::vector<WellSeries>* wells,
              std::vector<MapSeries>* all,
              const std::function<void(const Dataset&)>& after_dataset) {
  const fs::path dir(folder);
  r.ds = read_dataset(dataset);
  if (after_dataset) after_dataset(r.ds);
  r.rep = scan_report(report);
  r.heads = read_heads((dir / HEADS).string(), r.ds);
  r.conc = read_drift((dir / HDRIFT).string(), r.ds, /*file_header=*/true);
  r.oxy = read_drift((dir / ODRIFT).string(), r.ds, /*file_header=*/false);
  match_pages(r.heads, r.rep.heads, "head", r.rep.file, /*headed=*/false);
  match_pages(r.conc, r.rep.conc, "contaminant", r.rep.file, /*headed=*/true);
  match_pages(r.oxy, r.rep.oxy, "oxygen", r.rep.file, /*headed=*/true);
  // The refusals terramix-maps makes of a cut report or another run's files.
  check_closing(r.rep, r.ds);
  check_tables(r.rep, r.ds);
  check_printed(r.conc, r.rep.conc, "contaminant", "CONC", r.rep.file);
  check_printed(r.oxy, r.rep.oxy, "oxygen", "CONCO", r.rep.file);
  time_head_pages(r.rep.heads, r.ds, r.rep.file);
  if (wells) *wells = merge_wells(r.rep, r.ds);
  r.drawdown = drawdown_of(r.heads, r.ds);
  std::vector<MapSeries> series = map_series(r.ds, r.rep, r.heads, r.drawdown, r.conc, r.oxy);
  for (const Page& p : r.rep.heads) r.head_t.push_back(p.exact);
  for (const Page& p : series[2].pages) r.conc_t.push_back(p.exact);
  for (const Page& p : series[3].pages) r.oxy_t.push_back(p.exact);
  if (all) *all = std::move(series);
}

}  // namespace

int run_maps(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  try {
    opt = parse_options(args);
  } catch (const RunError& e) {
    err << "terramix-maps: " << e.what() << "\n";
    return e.status;
  }
  if (opt.files.size() != 2) {
    err << "usage: terramix-maps [OPTIONS] DATASET REPORT\n"
           "Run it in the folder of a finished run (HEADS.TMX, HDRIFT.TMX, ODRIFT.TMX);\n"
           "it writes maps/ there. terramix-maps --help lists the options.\n";
    return EXIT_INPUT;
  }
  try {
    FinishedRun r;
    Site site;
    std::vector<WellSeries> wells;
    std::vector<MapSeries> all;
    read_run(r, opt.files[0], opt.files[1], "", &wells, &all, [&](const Dataset& ds) {
      site = read_site(opt.files[0], opt.site);
      if (!site.given)
        site.y0 = ds.ny * ds.ydel * site.per_ft;  // the grid's own frame, y up from its lower edge
    });
    const Dataset& ds = r.ds;
    check_ranges(all, ds);
    Observed obs;
    std::vector<double> sim;
    if (!opt.observed.empty()) {
      obs = read_observed(opt.observed);
      // Points given in site coordinates when the site's origin is known.
      if (site.given)
        for (Observation& o : obs.rows)
          if (o.well == 0) {
            double u = 0, v = 0;
            site.grid_of(o.x, o.y, u, v);
            o.x = u;
            o.y = v;
          }
      sim = simulated(obs, ds, r.maps());
    }
    for (MapSeries& ms : all) {
      if (opt.levels.count(ms.key)) ms.limits = opt.levels.at(ms.key);
      if (ms.key == "drawdown") ms.scale = Scale::DIVERGING;
      if (opt.log_scale && ms.subgrid) ms.scale = Scale::LOG;
    }

    Staging st;
    std::vector<const MapSeries*> shown = stage_maps(st, ds, site, all);
    stage_page(st, ds, site, r.rep, all, std::move(shown), wells,
               opt.observed.empty() ? nullptr : &obs, sim);
    st.commit();
    out << "terramix-maps: maps/ holds " << plural(r.heads.blocks.size(), "head map", "head maps")
        << " with " << plural(r.heads.blocks.size(), "drawdown map", "drawdown maps") << ", "
        << plural(r.conc.blocks.size(), "contaminant map", "contaminant maps") << ", "
        << plural(r.oxy.blocks.size(), "oxygen map", "oxygen maps") << " and "
        << plural(wells.size(), "hydrograph", "hydrographs") << "; open maps/index.html\n";
    return EXIT_COMPLETE;
  } catch (...) {
    return failure_status(err);
  }
}

int failure_status(std::ostream& err) {
  try {
    throw;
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

FinishedRun read_finished_run(const std::string& dataset, const std::string& report,
                              const std::string& folder) {
  FinishedRun r;
  read_run(r, dataset, report, folder, nullptr, nullptr, {});
  return r;
}

}  // namespace tmx::maps
