#pragma once
// READIN: the input of a pumping period. The first period's sequence runs the
// input reader's stages and, between them, the flow solver's set-up and the
// initial head report, in the order of the report; a later period reads its
// short block.

namespace tmx {

class Run;

void READIN(Run& run);

}  // namespace tmx
