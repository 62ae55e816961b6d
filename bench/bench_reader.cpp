// Free-format reader throughput on map rows: values per second from an in-memory
// data set, with plain values, r*v runs and REAL rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/freeformat.hpp"

namespace {

// One pass reads 600 records of 400 values, 240,000 in all. Each text builder must supply exactly
// COLS values per record, or the records drift out of step with the rows.
constexpr std::size_t ROWS = 600;
constexpr std::size_t COLS = 400;

// Values like a transmissivity map: mixed magnitudes, exponents, a few ints.
std::string plain_rows() {
  std::string s;
  // A fixed seed and 32-bit wrap-around give the same text on each call, so timings compare
  // between runs.
  uint32_t state = 12345;
  char buf[40];
  for (std::size_t r = 0; r < ROWS; ++r) {
    for (std::size_t c = 0; c < COLS; ++c) {
      state = state * 1664525u + 1013904223u;
      // The low bits of such a generator repeat quickly: the lowest two cycle every four steps, so
      // without the shift v % 4 would take the four forms in a fixed rotation.
      const unsigned v = state >> 8;
      switch (v % 4) {
        case 0:
          std::snprintf(buf, sizeof buf, "%u.%03u ", v % 1000, v % 997);
          break;
        case 1:
          std::snprintf(buf, sizeof buf, "%u.%uE-%u ", v % 10, v % 9973, v % 9);
          break;
        case 2:
          std::snprintf(buf, sizeof buf, "0.%06u ", v % 1000000);
          break;
        default:
          std::snprintf(buf, sizeof buf, "%u ", v % 500);
          break;
      }
      s += buf;
      // COLS is a multiple of ten, so a row ends with its line and one record spans 40 lines.
      if (c % 10 == 9) s += '\n';  // ten values a line, as map rows are usually written
    }
  }
  return s;
}

// Rows mostly of repeats ("100*0. 50*1.0D-4 ..."), as inactive areas are written.
std::string repeat_rows() {
  std::string s;
  for (std::size_t r = 0; r < ROWS; ++r) {
    // The counts make up one record over two lines: 100 + 50 + 50 single values, then 200 more, is
    // 400.
    s += "100*0. 50*1.0D-4 ";
    for (int k = 0; k < 50; ++k) s += "2.5,";
    s += "\n200*3.25E-03\n";
  }
  return s;
}

template <class T>
void read_all(benchmark::State& state, const std::string& text) {
  std::vector<T> row(COLS);
  std::vector<tmx::Target> targets(COLS);
  // The targets point into row, which must not be resized after this; every record overwrites the
  // same 400 values.
  for (std::size_t k = 0; k < COLS; ++k) targets[k] = &row[k];
  const auto describe = [](std::size_t k) { return "V(" + std::to_string(k + 1) + ") in the map"; };
  for (auto _ : state) {
    // The pass before has used up its stream, so each starts a new one; copying the text into it
    // is part of the time measured.
    std::istringstream in(text);
    tmx::FreeFormatReader rd(in, "bench.dat");
    for (std::size_t r = 0; r < ROWS; ++r) rd.record(targets, describe);
    benchmark::DoNotOptimize(row.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ROWS * COLS));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

// The text is built as an argument, before the timed loop starts. The double and float cases read
// identical text, so they differ only in the target type.
void BM_DoubleRows(benchmark::State& state) { read_all<double>(state, plain_rows()); }
void BM_RealRows(benchmark::State& state) { read_all<float>(state, plain_rows()); }
void BM_RepeatRows(benchmark::State& state) { read_all<double>(state, repeat_rows()); }

void BM_IntegerRows(benchmark::State& state) {
  std::string text;
  for (std::size_t r = 0; r < ROWS; ++r) {
    // Values run from 0 to 12, and a whole row of 400 stands on one line.
    for (std::size_t c = 0; c < COLS; ++c) text += std::to_string((r * 7 + c) % 13) + ' ';
    text += '\n';
  }
  read_all<int32_t>(state, text);
}

// The items overload with names, as the control and parameter records use it.
void BM_NamedRecord(benchmark::State& state) {
  std::string text;
  // Twelve values a line, in the order of the twelve targets below; 86400 and 100 are written as
  // integers but land in doubles.
  for (int k = 0; k < 1000; ++k) text += "1. 0.01 0.3 10. 0.0001 1.2 86400 100 100 0.3 0.5 0.5\n";
  double PINT, TOL, S, TIMX, TINIT, XDEL, YDEL;
  float POROS, BETA, DLTRAT, CELDIS, ANFCTR;
  for (auto _ : state) {
    std::istringstream in(text);
    tmx::FreeFormatReader rd(in, "bench.dat");
    for (int k = 0; k < 1000; ++k)
      rd.record("the parameter record", {{&PINT, "PINT"},
                                         {&TOL, "TOL"},
                                         {&POROS, "POROS"},
                                         {&BETA, "BETA"},
                                         {&S, "S"},
                                         {&TIMX, "TIMX"},
                                         {&TINIT, "TINIT"},
                                         {&XDEL, "XDEL"},
                                         {&YDEL, "YDEL"},
                                         {&DLTRAT, "DLTRAT"},
                                         {&CELDIS, "CELDIS"},
                                         {&ANFCTR, "ANFCTR"}});
    // Using all twelve variables keeps their stores from being optimised away.
    benchmark::DoNotOptimize(PINT + TOL + S + TIMX + TINIT + XDEL + YDEL);
    benchmark::DoNotOptimize(POROS + BETA + DLTRAT + CELDIS + ANFCTR);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 12000);
}

// Times are per pass, and a pass of the named records holds 12,000 values against 240,000 here, so
// compare the two by items per second.
BENCHMARK(BM_DoubleRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamedRecord)->Unit(benchmark::kMillisecond);

}  // namespace
