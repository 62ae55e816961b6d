#pragma once
// A page opened in a headless Chromium from the file system, its DOM dumped
// after the page's own script has run; for the tests that skip themselves
// where no `chromium` is installed.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace tmx::test {

// The browser on PATH, or "" where there is none.
inline std::string chromium_on_path() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path p = std::filesystem::path(dir) / "chromium";
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// The shell command that opens `page` (with `fragment`, e.g. "#selftest")
// with a fresh profile in `profile`, fetches nothing, and writes the DOM to
// `dom` and the browser's messages to `log`.
inline std::string dump_dom_command(const std::string& chromium,
                                    const std::filesystem::path& profile,
                                    const std::filesystem::path& page, const std::string& fragment,
                                    const std::filesystem::path& dom,
                                    const std::filesystem::path& log) {
  std::string cmd =
      "timeout 120 '" + chromium +
      "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
      "--disable-component-update --disable-sync --user-data-dir='" +
      profile.string() + "'";
  if (::geteuid() == 0) cmd += " --no-sandbox";  // the sandbox refuses to start as root
  return cmd + " --virtual-time-budget=10000 --dump-dom 'file://" + page.string() + fragment +
         "' > '" + dom.string() + "' 2> '" + log.string() + "'";
}

}  // namespace tmx::test
