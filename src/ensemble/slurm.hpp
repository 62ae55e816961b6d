#pragma once
// A Slurm job array for an ensemble: one array task per block of members,
// each running its block in the same way as one machine does, and a gather
// step submitted as a job that depends on the array.
#include <cstddef>
#include <filesystem>
#include <string>

#include "ensemble/ensemble.hpp"

namespace tmx::ensemble {

struct SlurmScripts {
  std::filesystem::path folder;  // OUTPUT/slurm
  std::size_t tasks = 0;
};

// Writes members.sbatch, gather.sbatch and submit.sh into OUTPUT/slurm.
// `exe` and `plan` are absolute paths, `block` members per task, `cpus` worker
// threads per task.
SlurmScripts write_slurm(const Ensemble& e, const std::filesystem::path& exe,
                         const std::filesystem::path& plan, std::size_t block, unsigned cpus);

// A word for the shell: in single quotes, each quote written '\''.
std::string shell_quote(const std::string& s);

}  // namespace tmx::ensemble
