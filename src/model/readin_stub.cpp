// Placeholder until the input reader exists.
#include "model/readin.hpp"
namespace tmx {
void READIN(Run&) {}
}  // namespace tmx
