// The maps tool's own help and version, through the built program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Ran {
  int status;
  std::string out;
};

Ran run_maps(const std::string& args) {
  // Standard error is discarded, so help text printed there would leave out empty and fail the
  // checks on it.
  const std::string cmd = std::string("'") + TERRAMIX_MAPS_EXE + "' " + args + " 2>/dev/null";
  // Status -1 stands for a pipe that did not open or a shell that did not exit normally.
  Ran r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int rc = ::pclose(p);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

TEST(MapsHelp, HelpAndVersionGoToStandardOutputWithStatusZero) {
  const Ran help = run_maps("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: terramix-maps [OPTIONS] DATASET REPORT\n", 0), 0u) << help.out;
  std::size_t at = 0;
  // Each search starts where the previous item was found, so the items must appear in this order,
  // though other text may stand between them.
  for (const char* item : {"HEADS.TMX", "maps/", "Exit status:", "  0  ", "  1  ", "  2  "}) {
    const std::size_t next = help.out.find(item, at);
    ASSERT_NE(next, std::string::npos) << item;
    at = next;
  }
  const Ran version = run_maps("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("terramix-maps (TERRAMIX II) ", 0), 0u) << version.out;
}

}  // namespace
