// Placeholder until the flow procedures exist.
#include "flow/flow.hpp"
namespace tmx {
void link_coefficients(Run&) {}
void iteration_parameters(Run&) {}
void solve_flow(Run&) {}
void head_report(Run&) {}
void velocity_and_stability(Run&) {}
}  // namespace tmx
