// The built program as scripts call it: the command line's rules, the run
// without dialogue against the dialogue, the console in a pipe, refused names,
// and write failures, which must leave every earlier file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Every file in the folder with its bytes.
std::map<std::string, std::string> folder(const fs::path& d) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(d))
    all[e.path().filename().string()] = e.is_directory() ? "<folder>" : slurp(e.path());
  return all;
}

// Runs the program in `dir` with `typed` on its standard input; the standard
// output and error go to files, so neither is a terminal. `file_limit` caps
// the size of every file the program writes (a write beyond fails with EFBIG).
Ran run(const fs::path& dir, const std::vector<std::string>& args, const std::string& typed,
        rlim_t file_limit = RLIM_INFINITY) {
  put(dir / ".typed", typed);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    const int in = ::open(".typed", O_RDONLY);
    const int out = ::open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(121);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    if (file_limit != RLIM_INFINITY) {
      const rlimit lim{file_limit, file_limit};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      std::signal(SIGXFSZ, SIG_IGN);
    }
    std::vector<char*> argv{const_cast<char*>(TERRAMIX_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TERRAMIX_EXE, argv.data());
    ::_exit(122);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  Ran r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(dir / ".stdout"), slurp(dir / ".stderr")};
  for (const char* f : {".typed", ".stdout", ".stderr"}) fs::remove(dir / f);
  return r;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tmx-cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    fs::remove_all(dir_);
  }
  static std::string data(const std::string& name) {
    return slurp(fs::path(TERRAMIX_TEST_DATA) / "driver" / name);
  }
  // The minimal data set asking for a velocity punch file (NPNCHV = 1).
  static std::string punching() {
    std::string d = data("minimal.dat");
    d.replace(d.find("0 0 0 0 0 0 0\n"), 14, "0 0 0 0 0 1 0\n");
    return d;
  }
  fs::path dir_;
  bool mounted_ = false;
};

const std::set<std::string> RUN = {"r.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"};
const std::set<std::string> NONE = {};

// One command line: its arguments, what is typed, the exit status, words the
// error stream must hold (empty: the error stream is empty), and the files the
// run leaves besides the data sets and the earlier report.
struct Line {
  std::vector<std::string> args;
  std::string typed;
  int status;
  std::string err_words;
  std::set<std::string> made;
  bool replaces_old = false;  // old.rep, the earlier report, is replaced on purpose
};

TEST_F(CommandLine, EachLineGivesItsStatusItsReasonAndItsFiles) {
  using S = std::set<std::string>;
  const std::string D = "d.dat\nr.rep\n";
  const Line lines[] = {
      // help and version, anywhere, and nothing else happens
      {{"-h"}, D, 0, "", NONE},
      {{"vel.pun", "--help"}, D, 0, "", NONE},
      {{"--version"}, D, 0, "", NONE},
      // the rules of the command line: status 2 before anything is read or written
      {{"--thread", "3"}, D, 2, "terramix: unknown option '--thread'; see --help\n", NONE},
      {{"-x"}, D, 2, "unknown option '-x'; see --help", NONE},
      {{"-v.pun"}, D, 2, "unknown option '-v.pun'", NONE},
      {{"a.pun", "b.pun"}, D, 2, "one punch file at a time", NONE},
      {{"--punch", "a.pun", "b.pun"}, D, 2, "the punch file is named twice", NONE},
      {{"--threads"}, D, 2, "option '--threads' needs a value; see --help", NONE},
      {{"--threads", "x"}, D, 2, "--threads: expected the number of threads", NONE},
      {{"--quiet=yes"}, D, 2, "option '--quiet' takes no value", NONE},
      {{"--input", "d.dat"}, D, 2, "option '--input' needs '--report REPORT' too", NONE},
      {{"--report", "r.rep"}, D, 2, "option '--report' needs '--input DATASET' too", NONE},
      {{"--overwrite"}, D, 2, "option '--overwrite' belongs to the run without dialogue", NONE},
      {{"--input", "d.dat", "--input", "e.dat", "--report", "r.rep"},
       D,
       2,
       "option '--input' is given twice",
       NONE},
      // the run without dialogue reads nothing typed and shows its progress on stderr
      {{"--input", "d.dat", "--report", "r.rep"}, "e.dat\nx.rep\n", 0, "Number of Time Steps", RUN},
      {{"--input=d.dat", "--report=r.rep", "--quiet"}, "", 0, "", RUN},
      {{"--report", "old.rep", "--input", "d.dat"},
       "",
       1,
       "terramix: old.rep: the report exists; give --overwrite to replace it\n",
       NONE},
      {{"--report", "old.rep", "--input", "d.dat", "--overwrite", "--quiet"},
       "",
       0,
       "",
       {"HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"},
       true},
      {{"--input", "nosuch.dat", "--report", "r.rep"},
       "",
       1,
       "terramix: nosuch.dat: cannot find the input data set\n",
       NONE},
      {{"--input", "d.dat", "--report", "./HEADS.TMX"},
       "",
       1,
       "./HEADS.TMX: the report may not be the input data set or a result file",
       NONE},
      {{"--input", "d.dat", "--report", "d.dat"},
       "",
       1,
       "the report may not be the input data set",
       NONE},
      {{"--input", "d.dat", "--report", "r\tx.rep"},
       "",
       1,
       "'r?x.rep': the name of the report holds a control character (byte 0x09); no file was "
       "opened",
       NONE},
      {{"--input", "d\x1b.dat", "--report", "r.rep"},
       "",
       1,
       "the name of the input data set holds a control",
       NONE},
      // punch files whose names begin with '-'
      {{"--input", "p.dat", "--report", "r.rep", "--quiet", "--", "-v.pun"},
       "",
       0,
       "",
       S{"r.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX", "-v.pun"}},
      {{"--input", "p.dat", "--report", "r.rep", "--quiet", "./-v.pun"},
       "",
       0,
       "",
       S{"r.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX", "-v.pun"}},
      {{"--input", "p.dat", "--report", "r.rep", "--quiet", "--punch", "-v.pun"},
       "",
       0,
       "",
       S{"r.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX", "-v.pun"}},
      {{"--input", "p.dat", "--report", "r.rep", "--quiet"},
       "v.pun\n",
       1,
       "velocity punch file: the data set asks for one, and no --punch FILE names it",
       RUN},
      {{"-", "--input", "p.dat", "--report", "r.rep", "--quiet"},
       "",
       0,
       "",
       S{"r.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX", "-"}},
      // the dialogue from a pipe: a refused name ends the run
      {{},
       "d.dat\nHEADS.TMX\ny\n",
       1,
       "terramix: HEADS.TMX: the report may not be the input data set or a result file\n",
       NONE},
      {{},
       "nosuch.dat\nd.dat\nr.rep\n",
       1,
       "terramix: nosuch.dat: cannot find the input data set\n",
       NONE},
      {{}, "d.dat\n\nr.rep\n", 1, "terramix: the report: no name was given\n", NONE},
      {{},
       std::string("d.dat\nHEADS.TMX\0x\ny\n", 19),
       1,
       "terramix: 'HEADS.TMX?x': the name of the report holds a control character (byte 0x00); no "
       "file was opened\n",
       NONE},
      {{}, "d.dat\nold.rep\nn\nr.rep\n", 0, "", RUN},  // a "no" is an answer, not a refusal
      {{}, "d.dat\n", 4, "console input ended before the run could start", NONE},
  };
  for (const Line& l : lines) {
    std::string shown;
    for (const std::string& a : l.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown + "typed [" + l.typed + "]");
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    put(dir_ / "d.dat", data("minimal.dat"));
    put(dir_ / "p.dat", punching());
    put(dir_ / "old.rep", "earlier report\r\n");
    const auto before = folder(dir_);
    const Ran r = run(dir_, l.args, l.typed);
    EXPECT_EQ(r.status, l.status) << r.err;
    if (l.err_words.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(l.err_words), std::string::npos) << r.err;
    }
    auto after = folder(dir_);
    std::set<std::string> made;
    for (const auto& [name, bytes] : after)
      if (!before.count(name)) made.insert(name);
    EXPECT_EQ(made, l.made);
    // What was there before is unchanged, but for a report replaced on purpose.
    for (const auto& [name, bytes] : before) {
      if (name == "old.rep" && l.replaces_old) continue;
      EXPECT_EQ(after[name], bytes) << name;
    }
    if (l.replaces_old) {
      EXPECT_NE(after["old.rep"], before.at("old.rep"));
    }
    if (l.args.size() == 1 && (l.args[0] == "-h" || l.args[0] == "--version")) {
      EXPECT_FALSE(r.out.empty());
    }
  }
}

// The run without dialogue gives the dialogue's report and result files, byte
// for byte, and its exit status, on every bundled example.
TEST_F(CommandLine, WithoutDialogueEveryExampleGivesTheDialoguesFiles) {
  int examples = 0;
  for (const auto& e : fs::directory_iterator(TERRAMIX_EXAMPLES)) {
    if (e.path().extension() != ".dat") continue;
    ++examples;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    const fs::path a = dir_ / ("dialogue-" + name), b = dir_ / ("batch-" + name);
    fs::create_directories(a);
    fs::create_directories(b);
    fs::copy_file(e.path(), a / name);
    fs::copy_file(e.path(), b / name);
    const Ran dialogue = run(a, {}, name + "\nrun.rep\n\n");
    const Ran batch = run(b, {"--input", name, "--report", "run.rep"}, "");
    EXPECT_EQ(dialogue.status, 0) << dialogue.err;
    EXPECT_EQ(batch.status, dialogue.status) << batch.err;
    EXPECT_EQ(batch.out, "") << "the progress goes to the error stream";
    EXPECT_NE(batch.err.find("Computing move number"), std::string::npos);
    for (const char* f : {"run.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"}) {
      const std::string bytes = slurp(a / f);
      EXPECT_FALSE(bytes.empty() && std::string(f) != "ODRIFT.TMX") << f;
      EXPECT_TRUE(bytes == slurp(b / f)) << f << " differs";
    }
  }
  EXPECT_GE(examples, 3);
}

// Standard output that is not a terminal gets the screen's words as plain
// lines: no escape sequence, no bell, and a line that shows again what its
// screen row already shows is left out.
TEST_F(CommandLine, PipedOutputIsPlainText) {
  for (const auto& e : fs::directory_iterator(TERRAMIX_EXAMPLES)) {
    if (e.path().extension() != ".dat") continue;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    fs::copy_file(e.path(), dir_ / name, fs::copy_options::overwrite_existing);
    put(dir_ / "run.rep", "earlier\r\n");
    const Ran r = run(dir_, {}, name + "\nrun.rep\ny\n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\a'), std::string::npos);
    for (const char* words :
         {"Enter name of input file...\n", "Loading Data ...\n", "Number of Pumping Periods ... ",
          "Computing Heads for Pumping Period ...            1\n",
          "Computing move number             ...            1\n",
          "Start Time: ", "  End Time: ", "Computations Complete ... Press Return to Continue\n"})
      EXPECT_NE(r.out.find(words), std::string::npos) << words;
    // Row 12 shows the same words at every step: once.
    const std::string oxygen = r.out.find("Including oxygen") != std::string::npos
                                   ? "Including oxygen computations\n"
                                   : "Excluding oxygen computations\n";
    const std::size_t first = r.out.find(oxygen);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(r.out.find(oxygen, first + 1), std::string::npos) << r.out;
    // The question answered from the pipe ends its line.
    EXPECT_NE(r.out.find("(Yes/No)   \n"), std::string::npos);
  }
}

// A write that fails keeps every earlier file whole, and the message names the
// file, the bytes written and what became of the earlier files. Twice: a small
// file system that fills (where one can be mounted) and a file-size limit,
// each through the dialogue and without it.
TEST_F(CommandLine, AFailedWriteKeepsEveryEarlierFile) {
  const std::string spill = slurp(fs::path(TERRAMIX_EXAMPLES) / "fuel_spill.dat");
  struct Way {
    const char* what;
    bool full_disk;
  };
  for (const Way w : {Way{"256 KB file system", true}, Way{"file-size limit", false}}) {
    SCOPED_TRACE(w.what);
    if (w.full_disk) {
      mounted_ = ::geteuid() == 0 && ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") == 0;
      if (!mounted_) {
        std::cout << "[  SKIPPED ] no 256 KB file system can be mounted here; the file-size limit "
                     "case runs\n";
        continue;
      }
    }
    for (const bool dialogue : {true, false}) {
      SCOPED_TRACE(dialogue ? "dialogue" : "without dialogue");
      for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
      put(dir_ / "d.dat", spill);
      put(dir_ / "r.rep", std::string(100 * 1024, 'r'));  // an earlier report of 100 KB
      put(dir_ / "HEADS.TMX", "earlier heads\r\n");
      put(dir_ / "HDRIFT.TMX", "earlier contaminant maps\r\n");
      fs::permissions(dir_ / "HEADS.TMX",
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      const auto before = folder(dir_);
      const Ran r =
          dialogue ? run(dir_, {}, "d.dat\nr.rep\ny\n\n", w.full_disk ? RLIM_INFINITY : 64 * 1024)
                   : run(dir_, {"--input", "d.dat", "--report", "r.rep", "--overwrite", "--quiet"},
                         "", w.full_disk ? RLIM_INFINITY : 64 * 1024);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(folder(dir_), before) << r.err;
      EXPECT_NE(r.err.find("terramix: r.rep: write failed after "), std::string::npos) << r.err;
      EXPECT_NE(
          r.err.find(w.full_disk ? " bytes: No space left on device" : " bytes: File too large"),
          std::string::npos)
          << r.err;
      EXPECT_NE(
          r.err.find(
              "No file was replaced: the earlier r.rep, HEADS.TMX and HDRIFT.TMX are kept as they "
              "were; ODRIFT.TMX, new in this run, is not left behind"),
          std::string::npos)
          << r.err;
      EXPECT_EQ(fs::status(dir_ / "HEADS.TMX").permissions(),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    // With room enough the same run replaces them, keeping their permissions.
    if (!w.full_disk) {
      ASSERT_EQ(
          run(dir_, {"--input", "d.dat", "--report", "r.rep", "--overwrite", "--quiet"}, "").status,
          0);
      EXPECT_NE(slurp(dir_ / "HEADS.TMX"), "earlier heads\r\n");
      EXPECT_EQ(fs::status(dir_ / "HEADS.TMX").permissions(),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      std::set<std::string> names;
      for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
      EXPECT_EQ(names,
                (std::set<std::string>{"d.dat", "r.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"}));
    }
    if (mounted_) {
      ::umount2(dir_.c_str(), MNT_DETACH);
      mounted_ = false;
    }
  }
}

}  // namespace
