/*
 * Writes the shell scripts that run an ensemble as Slurm jobs. write_slurm splits the members into
 * blocks, writes one script for the array tasks and one for the gather step, and a third that
 * submits both in order. Each command takes its paths through shell_quote, so spaces and quotes in
 * them survive the shell.
 */
#include "ensemble/slurm.hpp"

#include "ensemble/output.hpp"
#include "model/errors.hpp"

namespace tmx::ensemble {

namespace fs = std::filesystem;

namespace {

void write_script(const fs::path& p, const std::string& text) {
  write_file(p, text);
  // Execute permission is added to what the file has; without `add` the call would replace the
  // read and write permissions.
  fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
}

}  // namespace

std::string shell_quote(const std::string& s) {
  std::string o = "'";
  // The quoted word is closed, an escaped quote is put in and the word is opened again: it's
  // becomes 'it'\''s'.
  for (char c : s) o += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return o + "'";
}

SlurmScripts write_slurm(const Ensemble& e, const fs::path& exe, const fs::path& plan,
                         std::size_t block, unsigned cpus) {
  SlurmScripts s;
  s.folder = e.plan.output / "slurm";
  fs::create_directories(s.folder);
  const std::size_t n = e.names.size();
  // Rounded up so a last, partly filled block gets its task: 10 members in blocks of 4 give 3
  // tasks, numbered 0 to 2. Both block and the number of members must be above 0, since the
  // array's last index is tasks - 1.
  s.tasks = (n + block - 1) / block;
  std::string extra;
  // Slurm stops reading #SBATCH lines at the first command, so these are placed before `exec`, in
  // both job scripts.
  for (const std::string& o : e.plan.slurm_options) extra += "#SBATCH " + o + "\n";

  // Paths go into the scripts' commands only, quoted; the #SBATCH lines carry
  // no path, and the logs land in the folder the jobs are submitted from.
  write_script(s.folder / "members.sbatch",
               "#!/bin/sh\n"
               "# The members of the ensemble, one array task per block of " +
                   std::to_string(block) +
                   " members.\n"
                   "#SBATCH --job-name=terramix-members\n"
                   "#SBATCH --array=0-" +
                   std::to_string(s.tasks - 1) +
                   "\n"
                   "#SBATCH --ntasks=1\n"
                   "#SBATCH --cpus-per-task=" +
                   std::to_string(cpus) +
                   "\n"
                   "#SBATCH --output=members_%A_%a.log\n" +
                   extra + "exec " + shell_quote(exe.string()) +
                   " --task \"$SLURM_ARRAY_TASK_ID\" --block " + std::to_string(block) + " -j " +
                   std::to_string(cpus) + " " + shell_quote(plan.string()) + "\n");
  write_script(s.folder / "gather.sbatch",
               "#!/bin/sh\n"
               "# The summaries, once every array task has ended.\n"
               "#SBATCH --job-name=terramix-gather\n"
               "#SBATCH --ntasks=1\n"
               "#SBATCH --cpus-per-task=1\n"
               "#SBATCH --output=gather_%j.log\n" +
                   extra + "exec " + shell_quote(exe.string()) + " --gather " +
                   shell_quote(plan.string()) + "\n");
  // The script changes to its own folder first, so sbatch finds the two job files from wherever it
  // is started. With --parsable sbatch prints the job number, possibly followed by a semicolon and
  // the cluster's name, which the %%;* expansion cuts off before the number is used as a
  // dependency.
  write_script(s.folder / "submit.sh",
               "#!/bin/sh\n"
               "# Submits the members' job array, then the gather step to run after it,\n"
               "# whatever became of the members (a failed member is reported in the summary).\n"
               "set -e\n"
               "cd \"$(dirname \"$0\")\"\n"
               "members=$(sbatch --parsable members.sbatch)\n"
               "members=${members%%;*}\n"
               "gather=$(sbatch --parsable --dependency=afterany:\"$members\" gather.sbatch)\n"
               "gather=${gather%%;*}\n"
               "echo \"members: job $members, gather: job $gather\"\n");
  return s;
}

}  // namespace tmx::ensemble
