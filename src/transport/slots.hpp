#pragma once
// How the loops over particle slots (the move's sweep, the update's carrying
// of a cell's change) and over subgrid cells (the update's cell steps, the
// reaction) are shared among the run's threads.
#include <cstddef>
#include <cstdint>

#include "run/workers.hpp"

namespace tmx {

// Each thread writes its own lists; a cache line of its own keeps the
// threads from contending for the lines that hold the lists' ends.
inline constexpr std::size_t LINE = 64;

// Particles handed to one thread at least, and the number that repays the
// hand-over.
inline constexpr int64_t SLOTS_PER_PIECE = 128;
inline constexpr int64_t SLOTS_WORTH_A_THREAD = 15000;
// Pieces per thread: they are claimed from a shared counter, so that a slow
// core takes fewer.
inline constexpr int PIECES_PER_THREAD = 8;

// The threads a loop over np slots takes.
inline int slot_threads(const Workers& team, int64_t np) {
  return team.pieces_for(np, SLOTS_PER_PIECE, SLOTS_WORTH_A_THREAD);
}

// The pieces of np slots for that many threads: one for a single thread.
inline int slot_pieces(int64_t np, int threads) {
  const int64_t most = np / SLOTS_PER_PIECE;
  if (threads <= 1 || most < 1) return 1;
  return most < threads * PIECES_PER_THREAD ? static_cast<int>(most) : threads * PIECES_PER_THREAD;
}

// The cell loops go by bands of subgrid rows: a band is one stretch of every
// grid's storage, so threads share a cache line only at a band's edge (bands
// of columns would share lines in every row). A few bands per thread are
// claimed, so that a thread that starts late takes fewer.
inline constexpr int BANDS_PER_THREAD = 4;

// The threads a loop over the rows x columns subgrid cells takes, when a
// piece of it is worth another thread from `cells` cells.
inline int row_threads(const Workers& team, int rows, int columns, int64_t cells) {
  return team.pieces_for(rows, 1, (cells + columns - 1) / (columns > 0 ? columns : 1));
}

// The bands of `rows` rows for that many threads: one for a single thread.
inline int row_bands(int rows, int threads) {
  if (threads <= 1 || rows < 1) return 1;
  return rows < threads * BANDS_PER_THREAD ? rows : threads * BANDS_PER_THREAD;
}

}  // namespace tmx
