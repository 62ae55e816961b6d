#pragma once
// The input reader: the first pumping period's records with their echo, checks
// and derived quantities (KPER = 0), or a later period's block (KPER >= 2).

namespace tmx {

class Run;

void READIN(Run& run);

}  // namespace tmx
