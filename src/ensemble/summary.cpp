#include "ensemble/summary.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>
#include <thread>

#include "ensemble/output.hpp"
#include "ensemble/runner.hpp"
#include "maps/draw.hpp"
#include "maps/maps.hpp"
#include "maps/run_files.hpp"
#include "model/errors.hpp"

namespace tmx::ensemble {

namespace fs = std::filesystem;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::string num(double v) {
  if (!std::isfinite(v)) return "";
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

double value_of(const std::string& printed) {
  double v = 0;
  std::string_view t = printed;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : NaN;
}

// The k-th (0-based) value of the balance printed under a label starting so.
double item(const maps::Balance& b, std::string_view label, int k = 0) {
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
    for (std::size_t k = 0; k < wells && k < t.wells.size(); ++k)
      for (const maps::ObsRow& r : t.wells[k].rows)
        if (std::isfinite(r.years) && std::isfinite(r.conc)) w[k].push_back({r.years, r.conc});
  }
  for (auto& s : w) {
    std::stable_sort(s.begin(), s.end(), [](const Sample& a, const Sample& b) { return a.years < b.years; });
    s.erase(std::unique(s.begin(), s.end(), [](const Sample& a, const Sample& b) { return a.years == b.years; }),
            s.end());
  }
  return w;
}

double at_time(const std::vector<Sample>& s, double t) {
  if (s.empty()) return NaN;
  if (t <= s.front().years) return s.front().conc;
  if (t >= s.back().years) return s.back().conc;
  const auto hi = std::lower_bound(s.begin(), s.end(), t, [](const Sample& a, double x) { return a.years < x; });
  const auto lo = hi - 1;
  if (hi->years == t) return hi->conc;
  return lo->conc + (hi->conc - lo->conc) * ((t - lo->years) / (hi->years - lo->years));
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
  f.close();
  if (!f) throw FileError(p.string() + ": cannot write");
}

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
    if (!std::isfinite(r.time)) r.time = rep.conc.back().t;
    r.final_map.assign(last.v.begin(), last.v.end());
    r.wells = well_series(rep, nobs);
    const maps::Balance& c = rep.conc_balance;
    const maps::Balance& ox = rep.oxy_balance;
    r.fields = {num(item(c, "PRESENT MASS DISSOLVED")), num(item(c, "MASS LOST W. BIODEG.")),
                num(item(c, "MASS PUMPED OUT")),        num(item(ox, "MASS LOST W. BIODEG.")),
                num(item(c, "ERROR")),                  num(item(c, "ERROR", 1)),
                num(item(ox, "ERROR")),                 num(item(ox, "ERROR", 1))};
    for (const auto& s : r.wells) {
      double peak = NaN, when = NaN;
      for (const Sample& x : s)
        if (!(x.conc <= peak)) peak = x.conc, when = x.years;
      r.fields.push_back(num(peak));
      r.fields.push_back(num(when));
    }
    std::size_t above = 0;
    for (int iy = 1; iy <= conc.rows; ++iy)
      for (int ix = 1; ix <= conc.cols; ++ix)
        if (ds.active(ix + ds.ix1 - 1, iy + ds.iy1 - 1) &&
            last.v[static_cast<std::size_t>((iy - 1) * conc.cols + ix - 1)] > threshold)
          ++above;
    r.fields.push_back(num(static_cast<double>(above) * ds.xdel * ds.ydel));
    r.ok = true;
  } catch (const std::exception& err) {
    // Whatever the run's status said, the member counts as failed.
    r.ok = false;
    o.status = EXIT_FILE;
    o.message = std::string("results unreadable: ") + err.what();
  }
}

}  // namespace

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return NaN;
  const double h = (static_cast<double>(sorted.size()) - 1) * p / 100;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  if (lo + 1 >= sorted.size()) return sorted.back();
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[lo + 1] - sorted[lo]);
}

namespace {

// The summary's heading: the member, its overrides, its outcome, the masses
// and errors of its balances, each well's peak, and the area above the threshold.
std::string summary_header(const Ensemble& e, std::size_t nobs) {
  std::string csv = "member";
  for (const Column& c : e.columns) csv += "," + csv_field(c.name);
  csv += ",status,message,mass_dissolved,mass_degraded,mass_pumped_out,oxygen_consumed,error_pct,error2_pct,"
         "oxygen_error_pct,oxygen_error2_pct";
  for (std::size_t k = 1; k <= nobs; ++k)
    csv += ",obs" + std::to_string(k) + "_peak_mg_l,obs" + std::to_string(k) + "_peak_years";
  csv += ",area_above_sq_ft\n";
  return csv;
}

// Every member's results, read from their folders on `jobs` threads.
std::vector<MemberResult> read_members(const Ensemble& e, std::size_t nobs, double threshold,
                                       unsigned jobs) {
  std::vector<MemberResult> results(e.names.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < results.size();)
      read_member(e.folder(i), nobs, threshold, results[i]);
  };
  std::vector<std::jthread> readers;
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
    for (const MemberResult& r : results)
      if (r.ok && c < r.final_map.size()) {
        v.push_back(r.final_map[c]);
        if (static_cast<double>(r.final_map[c]) > threshold) ++above;
      }
    std::sort(v.begin(), v.end());
    share.blocks[0].v[c] = v.empty() ? 0.0 : static_cast<double>(above) / static_cast<double>(v.size());
    p10.blocks[0].v[c] = percentile(v, 10);
    p50.blocks[0].v[c] = percentile(v, 50);
    p90.blocks[0].v[c] = percentile(v, 90);
  }
}

// The P10-P50-P90 band of the concentration at each observation well, at the
// sample times of the first complete member.
std::string well_band(const maps::Dataset& ds0, const std::vector<MemberResult>& results,
                      std::size_t nobs) {
  std::string band = "well,column,row,time_years,p10_mg_l,p50_mg_l,p90_mg_l\n";
  const MemberResult* ref = nullptr;
  for (const MemberResult& r : results)
    if (r.ok) {
      ref = &r;
      break;
    }
  std::vector<double> v;
  for (std::size_t k = 0; k < nobs; ++k)
    for (const Sample& t : ref->wells[k]) {
      v.clear();
      for (const MemberResult& r : results)
        if (r.ok) {
          const double x = at_time(r.wells[k], t.years);
          if (std::isfinite(x)) v.push_back(x);
        }
      std::sort(v.begin(), v.end());
      band += std::to_string(k + 1) + "," + std::to_string(ds0.obs[k].ix) + "," + std::to_string(ds0.obs[k].iy) +
              "," + num(t.years) + "," + num(percentile(v, 10)) + "," + num(percentile(v, 50)) + "," +
              num(percentile(v, 90)) + "\n";
    }
  return band;
}

// The maps of the ensemble in the forms of the single-run exports, into `tmp`.
void write_ensemble_maps(const fs::path& tmp, const maps::Dataset& ds0,
                         const std::vector<MemberResult>& results, double threshold) {
  maps::Series share, p10, p50, p90;
  cell_statistics(ds0, results, threshold, share, p10, p50, p90);
  double time = 0;
  for (const MemberResult& r : results)
    if (r.ok) {
      time = r.time;
      break;
    }
  maps::Page page;
  page.t = time;
  page.exact = time;
  const std::pair<const char*, maps::Series*> series[] = {
      {"exceedance", &share}, {"contaminant_p10", &p10}, {"contaminant_p50", &p50}, {"contaminant_p90", &p90}};
  for (const auto& [key, s] : series) {
    maps::MapSeries ms;
    ms.key = key;
    ms.quantity = key;
    ms.unit = s == &share ? "share" : "mg/l";
    ms.s = s;
    ms.subgrid = true;
    ms.pages = {page};
    ms.names = {key};
    ms.row0 = ds0.iy1 - 1;
    ms.col0 = ds0.ix1 - 1;
    // The forms of the single-run exports: a gzip CSV table with a line per
    // map row, a VTK image and its collection.
    const std::string k = key;
    write_file(tmp / (k + ".csv.gz"), maps::gzip(maps::series_csv_header(ms) + maps::series_csv_block(ds0, ms, 0)));
    write_file(tmp / (k + ".vti"), maps::block_vti(ds0, ms, 0));
    write_file(tmp / (k + ".pvd"), maps::series_pvd(ms));
  }
}

}  // namespace

Gathered gather(const Ensemble& e, unsigned jobs) {
  const maps::Dataset ds0 = maps::read_dataset(e.plan.dataset.string());
  const std::size_t nobs = ds0.obs.size();
  const double threshold = e.plan.threshold;

  std::string csv = summary_header(e, nobs);
  Gathered g;
  const std::vector<MemberResult> results = read_members(e, nobs, threshold, jobs);
  for (std::size_t i = 0; i < e.names.size(); ++i) {
    const MemberResult& r = results[i];
    const Outcome& o = r.outcome;
    (r.ok ? g.complete : g.failed) += 1;
    csv += e.names[i];
    for (const std::string& v : e.members.rows[i].values) csv += "," + v;
    csv += "," + std::to_string(o.status) + "," + csv_field(o.message);
    const std::size_t nfields = 8 + 2 * nobs + 1;
    for (std::size_t k = 0; k < nfields; ++k) csv += "," + (r.ok ? r.fields[k] : std::string());
    csv += "\n";
  }
  replace_file(e.plan.output / SUMMARY, csv);

  if (!e.plan.maps || g.complete == 0) return g;

  // The maps are made in a folder of a name nobody uses and replace the
  // earlier ones whole; the output folder's manifest records maps/.
  const fs::path maps_dir = e.plan.output / MAPS;
  fs::path tmp = scratch_name(maps_dir);
  while (!fs::create_directory(tmp)) tmp = scratch_name(maps_dir);
  write_ensemble_maps(tmp, ds0, results, threshold);
  if (nobs > 0) write_file(tmp / "wells_band.csv", well_band(ds0, results, nobs));
  write_file(tmp / "ensemble.csv", "item,value\nthreshold_mg_l," + num(threshold) + "\nmembers," +
                                       std::to_string(g.complete) + "\n");
  std::error_code ec;
  fs::remove_all(maps_dir, ec);
  fs::rename(tmp, maps_dir);
  return g;
}

}  // namespace tmx::ensemble
