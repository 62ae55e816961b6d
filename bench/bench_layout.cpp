// Report lines per second for the layouts that dominate a report: a map row of
// DOUBLE values in 1P E form, a head row in F form and a mass-balance line.
#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

#include "report/channel.hpp"
#include "report/layout.hpp"

namespace {

std::vector<double> row_of(int n, double base) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(base * (1.0 + 0.137 * i) * (i % 2 ? -1 : 1));
  return v;
}

// Lines rendered through render_layout (each call returns its lines).
void BM_MapRow1PE(benchmark::State& st) {
  const tmx::Values v(row_of(20, 3.25e-4));
  std::size_t lines = 0;
  for (auto _ : st) {
    tmx::Rendered r = tmx::render_layout("' ',1P,10E10.2", v.span());
    lines += r.lines.size();
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(static_cast<int64_t>(lines));
  st.counters["values"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * 20, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapRow1PE);

void BM_HeadRowF(benchmark::State& st) {
  const tmx::Values v(row_of(10, 101.123456789));
  std::size_t lines = 0;
  for (auto _ : st) {
    tmx::Rendered r = tmx::render_layout("'0',10F12.7", v.span());
    lines += r.lines.size();
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(static_cast<int64_t>(lines));
}
BENCHMARK(BM_HeadRowF);

void BM_MassBalanceLine(benchmark::State& st) {
  const float rech = -1.2345678e-3f;
  std::size_t lines = 0;
  for (auto _ : st) {
    tmx::Rendered r =
        tmx::render_layout("4X,'RECHARGE AND INJECTION     = ',E12.5", tmx::Values(rech).span());
    lines += r.lines.size();
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(static_cast<int64_t>(lines));
}
BENCHMARK(BM_MassBalanceLine);

// The same through a report channel into memory, as the report file sees it.
void BM_ChannelMapRow(benchmark::State& st) {
  const std::vector<double> row = row_of(20, 3.25e-4);
  std::ostringstream os;
  tmx::OutFile f(os, "bench");
  for (auto _ : st) {
    f.line("' ',1P,10E10.2", row);
    if (os.tellp() > (1 << 20)) os.str({});
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * 2);  // two lines per row
}
BENCHMARK(BM_ChannelMapRow);

void BM_ChannelMassBalance(benchmark::State& st) {
  std::ostringstream os;
  tmx::OutFile f(os, "bench");
  const float rech = -1.2345678e-3f;
  for (auto _ : st) {
    f.line("4X,'RECHARGE AND INJECTION     = ',E12.5", rech);
    if (os.tellp() > (1 << 20)) os.str({});
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}
BENCHMARK(BM_ChannelMassBalance);

// A head-file record: one row of 20 DOUBLE heads, free format.
void BM_FreeRecordRow(benchmark::State& st) {
  const tmx::Values v(row_of(20, 101.123456789));
  std::size_t lines = 0;
  for (auto _ : st) {
    auto r = tmx::free_record(v.span());
    lines += r.size();
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(static_cast<int64_t>(lines));
}
BENCHMARK(BM_FreeRecordRow);

}  // namespace
