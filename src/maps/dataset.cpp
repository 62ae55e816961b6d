// The data set through the simulator's own input stages: every period's block
// is read in turn so that wells a later period adds or switches off are known.
// The echo goes to unattached channels, which discard it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "flow/read_sequence.hpp"
#include "input/input.hpp"
#include "maps/run_files.hpp"
#include "model/errors.hpp"
#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "report/channel.hpp"

namespace tmx::maps {

namespace {

std::vector<Well> wells_in_force(const Model& m) {
  std::vector<Well> w;
  for (int iy = 1; iy <= m.NY; ++iy)
    for (int ix = 1; ix <= m.NX; ++ix)
      if (m.WELL(ix, iy) != 0) w.push_back({ix, iy, m.WELL(ix, iy)});
  return w;
}

// A leakance this many times the cell's links to its neighbours holds the
// head within a percent of the source-bed head: the cell acts as a fixed head.
constexpr double FIXED_HEAD_RATIO = 100;

std::vector<uint8_t> marks_in_force(const Model& m) {
  std::vector<uint8_t> mk(static_cast<std::size_t>(m.NX) * static_cast<std::size_t>(m.NY), 0);
  for (int iy = 1; iy <= m.NY; ++iy)
    for (int ix = 1; ix <= m.NX; ++ix) {
      if (m.THCK(ix, iy) == 0) continue;
      uint8_t& c = mk[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(m.NX) +
                      static_cast<std::size_t>(ix - 1)];
      const double leak = m.LEAK(ix, iy);
      if (leak != 0) {
        const double links = (m.TMRX(ix - 1, iy, 1) + m.TMRX(ix, iy, 1)) / m.XDEL +
                             (m.TMRX(ix, iy - 1, 2) + m.TMRX(ix, iy, 2)) / m.YDEL;
        c |= leak >= FIXED_HEAD_RATIO * links ? FIXED_HEAD : LEAKY;
      }
      const bool source = in_subgrid(m, ix, iy) && m.CSRC(sub_ix(m, ix), sub_iy(m, iy)) > 0;
      if (source && (leak != 0 || m.RECH(ix, iy) < 0)) c |= SOURCE;
    }
  return mk;
}

struct Schedule {
  double pints = 0;
  std::vector<double> tim;  // TIM(1..NTIM)
};

Schedule schedule_of(const Model& m) {
  Schedule s;
  s.pints = m.PINTS;
  const int nt = m.NTIM < MAXTIM ? m.NTIM : MAXTIM;
  for (int n = 1; n <= nt; ++n) s.tim.push_back(m.TIM[static_cast<std::size_t>(n)]);
  return s;
}

// The driver's clock: each step is cut to what is left of its period, and a
// period ends after its last step or as soon as its end is reached.
std::vector<std::vector<double>> replay(const std::vector<Schedule>& periods) {
  std::vector<std::vector<double>> out;
  double sumt = 0, tper = 0, pints = 0;
  for (std::size_t k = 0; k < periods.size(); ++k) {
    if (k > 0) tper += pints;
    pints = periods[k].pints;
    std::vector<double> t{sumt};
    for (double tim : periods[k].tim) {
      const double left = pints - (sumt - tper);
      sumt += tim < left ? tim : left;
      t.push_back(sumt);
      if (!(tper + pints > sumt)) break;
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

double Dataset::step_time(int period, int n) const {
  if (period < 1 || period > static_cast<int>(sumt.size()) || n < 0)
    return std::numeric_limits<double>::quiet_NaN();
  const std::vector<double>& t = sumt[static_cast<std::size_t>(period - 1)];
  if (n >= static_cast<int>(t.size())) return std::numeric_limits<double>::quiet_NaN();
  return t[static_cast<std::size_t>(n)];
}

const std::vector<uint8_t>& Dataset::marks_of(int period) const {
  static const std::vector<uint8_t> none;
  if (marks.empty()) return none;
  if (period < 1) period = 1;
  if (period > static_cast<int>(marks.size())) period = static_cast<int>(marks.size());
  return marks[static_cast<std::size_t>(period - 1)];
}

const std::vector<Well>& Dataset::wells_of(int period) const {
  static const std::vector<Well> none;
  if (wells.empty()) return none;
  if (period < 1) period = 1;
  if (period > static_cast<int>(wells.size())) period = static_cast<int>(wells.size());
  return wells[static_cast<std::size_t>(period - 1)];
}

int Dataset::well_number(int ix, int iy) const {
  std::vector<std::pair<int, int>> seen;
  for (const std::vector<Well>& period : wells)
    for (const Well& w : period) {
      const std::pair<int, int> c{w.ix, w.iy};
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
      if (c == std::pair<int, int>{ix, iy})
        return static_cast<int>(std::find(seen.begin(), seen.end(), c) - seen.begin()) + 1;
    }
  return 0;
}

Dataset read_dataset(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw FileError(path + ": is a folder, not the data set");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path + ": cannot open the data set for reading");
  Model m;
  FreeFormatReader reader(in, path);
  OutFile discard;
  // Where the water table was read, so that a value no map can show is named
  // by its line: a row's items, or the control record of a constant map.
  std::vector<std::array<int, 3>> wt_sites;  // ix, iy (0, 0: the whole map), line
  reader.observe(
      [&](const std::string& item, const ValueKey& key, const ValueSite& site, const Target&) {
        if (key.record.kind == RecordKind::MAP_CONTROL && key.record.map == "WT") {
          wt_sites.push_back({0, 0, site.line});
        } else if (item.starts_with("WT(") && item.ends_with(" in the water-table map")) {
          int ix = 0, iy = 0;
          if (std::sscanf(item.c_str(), "WT(%d,%d)", &ix, &iy) == 2)
            wt_sites.push_back({ix, iy, site.line});
        }
      });
  const input::Reader r{m, reader, discard, discard};
  // The first period without the printed heads and iteration parameters;
  // the links are the flow solver's own, which the marks compare.
  read_first_period(r);
  reader.observe(nullptr);

  Dataset ds;
  ds.wt_line.resize(m.NX, m.NY);
  for (const auto& [ix, iy, line] : wt_sites)
    if (ix == 0) {
      for (int y = 1; y <= m.NY; ++y)
        for (int x = 1; x <= m.NX; ++x) ds.wt_line(x, y) = line;
    } else if (ix <= m.NX && iy <= m.NY && ix >= 1 && iy >= 1) {
      ds.wt_line(ix, iy) = line;
    }
  ds.file = path;
  ds.title = m.TITLE;
  while (!ds.title.empty() && ds.title.back() == ' ') ds.title.pop_back();
  ds.nx = m.NX;
  ds.ny = m.NY;
  ds.isub = m.ISUB == 1;
  ds.nx_as_read = ds.isub ? -m.NX : m.NX;
  ds.xdel = m.XDEL;
  ds.ydel = m.YDEL;
  ds.ix1 = m.IX1;
  ds.iy1 = m.IY1;
  ds.ix2 = m.IX2;
  ds.iy2 = m.IY2;
  ds.nmx = m.NMX;
  ds.nmy = m.NMY;
  ds.npmp = m.NPMP;
  ds.thck = m.THCK;
  for (int k = 1; k <= m.NUMOBS; ++k)
    ds.obs.push_back(
        {m.IXOBS[static_cast<std::size_t>(k)], m.IYOBS[static_cast<std::size_t>(k)], 0});
  ds.s = m.S;
  ds.h0 = m.H0;
  std::vector<Schedule> periods;
  ds.wells.push_back(wells_in_force(m));
  ds.marks.push_back(marks_in_force(m));
  periods.push_back(schedule_of(m));
  ds.ntim.push_back(m.NTIM);
  read_later_periods(r, [&] {
    ds.wells.push_back(wells_in_force(m));
    ds.marks.push_back(marks_in_force(m));
    periods.push_back(schedule_of(m));
    ds.ntim.push_back(m.NTIM);
  });
  ds.sumt = replay(periods);
  // A later period's wells can bring oxygen in.
  ds.oxygen = m.OXYGEN;
  return ds;
}

}  // namespace tmx::maps
