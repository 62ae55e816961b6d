/*
 * Decides whether an ensemble may use a folder and keeps the list of names it may touch there.
 * claim inspects the folder and either refuses it with a FileError or merges the requested names
 * into names_ and writes the manifest, so it has to succeed before those names are written.
 * check_recorded is its read-only counterpart for steps that run side by side. Both rest on
 * read_manifest, which knows an ensemble's folder by an exact first line.
 */
#include "ensemble/output.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

#include "model/errors.hpp"

namespace tmx::ensemble {

namespace fs = std::filesystem;

namespace {

// read_manifest compares this line whole, so after any change to it a folder written with the
// former text reads as one without a manifest.
constexpr const char* MANIFEST_HEAD =
    "# terramix-ensemble: the names it wrote in this folder, one a line; it removes or replaces no "
    "other";

// The link itself is looked at, not what it points to, so a dangling link counts as present.
bool exists_here(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// What an ensemble of an earlier version wrote, before it kept a manifest.
bool ensemble_name(const std::string& n) {
  if (n == "members.csv" || n == "summary.csv" || n == "maps" || n == "slurm" || n == "maps.tmp" ||
      n == "members.csv.tmp" || n == "summary.csv.tmp")
    return true;
  // The prefix has seven characters, so a size of 10 asks for at least three digits: member_001
  // passes, member_01 does not.
  if (!n.starts_with("member_") || n.size() < 10) return false;
  for (std::size_t i = 7; i < n.size(); ++i)
    if (n[i] < '0' || n[i] > '9') return false;
  return true;
}

// Keeps a message short: seven names come out as the first five and "and 2 more".
std::string listed(const std::vector<std::string>& names) {
  std::string s;
  const std::size_t most = 5;
  for (std::size_t i = 0; i < names.size() && i < most; ++i) s += (i ? ", " : "") + names[i];
  if (names.size() > most) s += " and " + std::to_string(names.size() - most) + " more";
  return s;
}

[[noreturn]] void earlier(const fs::path& folder) {
  throw FileError(
      folder.string() +
      ": holds an earlier ensemble; run with --resume to continue it (complete members whose "
      "data set is unchanged are kept), or choose another output folder");
}

}  // namespace

fs::path scratch_name(const fs::path& target) {
  // The process's own serial, so that two threads never pick one name.
  static std::atomic<unsigned> serial{0};
  // The name is free only at the moment of the check; replace_file therefore still creates it
  // exclusively.
  for (;;) {
    const fs::path p =
        target.parent_path() / (target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                                "-" + std::to_string(serial++));
    if (!exists_here(p)) return p;
  }
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
  // Closed before the test, because buffered text may reach the disk only here and a failure would
  // otherwise go unseen.
  f.close();
  if (!f) throw FileError(p.string() + ": cannot write");
}

void replace_file(const fs::path& target, const std::string& text) {
  fs::path tmp;
  std::FILE* f = nullptr;
  // Created only where nothing is: "x" fails on a name that appeared meanwhile.
  for (int tries = 0; !f && tries < 100; ++tries) {
    tmp = scratch_name(target);
    f = std::fopen(tmp.c_str(), "wbx");
  }
  if (!f) throw FileError(target.string() + ": cannot write");
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition so that the file is closed after a short write too; its
  // result counts because it flushes the last bytes.
  if (std::fclose(f) != 0 || !ok) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw FileError(target.string() + ": cannot write");
  }
  // The scratch file lies in the target's own folder, so the rename replaces the target in one
  // step instead of copying.
  fs::rename(tmp, target);
}

// names_ is emptied first, so a false result, whether for a missing file or a foreign first line,
// leaves nothing recorded.
bool Output::read_manifest() {
  names_.clear();
  std::ifstream in(folder_ / MANIFEST, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line != MANIFEST_HEAD) return false;
  while (std::getline(in, line))
    if (!line.empty()) names_.insert(line);
  return true;
}

void Output::write_manifest() const {
  std::string text = std::string(MANIFEST_HEAD) + "\n";
  for (const std::string& n : names_) text += n + "\n";
  replace_file(folder_ / MANIFEST, text);
}

void Output::claim(const std::vector<std::string>& names, bool resume) {
  std::error_code ec;
  const fs::file_status st = fs::status(folder_, ec);
  if (fs::exists(st) && !fs::is_directory(st))
    throw FileError(folder_.string() +
                    ": the output folder is a file; choose another output folder");
  if (!fs::exists(st)) {
    // fs::exists follows links and exists_here does not; only a dangling link is absent to the
    // first and present to the second.
    if (exists_here(folder_))
      throw FileError(folder_.string() +
                      ": the output folder is a link to nothing; choose another output folder");
    fs::create_directories(folder_);
  } else if (!read_manifest()) {
    std::vector<std::string> there;
    for (const fs::directory_entry& d : fs::directory_iterator(folder_))
      there.push_back(d.path().filename().string());
    std::sort(there.begin(), there.end());
    // Needs members.csv and no foreign name at all: one notes.txt among the entries makes this
    // false and the folder is refused.
    bool old = !there.empty() && exists_here(folder_ / "members.csv");
    for (const std::string& n : there) old = old && ensemble_name(n);
    if (old) {
      // An ensemble of an earlier version: its own names, taken over.
      if (!resume) earlier(folder_);
      names_.insert(there.begin(), there.end());
    } else if (!there.empty()) {
      throw FileError(folder_.string() +
                      ": the output folder holds files the ensemble did not write (" +
                      listed(there) + "); choose a new or empty output folder");
    }
  } else {
    if (!resume) earlier(folder_);
    std::vector<std::string> away;
    for (const std::string& n : names)
      if (!recorded(n) && exists_here(folder_ / n)) away.push_back(n);
    if (!away.empty())
      throw FileError(folder_.string() + ": " + listed(away) + (away.size() == 1 ? " is" : " are") +
                      " in the way: the ensemble did not write " +
                      (away.size() == 1 ? "it" : "them") + "; move " +
                      (away.size() == 1 ? "it" : "them") + " away or choose another output folder");
  }
  // Merged, not assigned: names from earlier runs stay recorded, and the manifest is on disk
  // before the caller writes anything.
  names_.insert(names.begin(), names.end());
  write_manifest();
}

void Output::check_recorded(const std::vector<std::string>& names) const {
  // A second Output takes the manifest's names, so this object's own names_ stays as it was.
  Output o(folder_);
  if (!o.read_manifest())
    throw FileError(
        (folder_ / MANIFEST).string() +
        ": missing or not the ensemble's own; write the scheduler's scripts with --slurm first");
  for (const std::string& n : names)
    if (!o.recorded(n))
      throw FileError((folder_ / n).string() + ": not written by this ensemble (" + MANIFEST +
                      " does not record it); run --slurm again");
}

}  // namespace tmx::ensemble
