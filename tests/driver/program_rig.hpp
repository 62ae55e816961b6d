#pragma once
// The whole program over a scripted console, in a scratch folder of its own
// that is the current folder while the test runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "run/console.hpp"

namespace tmx::testing {

namespace fs = std::filesystem;

class ProgramRig : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("tmx-program-rig-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(TERRAMIX_TEST_DATA) / "driver" / "minimal.dat", dir_ / "minimal.dat");
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // Runs the program with `typed` as its console input; the screen, the error
  // stream, the commands it ran and the input it left unread are kept.
  int run(const std::string& typed, std::vector<std::string> args = {}, bool terminal = false) {
    std::istringstream in(typed);
    out_.str("");
    err_.str("");
    tmx::Console con(in, out_, [this](const std::string& c) { commands_.push_back(c); });
    con.set_error_stream(err_);
    con.set_terminal(terminal);
    const int status = tmx::run_program(con, args);
    unread_ = {std::istreambuf_iterator<char>(in), {}};
    return status;
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static void put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string test_data(const std::string& name) {
    return slurp(fs::path(TERRAMIX_TEST_DATA) / "driver" / name);
  }
  // Everything in the folder: each file's bytes, "<folder>" or "<link to T>".
  static std::map<std::string, std::string> folder(const fs::path& d = ".") {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(d)) {
      const std::string name = e.path().filename().string();
      if (e.is_symlink())
        all[name] = "<link to " + fs::read_symlink(e.path()).string() + ">";
      else if (e.is_directory())
        all[name] = "<folder>";
      else
        all[name] = slurp(e.path());
    }
    return all;
  }

  std::string shown() const { return out_.str(); }
  std::string errors() const { return err_.str(); }

  fs::path old_, dir_;
  std::ostringstream out_, err_;
  std::string unread_;
  std::vector<std::string> commands_;
};

}  // namespace tmx::testing
