#include "driver/driver.hpp"

#include "driver/run.hpp"

namespace tmx {
void simulate(Run&) {}
int run_program(Console&, const std::vector<std::string>&) { return 0; }
}  // namespace tmx
