/*
 * Gathers the finished members of an ensemble into its summary table, maps, well bands,
 * sensitivities and page. gather reads the members' folders in parallel into one MemberResult
 * each; everything after that works on this vector in a single thread. A member that did not
 * complete, or whose files cannot be read, keeps its row with status and message but is left out
 * of the statistics. The fields of a member are matched to the heading by position alone, so
 * read_member and summary_header must keep the same order.
 */
#include "ensemble/summary.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "ensemble/output.hpp"
#include "ensemble/page.hpp"
#include "ensemble/runner.hpp"
#include "ensemble/sensitivity.hpp"
#include "maps/draw.hpp"
#include "maps/maps.hpp"
#include "maps/run_files.hpp"
#include "model/errors.hpp"

namespace tmx::ensemble {

namespace fs = std::filesystem;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Writes the shortest text that reads back as the same double. A value that is not finite becomes
// an empty field, which value_of turns into NaN again.
std::string num(double v) {
  if (!std::isfinite(v)) return "";
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The whole text must be a number: "1.5x" and an empty text give NaN. from_chars accepts no
// leading plus sign, so one is dropped first.
double value_of(const std::string& printed) {
  double v = 0;
  std::string_view t = printed;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : NaN;
}

// The k-th (0-based) value of the balance printed under a label starting so.
double item(const maps::Balance& b, std::string_view label, int k = 0) {
  // k is counted down only on a matching label, because && skips the right side otherwise; k = 1
  // therefore picks the second item whose label starts so.
  for (const maps::BalanceItem& it : b.items)
    if (it.label.starts_with(label) && k-- == 0) return value_of(it.value);
  return NaN;
}

struct Sample {
  double years, conc;
};

// Every table repeats earlier samples: each time is kept once, in time order.
std::vector<std::vector<Sample>> well_series(const maps::ReportScan& rep, std::size_t wells) {
  std::vector<std::vector<Sample>> w(wells);
  for (const maps::ObsTable& t : rep.tables) {
    if (t.oxygen) continue;
    // A well that the tables do not list keeps an empty series, so the result has `wells` entries
    // in any case.
    for (std::size_t k = 0; k < wells && k < t.wells.size(); ++k)
      for (const maps::ObsRow& r : t.wells[k].rows)
        if (std::isfinite(r.years) && std::isfinite(r.conc)) w[k].push_back({r.years, r.conc});
  }
  for (auto& s : w) {
    // The stable sort keeps samples of equal time in the order they were read, so unique leaves
    // the first one printed. at_time relies on the rising, distinct times this yields.
    std::stable_sort(s.begin(), s.end(),
                     [](const Sample& a, const Sample& b) { return a.years < b.years; });
    s.erase(std::unique(s.begin(), s.end(),
                        [](const Sample& a, const Sample& b) { return a.years == b.years; }),
            s.end());
  }
  return w;
}

// The concentration at time t, linear between samples and held at the first or last value outside
// them: samples of 10 at year 1 and 20 at year 3 give 15 at year 2 and 20 at year 5.
double at_time(const std::vector<Sample>& s, double t) {
  if (s.empty()) return NaN;
  if (t <= s.front().years) return s.front().conc;
  if (t >= s.back().years) return s.back().conc;
  // t lies strictly between the first and last times here, so hi is neither the first sample nor
  // the end, and hi - 1 exists.
  const auto hi = std::lower_bound(s.begin(), s.end(), t,
                                   [](const Sample& a, double x) { return a.years < x; });
  const auto lo = hi - 1;
  if (hi->years == t) return hi->conc;
  return lo->conc + (hi->conc - lo->conc) * ((t - lo->years) / (hi->years - lo->years));
}

// What one member adds to the summary. `outcome` is filled for a failed member too; the other
// parts may be empty or half filled unless `ok` is set, so readers test `ok` first.
struct MemberResult {
  Outcome outcome;
  bool ok = false;
  std::vector<std::string> fields;
  std::vector<float> final_map;  // NMX x NMY, top row first
  std::vector<std::vector<Sample>> wells;
  double time = 0;  // of the final map, s
};

// One member's row of the summary and its share of the maps, from its folder.
void read_member(const fs::path& dir, std::size_t nobs, double threshold, MemberResult& r) {
  Outcome& o = r.outcome;
  o = recorded_outcome(dir);
  // A run that failed or never ran keeps its recorded status and message, and `ok` stays false.
  if (o.status != EXIT_COMPLETE) return;
  try {
    // A status written before the run's files were marked has nothing to check.
    if (!o.marks.empty()) {
      const std::string why = unchanged(dir, o);
      if (!why.empty()) throw FileError(why);
    }
    const maps::Dataset ds = maps::read_dataset((dir / MEMBER_DATASET).string());
    const maps::ReportScan rep = maps::scan_report((dir / MEMBER_REPORT).string());
    const maps::Series conc = maps::read_drift((dir / "HDRIFT.TMX").string(), ds, true);
    if (conc.blocks.empty() || rep.conc.empty())
      throw FileError((dir / "HDRIFT.TMX").string() + ": holds no concentration map");
    const maps::Block& last = conc.blocks.back();
    // The time of the final map from the data set's schedule, at full precision.
    r.time = ds.step_time(last.kper, last.n);
    // Falls back on the last time in the report, which exists because an empty list was refused
    // above.
    if (!std::isfinite(r.time)) r.time = rep.conc.back().t;
    r.final_map.assign(last.v.begin(), last.v.end());
    r.wells = well_series(rep, nobs);
    const maps::Balance& c = rep.conc_balance;
    const maps::Balance& ox = rep.oxy_balance;
    // These eight values stand in the order of the names in summary_header, followed by two per
    // well and the area. An item absent from the balance becomes an empty field and does not shift
    // the others.
    r.fields = {num(item(c, "PRESENT MASS DISSOLVED")),
                num(item(c, "MASS LOST W. BIODEG.")),
                num(item(c, "MASS PUMPED OUT")),
                num(item(ox, "MASS LOST W. BIODEG.")),
                num(item(c, "ERROR")),
                num(item(c, "ERROR", 1)),
                num(item(ox, "ERROR")),
                num(item(ox, "ERROR", 1))};
    for (const auto& s : r.wells) {
      // Starting from NaN makes the first sample pass the negated test below; an equal later value
      // does not pass, so `when` is the earliest time of the peak.
      double peak = NaN, when = NaN;
      for (const Sample& x : s)
        if (!(x.conc <= peak)) peak = x.conc, when = x.years;
      // A well the plume never reaches has no peak, not one of 0 at year 0.
      if (!(peak > 0)) peak = when = NaN;
      r.fields.push_back(num(peak));
      r.fields.push_back(num(when));
    }
    // The map covers the part of the grid that starts at column ix1 and row iy1, while active
    // takes grid indices: with ix1 = 2, map column 1 is grid column 2. Inactive cells are not
    // counted.
    std::size_t above = 0;
    for (int iy = 1; iy <= conc.rows; ++iy)
      for (int ix = 1; ix <= conc.cols; ++ix)
        if (ds.active(ix + ds.ix1 - 1, iy + ds.iy1 - 1) &&
            last.v[static_cast<std::size_t>((iy - 1) * conc.cols + ix - 1)] > threshold)
          ++above;
    // Cells times the area of one: 12 cells of 10 by 20 ft give 2400.
    r.fields.push_back(num(static_cast<double>(above) * ds.xdel * ds.ydel));
    // Set last, so an exception at any step above leaves the member out of the statistics.
    r.ok = true;
  } catch (const std::exception& err) {
    // Whatever the run's status said, the member counts as failed.
    r.ok = false;
    o.status = EXIT_FILE;
    o.message = std::string("results unreadable: ") + err.what();
  }
}

}  // namespace

// Interpolates between the two values around position (n - 1) * p / 100: for 1, 2, 3, 4, 5 and p =
// 10 the position is 0.4 and the result 1.4. The values must be in rising order without NaN, and p
// within 0 to 100.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return NaN;
  const double h = (static_cast<double>(sorted.size()) - 1) * p / 100;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  // Covers p = 100 and a single value, where there is no next value to interpolate to.
  if (lo + 1 >= sorted.size()) return sorted.back();
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[lo + 1] - sorted[lo]);
}

namespace {

// The summary's heading: the member, its overrides, its outcome, the masses
// and errors of its balances, each well's peak, and the area above the
// threshold. The values read from a member's files start at `VALUES`.
constexpr std::size_t OUTCOME = 2;  // status, message
// The heading fixes the layout of each row: with 2 columns the values read from a member's files
// start at index 1 + 2 + 2 = 5. A name added here needs its value at the same place in
// read_member's fields.
std::vector<std::string> summary_header(const Ensemble& e, std::size_t nobs) {
  std::vector<std::string> h = {"member"};
  for (const Column& c : e.columns) h.push_back(c.name);
  for (const char* n :
       {"status", "message", "mass_dissolved", "mass_degraded", "mass_pumped_out",
        "oxygen_consumed", "error_pct", "error2_pct", "oxygen_error_pct", "oxygen_error2_pct"})
    h.push_back(n);
  for (std::size_t k = 1; k <= nobs; ++k) {
    h.push_back("obs" + std::to_string(k) + "_peak_mg_l");
    h.push_back("obs" + std::to_string(k) + "_peak_years");
  }
  h.push_back("area_above_sq_ft");
  return h;
}

std::string csv_of(const std::vector<std::vector<std::string>>& table) {
  std::string csv;
  for (const auto& row : table) {
    for (std::size_t f = 0; f < row.size(); ++f) csv += (f ? "," : "") + csv_field(row[f]);
    csv += "\n";
  }
  return csv;
}

// Every member's results, read from their folders on `jobs` threads.
std::vector<MemberResult> read_members(const Ensemble& e, std::size_t nobs, double threshold,
                                       unsigned jobs) {
  std::vector<MemberResult> results(e.names.size());
  // Each index is handed to exactly one thread, which writes that element of `results` alone. The
  // vector has its full size before the threads start and is not resized, so no lock is needed.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < results.size();)
      read_member(e.folder(i), nobs, threshold, results[i]);
  };
  std::vector<std::jthread> readers;
  // At least one thread when there are members, and no more threads than members; an empty
  // ensemble starts none.
  const std::size_t n = std::min<std::size_t>(std::max(1u, jobs), results.size());
  for (std::size_t t = 0; t < n; ++t) readers.emplace_back(work);
  readers.clear();  // joins them
  return results;
}

// The final-map share above the threshold and the P10, P50 and P90 maps, cell
// by cell over the complete members.
void cell_statistics(const maps::Dataset& ds0, const std::vector<MemberResult>& results,
                     double threshold, maps::Series& share, maps::Series& p10, maps::Series& p50,
                     maps::Series& p90) {
  const std::size_t cells = static_cast<std::size_t>(ds0.nmx) * static_cast<std::size_t>(ds0.nmy);
  for (maps::Series* s : {&share, &p10, &p50, &p90}) {
    s->cols = ds0.nmx;
    s->rows = ds0.nmy;
    s->real = false;
    s->blocks.resize(1);
    s->blocks[0].v.assign(cells, 0.0);
  }
  std::vector<double> v;
  for (std::size_t c = 0; c < cells; ++c) {
    v.clear();
    std::size_t above = 0;
    // Failed members add nothing, so the share and the percentiles are taken over the members that
    // have a value for this cell.
    for (const MemberResult& r : results)
      if (r.ok && c < r.final_map.size()) {
        v.push_back(r.final_map[c]);
        if (static_cast<double>(r.final_map[c]) > threshold) ++above;
      }
    std::sort(v.begin(), v.end());
    // With 3 of 4 complete members above the threshold the share is 0.75; a cell without values
    // gets 0 here, while its percentiles become NaN.
    share.blocks[0].v[c] =
        v.empty() ? 0.0 : static_cast<double>(above) / static_cast<double>(v.size());
    p10.blocks[0].v[c] = percentile(v, 10);
    p50.blocks[0].v[c] = percentile(v, 50);
    p90.blocks[0].v[c] = percentile(v, 90);
  }
}

// The P10-P50-P90 band of the concentration at each observation well, at the
// sample times of the first complete member.
std::vector<WellBand> well_bands(const maps::Dataset& ds0, const std::vector<MemberResult>& results,
                                 std::size_t nobs) {
  std::vector<WellBand> bands(nobs);
  // One member's sample times serve for all; the others are interpolated to them by at_time, so
  // runs with different time steps can be compared. A series that ends earlier takes part with its
  // last value.
  const MemberResult* ref = nullptr;
  for (const MemberResult& r : results)
    if (r.ok) {
      ref = &r;
      break;
    }
  if (!ref) return {};
  std::vector<double> v;
  for (std::size_t k = 0; k < nobs; ++k) {
    WellBand& b = bands[k];
    b.ix = ds0.obs[k].ix;
    b.iy = ds0.obs[k].iy;
    for (const Sample& t : ref->wells[k]) {
      v.clear();
      for (const MemberResult& r : results)
        if (r.ok) {
          const double x = at_time(r.wells[k], t.years);
          // A member with no samples for this well gives NaN, which would upset the sort, so it is
          // left out.
          if (std::isfinite(x)) v.push_back(x);
        }
      std::sort(v.begin(), v.end());
      b.years.push_back(t.years);
      b.p10.push_back(percentile(v, 10));
      b.p50.push_back(percentile(v, 50));
      b.p90.push_back(percentile(v, 90));
    }
  }
  return bands;
}

// One line per well and sample time, wells counted from 1. A well without samples adds no line.
std::string well_band_csv(const std::vector<WellBand>& bands) {
  std::string band = "well,column,row,time_years,p10_mg_l,p50_mg_l,p90_mg_l\n";
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const WellBand& b = bands[k];
    for (std::size_t i = 0; i < b.years.size(); ++i)
      band += std::to_string(k + 1) + "," + std::to_string(b.ix) + "," + std::to_string(b.iy) +
              "," + num(b.years[i]) + "," + num(b.p10[i]) + "," + num(b.p50[i]) + "," +
              num(b.p90[i]) + "\n";
  }
  return band;
}

// Each varied value against each value of the summary, over the complete members.
Sensitivity member_sensitivity(const Ensemble& e, const std::vector<MemberResult>& results,
                               const std::vector<std::string>& header) {
  // Skips the name, the overrides, the status and the message, so output j of the heading is
  // fields[j] of a member.
  const std::size_t first = 1 + e.columns.size() + OUTCOME;
  const std::vector<std::string> outputs(header.begin() + static_cast<std::ptrdiff_t>(first),
                                         header.end());
  std::vector<std::vector<double>> x(e.columns.size(), std::vector<double>(results.size(), NaN));
  std::vector<std::vector<double>> y(outputs.size(), std::vector<double>(results.size(), NaN));
  for (std::size_t m = 0; m < results.size(); ++m) {
    // A failed member keeps NaN on both sides, and sensitivity then drops it from each pair.
    if (!results[m].ok) continue;
    for (std::size_t k = 0; k < e.columns.size(); ++k)
      plain_number(e.members.rows[m].values[k], x[k][m]);
    // The values are read back from their printed form, which num makes exact; an empty field,
    // such as the peak of a well never reached, becomes NaN.
    for (std::size_t j = 0; j < outputs.size(); ++j) y[j][m] = value_of(results[m].fields[j]);
  }
  std::vector<std::string> inputs;
  for (const Column& c : e.columns) inputs.push_back(c.name);
  return sensitivity(inputs, x, outputs, y);
}

// The maps of the ensemble in the forms of the single-run exports, into `tmp`.
// The final share and P50 maps go on the page too.
void write_ensemble_maps(const fs::path& tmp, const maps::Dataset& ds0,
                         const std::vector<MemberResult>& results, double threshold,
                         PageContent& shown) {
  maps::Series share, p10, p50, p90;
  cell_statistics(ds0, results, threshold, share, p10, p50, p90);
  // The four maps carry one time, that of the first complete member's final map.
  double time = 0;
  for (const MemberResult& r : results)
    if (r.ok) {
      time = r.time;
      break;
    }
  shown.share = share.blocks[0].v;
  shown.p50 = p50.blocks[0].v;
  shown.time = time;
  maps::Page page;
  page.t = time;
  page.exact = time;
  const std::pair<const char*, maps::Series*> series[] = {{EXCEEDANCE, &share},
                                                          {CONTAMINANT_P10, &p10},
                                                          {CONTAMINANT_P50, &p50},
                                                          {CONTAMINANT_P90, &p90}};
  for (const auto& [key, s] : series) {
    maps::MapSeries ms;
    ms.key = key;
    ms.quantity = key;
    // The share is a fraction of the members, the three percentile maps are concentrations;
    // comparing the pointer tells them apart.
    ms.unit = s == &share ? "share" : "mg/l";
    ms.s = s;
    ms.subgrid = true;
    ms.pages = {page};
    ms.names = {key};
    // The map's first cell in the grid, counted from 0, where ix1 and iy1 count from 1.
    ms.row0 = ds0.iy1 - 1;
    ms.col0 = ds0.ix1 - 1;
    // The forms of the single-run exports: a gzip CSV table with a line per
    // map row, a VTK image and its collection.
    const std::string k = key;
    write_file(tmp / (k + ".csv.gz"),
               maps::gzip(maps::series_csv_header(ms) + maps::series_csv_block(ds0, ms, 0)));
    write_file(tmp / (k + ".vti"), maps::block_vti(ds0, ms, 0));
    write_file(tmp / (k + ".pvd"), maps::series_pvd(ms));
  }
}

}  // namespace

// The order of the steps matters: the members are read first, the table is written before the
// maps, and the page comes last because it shows the bands, the maps and the sensitivities made on
// the way.
Gathered gather(const Ensemble& e, unsigned jobs) {
  const maps::Dataset ds0 = maps::read_dataset(e.plan.dataset.string());
  const std::size_t nobs = ds0.obs.size();
  const double threshold = e.plan.threshold;

  std::vector<std::vector<std::string>> table = {summary_header(e, nobs)};
  // The number of values a complete member has: eight, two per well and the area, so 15 for 3
  // wells.
  const std::size_t nfields = table[0].size() - (1 + e.columns.size() + OUTCOME);
  Gathered g;
  const std::vector<MemberResult> results = read_members(e, nobs, threshold, jobs);
  for (std::size_t i = 0; i < e.names.size(); ++i) {
    const MemberResult& r = results[i];
    const Outcome& o = r.outcome;
    (r.ok ? g.complete : g.failed) += 1;
    std::vector<std::string> row = {e.names[i]};
    row.insert(row.end(), e.members.rows[i].values.begin(), e.members.rows[i].values.end());
    row.push_back(std::to_string(o.status));
    row.push_back(o.message);
    // A failed member gets empty fields, which keeps its row as long as the heading.
    for (std::size_t k = 0; k < nfields; ++k) row.push_back(r.ok ? r.fields[k] : std::string());
    table.push_back(std::move(row));
  }
  replace_file(e.plan.output / SUMMARY, csv_of(table));

  PageContent page;
  page.ds = &ds0;
  page.plan = e.plan.file.string();
  page.members = e.names.size();
  page.complete = g.complete;
  page.failed = g.failed;
  page.threshold = threshold;
  // The bands are made even when no maps are asked for, since the page shows them too.
  if (g.complete > 0) page.bands = well_bands(ds0, results, nobs);

  if (e.plan.maps && g.complete > 0) {
    // The maps are made in a folder of a name nobody uses and replace the
    // earlier ones whole; the output folder's manifest records maps/.
    const fs::path maps_dir = e.plan.output / MAPS;
    // create_directory returns false when the name is already there, so the loop ends only with a
    // folder this call has made.
    fs::path tmp = scratch_name(maps_dir);
    while (!fs::create_directory(tmp)) tmp = scratch_name(maps_dir);
    write_ensemble_maps(tmp, ds0, results, threshold, page);
    if (nobs > 0) write_file(tmp / WELLS_BAND, well_band_csv(page.bands));
    write_file(tmp / ENSEMBLE_COUNTS, "item,value\n" + std::string(THRESHOLD_KEY) + "," +
                                          num(threshold) + "\nmembers," +
                                          std::to_string(g.complete) + "\n");
    std::error_code ec;
    // The earlier maps go only after the new folder is filled, so a failure while writing leaves
    // them in place. The removal's own error is ignored because a folder that still holds files
    // makes the rename throw.
    fs::remove_all(maps_dir, ec);
    fs::rename(tmp, maps_dir);
  }

  // Needs the heading in table[0], so it must run before the table is moved into the page.
  const Sensitivity sens = member_sensitivity(e, results, table[0]);
  replace_file(e.plan.output / SENSITIVITY, sensitivity_csv(sens));
  // The page holds pointers to sens and ds0, both local to this function; it must be rendered
  // before they go out of scope.
  page.sensitivity = &sens;
  page.table = std::move(table);
  replace_file(e.plan.output / PAGE, ensemble_page(page));
  return g;
}

}  // namespace tmx::ensemble
