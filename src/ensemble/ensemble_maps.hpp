#pragma once
// terramix-maps --ensemble: pictures of an ensemble's summaries, drawn from
// the exports its gather step wrote to maps/ in the ensemble's folder: the
// share of members above the threshold, the P50 map, and at each observation
// well the P50 concentration with its P10-P90 band. It lives beside the
// gather step that writes those files, in the maps tool's namespace.
#include <ostream>
#include <string>
#include <vector>

namespace tmx::maps {

// args: BASE-DATASET ENSEMBLE-FOLDER. Writes the SVG pictures into
// ENSEMBLE-FOLDER/maps. Returns the exit status.
int run_ensemble_maps(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tmx::maps
