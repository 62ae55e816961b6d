#include "run/cores.hpp"

#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace tmx {

namespace {

// Cores of a quota, rounded up (1.5 cores of time keep two busy half the
// time); 0 when the text sets none.
long quota_cores(std::string_view t) {
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.remove_suffix(1);
  const auto blank = t.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view q = t.substr(0, blank), p = t.substr(blank + 1);
  long quota = 0, period = 0;
  const auto rq = std::from_chars(q.data(), q.data() + q.size(), quota);
  const auto rp = std::from_chars(p.data(), p.data() + p.size(), period);
  if (rq.ec != std::errc() || rq.ptr != q.data() + q.size() || rp.ec != std::errc() ||
      rp.ptr != p.data() + p.size() || quota <= 0 || period <= 0)
    return 0;  // "max", or nothing that reads
  return quota / period + (quota % period != 0);
}

std::string first_line(const std::string& path) {
  std::ifstream f(path);
  std::string s;
  std::getline(f, s);
  return s;
}

}  // namespace

int count_cores(const cpu_set_t& mask, std::string_view cpu_max) {
  int n = CPU_COUNT(&mask);
  if (n < 1) {
    const unsigned hw = std::thread::hardware_concurrency();
    n = hw > 0 ? static_cast<int>(hw) : 1;
  }
  const long q = quota_cores(cpu_max);
  return q > 0 && q < n ? static_cast<int>(q) : n;
}

int available_cores() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) CPU_ZERO(&mask);
  int n = count_cores(mask, "");
  // A cgroup v2 process has one line "0::/PATH" in /proc/self/cgroup; its
  // quota may be set at any level above it as well.
  std::ifstream f("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(f, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty() || path[0] != '/') return n;
  // The v2 hierarchy is mounted alone, or beside the v1 controllers.
  for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
    for (std::string p = path;;) {
      const int q = count_cores(mask, first_line(std::string(root) + p + "/cpu.max"));
      if (q < n) n = q;
      if (p == "/") break;
      const auto slash = p.rfind('/');
      p = slash == 0 ? "/" : p.substr(0, slash);
    }
  return n;
}

}  // namespace tmx
