#pragma once
// The cores this process may use: the processors of its affinity mask, cut
// to a cgroup's CPU quota where one is set (Slurm and containers give both).
// One count for the simulator's own thread choice, the ensemble's workers and
// their members' share, and the maps tool.
#include <sched.h>

#include <string_view>

namespace tmx {

// The count from an affinity mask and the text of a cgroup v2 `cpu.max`
// ("max 100000", or "QUOTA PERIOD" in microseconds): the mask's processors,
// or the quota's cores rounded up when that is fewer; at least 1. A text
// that is empty or does not read sets no quota.
int count_cores(const cpu_set_t& mask, std::string_view cpu_max);

// The count for this process: its own mask, and the tightest `cpu.max` of
// its cgroup and the cgroups above it.
int available_cores();

}  // namespace tmx
