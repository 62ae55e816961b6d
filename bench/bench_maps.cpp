// terramix-maps: one whole pass (read the data set, the result files and the
// report, write every picture and export into maps/) over a synthetic finished
// run of NX by NY cells with a given number of reported steps, each step with
// a head map, a contaminant map and an oxygen map. The figure per cell-map
// (one cell of one map, in all its forms: SVG, VTK and CSV) should stay flat
// as the grid grows.
//
// The run is written once into a scratch folder, outside the timing: a data
// set with two observation wells and a supply well, smooth head and plume
// fields, the report pages that time them and the observation-well tables.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maps/maps.hpp"
#include "report/layout.hpp"

namespace {

namespace fs = std::filesystem;

template <class... A>
void line(std::ostream& o, const char* layout, const A&... a) {
  const tmx::Values v(a...);
  for (const std::string& l : tmx::render_layout(layout, v.span()).lines) o << l << "\r\n";
}

template <class T>
void record(std::ostream& o, const std::vector<T>& row) {
  const tmx::Values v(row);
  for (const std::string& l : tmx::free_record(v.span())) o << l << "\r\n";
}

fs::path make_run(int nx, int ny, int steps) {
  const fs::path dir = fs::temp_directory_path() /
                       ("tmx-bench-maps-" + std::to_string(::getpid()) + "-" + std::to_string(nx) +
                        "x" + std::to_string(ny) + "x" + std::to_string(steps));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const int wx = nx * 3 / 4, wy = ny / 2, sx = nx / 4, sy = ny / 2;
  {
    std::ofstream d(dir / "run.dat", std::ios::binary);
    d << "SYNTHETIC RUN FOR THE MAPS BENCHMARK\n"
      << steps << " 1 " << nx << " " << ny << " " << 251 + 4 * nx * ny
      << " 1 5 2 300 1 4 0 0 0 0 0 0 0\n"
      << "1. 0.01 0.3 10. 0.001 1.05 86400. 100. 100. 0.3 0.5 1.\n"
      << (sx + wx) / 2 << " " << wy << "\n"
      << wx - 1 << " " << wy + 1 << "\n"
      << wx << " " << wy << " 0.1 0. 0.\n"
      << "0 0.01\n0 20.\n0 0.\n0 0.\n0 100.\n0 0.\n0 2.\n";
  }
  std::ofstream rep(dir / "run.rep", std::ios::binary), heads(dir / "HEADS.TMX", std::ios::binary),
      hdrift(dir / "HDRIFT.TMX", std::ios::binary), odrift(dir / "ODRIFT.TMX", std::ios::binary);
  record(hdrift, std::vector<int32_t>{steps, 1, nx, ny, 1, 0});
  std::vector<double> hrow(static_cast<std::size_t>(nx));
  std::vector<float> crow(static_cast<std::size_t>(nx));
  // The steps of the data set's schedule: TINIT 86400 s, TIMX 1.05.
  std::vector<double> sumt{0};
  double t = 0, dt = 86400;
  for (int n = 0; n <= steps; ++n) {
    if (n > 0) {
      t += dt;
      dt *= 1.05;
      sumt.push_back(t);
      // A cone of depression deepening at the supply well over a gentle slope.
      for (int pass = 0; pass < 2; ++pass) {
        line(rep, "'1','HEAD DISTRIBUTION - ROW'");
        line(rep, "1X,'NUMBER OF TIME STEPS = ',I5", int32_t{n});
        line(rep, "8X,'TIME(SECONDS) = ',G12.5", t);
        line(rep, "8X,'TIME(DAYS)    = ',E12.5", static_cast<float>(t / 86400));
        line(rep, "8X,'TIME(YEARS)   = ',E12.5", static_cast<float>(t / 31557600));
      }
      for (int iy = 1; iy <= ny; ++iy) {
        for (int ix = 1; ix <= nx; ++ix) {
          const double r2 = (ix - wx) * (ix - wx) + (iy - wy) * (iy - wy);
          hrow[static_cast<std::size_t>(ix - 1)] =
              105.0 - 10.0 * ix / nx - 3.0 * n / steps * std::exp(-r2 / (0.02 * nx * nx));
        }
        record(heads, hrow);
      }
    }
    // A plume drifting from the source toward the well, eating the oxygen.
    const double cx = sx + (wx - sx) * 0.8 * n / (steps > 0 ? steps : 1);
    std::vector<std::vector<float>> maps(2);
    for (int iy = 1; iy <= ny; ++iy)
      for (int ix = 1; ix <= nx; ++ix) {
        const double r2 =
            (ix - cx) * (ix - cx) / (0.01 * nx * nx) + (iy - sy) * (iy - sy) / (0.004 * ny * ny);
        const float c = static_cast<float>(50.0 * std::exp(-r2));
        maps[0].push_back(c);
        maps[1].push_back(c > 0.6f ? 0.0f : 2.0f - c * 3.0f);
      }
    for (bool o2 : {false, true}) {
      line(rep, o2 ? "'1','CONCENTRATION OF OXYGEN',/" : "'1','CONCENTRATION OF CONTAMINANT',/");
      line(rep, "1X,'NUMBER OF TIME STEPS = ',1I5", int32_t{n});
      line(rep, "8X,'TIME(SECONDS) = ',1G12.5", t);
      line(rep, "' ',2X,'CHEM.TIME(SECONDS) = ',E12.5", static_cast<float>(t));
      line(rep, "3X,'CHEM.TIME(DAYS)    = ',1E12.5", static_cast<float>(t / 86400));
      line(rep, "8X,'TIME(YEARS)   = ',1E12.5", static_cast<float>(t / 31557600));
      line(rep, "' ',2X,'CHEM.TIME(YEARS)   = ',E12.5", static_cast<float>(t / 31557600));
      line(rep, "1X,' NO. MOVES COMPLETED = ',1I5", int32_t{n == 0 ? 0 : 4});
      line(rep, "' '");
      std::ostream& file = o2 ? odrift : hdrift;
      record(file, std::vector<int32_t>{1, n, 0});
      const std::vector<float>& m = maps[o2 ? 1 : 0];
      for (int iy = 1; iy <= ny; ++iy) {
        const auto first = m.begin() + static_cast<std::ptrdiff_t>(iy - 1) * nx;
        crow.assign(first, first + nx);
        record(file, crow);
        // The page's row in whole mg/l, as the report prints it.
        std::vector<int32_t> shown;
        for (float c : crow) shown.push_back(static_cast<int32_t>(c + 0.5f));
        line(rep, "'0',30I5", shown);
      }
    }
  }
  for (bool o2 : {false, true}) {
    rep << "1SYNTHETIC RUN FOR THE MAPS BENCHMARK\r\n";
    line(rep, o2 ? "'0',5X,'TIME VERSUS HEAD AND CONCENTRATION(O2) AT SELECTED OBSERVATION POINTS'"
                 : "'0',5X,'TIME VERSUS HEAD AND CONCENTRATION AT SELECTED OBSERVATION POINTS'");
    const int at[2][2] = {{(sx + wx) / 2, wy}, {wx - 1, wy + 1}};
    for (int32_t k = 1; k <= 2; ++k) {
      line(rep, "'0',20X,'OBS.WELL NO.    X    Y',/,/,24X,I3,9X,I2,3X,I2,/,/", k,
           int32_t{at[k - 1][0]}, int32_t{at[k - 1][1]});
      for (int32_t j = 0; j <= steps && j <= 50; ++j)
        line(rep, "' ',58X,I2,6X,F7.1,8X,F7.1,8X,F7.3", j, 100.0f - 0.05f * static_cast<float>(j),
             static_cast<float>(j) * 0.2f,
             static_cast<float>(sumt[static_cast<std::size_t>(j)] / 31557600));
    }
  }
  return dir;
}

void BM_MapsWholeRun(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1));
  const int steps = static_cast<int>(state.range(2));
  const fs::path dir = make_run(nx, ny, steps);
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  std::ostringstream out, err;
  for (auto _ : state) {
    if (tmx::maps::run_maps({"run.dat", "run.rep"}, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
  }
  // Bytes written, in all and by kind: tables, pictures, ParaView images.
  std::uintmax_t bytes = 0, csv = 0, svg = 0, vtk = 0, tif = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / "maps", ec)) {
    const std::uintmax_t b = e.file_size();
    const std::string name = e.path().filename().string();
    bytes += b;
    if (name.find(".csv") != std::string::npos) csv += b;
    if (name.ends_with(".svg")) svg += b;
    if (name.ends_with(".vti") || name.ends_with(".pvd")) vtk += b;
    if (name.ends_with(".tif")) tif += b;
  }
  fs::current_path(was);
  fs::remove_all(dir);
  // Maps written per pass: the head maps and the initial plus one concentration
  // map a step for each solute (the drawdowns, drawn from the heads, are not counted).
  const double cell_maps = static_cast<double>(nx) * ny * (steps + 2.0 * (steps + 1));
  state.counters["cell_maps"] = cell_maps;
  state.counters["MB_written"] = static_cast<double>(bytes) / 1e6;
  state.counters["MB_csv"] = static_cast<double>(csv) / 1e6;
  state.counters["MB_svg"] = static_cast<double>(svg) / 1e6;
  state.counters["MB_vtk"] = static_cast<double>(vtk) / 1e6;
  state.counters["MB_tif"] = static_cast<double>(tif) / 1e6;
  state.counters["per_cell_map"] = benchmark::Counter(
      cell_maps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The size of the bundled transient example (12 by 10 cells, 6 head maps, 7
// maps of each solute), a 20 by 30 grid, and a 200 by 300 run of 50 steps.
BENCHMARK(BM_MapsWholeRun)
    ->Args({12, 10, 6})
    ->Args({20, 30, 50})
    ->Args({200, 300, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
