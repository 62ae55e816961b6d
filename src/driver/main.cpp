// terramix: two-dimensional groundwater flow and oxygen-limited transport of a
// dissolved hydrocarbon. The console dialogue names the data set and the report,
// or the command line does.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "run/console.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tmx::Console con(std::cin, std::cout);
  con.set_error_stream(std::cerr);
  con.set_terminal(::isatty(STDIN_FILENO) == 1);
  con.set_plain(::isatty(STDOUT_FILENO) != 1);
  return tmx::run_program(con, args);
}
