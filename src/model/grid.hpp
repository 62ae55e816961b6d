#pragma once
// Cell arrays indexed 1-based as the grid is numbered, (IX, IY), with an extra
// ring of cells outside the grid on every side. The ring is never written and
// holds zeros, so a neighbour outside the grid reads as an inactive cell with
// zero permeability and no read leaves the storage.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tmx {

template <class T>
class Grid {
 public:
  Grid() = default;
  Grid(int nx, int ny, int planes = 1) { resize(nx, ny, planes); }

  // Sizes the grid and sets every entry (ring included) to zero.
  void resize(int nx, int ny, int planes = 1) {
    nx_ = nx < 0 ? 0 : nx;
    ny_ = ny < 0 ? 0 : ny;
    nk_ = planes < 1 ? 1 : planes;
    stride_ = static_cast<std::size_t>(nx_) + 2;
    plane_ = stride_ * (static_cast<std::size_t>(ny_) + 2);
    data_.assign(plane_ * static_cast<std::size_t>(nk_), T{});
  }
  void zero() { data_.assign(data_.size(), T{}); }

  // IX = 0..NX+1, IY = 0..NY+1 (0 and N+1 are the ring), K = 1..planes.
  T& operator()(int ix, int iy, int k = 1) { return data_[index(ix, iy, k)]; }
  const T& operator()(int ix, int iy, int k = 1) const { return data_[index(ix, iy, k)]; }

  int nx() const { return nx_; }
  int ny() const { return ny_; }
  int planes() const { return nk_; }

  // Values IX = 1..count of row IY in plane K, for reports and records.
  std::vector<T> row(int iy, int count = -1, int k = 1) const {
    if (count < 0) count = nx_;
    std::vector<T> r;
    r.reserve(static_cast<std::size_t>(count));
    for (int ix = 1; ix <= count; ++ix) r.push_back((*this)(ix, iy, k));
    return r;
  }

  // Contiguous storage of row IY from the ring cell IX = 0: hot loops walk it.
  T* row_data(int iy, int k = 1) { return &data_[index(0, iy, k)]; }
  const T* row_data(int iy, int k = 1) const { return &data_[index(0, iy, k)]; }
  std::size_t stride() const { return stride_; }

 private:
  std::size_t index(int ix, int iy, int k) const {
    assert(ix >= 0 && ix <= nx_ + 1 && iy >= 0 && iy <= ny_ + 1 && k >= 1 && k <= nk_);
    return static_cast<std::size_t>(k - 1) * plane_ + static_cast<std::size_t>(iy) * stride_ +
           static_cast<std::size_t>(ix);
  }
  int nx_ = 0, ny_ = 0, nk_ = 1;
  std::size_t stride_ = 2, plane_ = 4;
  std::vector<T> data_ = std::vector<T>(4);
};

}  // namespace tmx
