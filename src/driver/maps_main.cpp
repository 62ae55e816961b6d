// terramix-maps DATASET REPORT: pictures, a browsing page and exports of a
// finished run, written to maps/ in the run's folder.
#include <iostream>
#include <string>
#include <vector>

#include "driver/options.hpp"
#include "maps/ensemble_maps.hpp"
#include "maps/maps.hpp"

#ifndef TERRAMIX_VERSION
#define TERRAMIX_VERSION "unknown"
#endif

namespace {
constexpr const char* HELP =
    "Usage: terramix-maps DATASET REPORT\n"
    "       terramix-maps --ensemble BASE-DATASET ENSEMBLE-FOLDER\n"
    "       terramix-maps --help | --version\n"
    "\n"
    "Pictures, a browsing page and exports of a finished terramix run. Run it in\n"
    "the folder of the run, naming its data set and its report; it asks nothing.\n"
    "\n"
    "Files:\n"
    "  reads   DATASET, REPORT, and HEADS.TMX, HDRIFT.TMX, ODRIFT.TMX from the\n"
    "          current folder\n"
    "  writes  maps/ in the current folder: index.html (open it in a browser),\n"
    "          the map pictures, the hydrographs and the exports; an earlier maps/\n"
    "          is replaced only once the new one is complete\n"
    "  --ensemble: reads the maps/ that terramix-ensemble wrote in ENSEMBLE-FOLDER\n"
    "          and adds the probability map, the P50 map and the P10-P90 band at\n"
    "          each observation well to it\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --ensemble the maps of an ensemble, as above\n"
    "  --             ends the options: a file whose name begins with '-' is given\n"
    "                 after it, or as ./-name\n"
    "An argument that begins with '-' and is no option ends the program with status\n"
    "2, as do more or fewer than two names.\n"
    "\n"
    "Exit status:\n"
    "  0  maps written\n"
    "  1  file error: a file is missing or cannot be read or written\n"
    "  2  content error: a file is cut or malformed, the files do not match each\n"
    "     other, or the command line breaks the rules above\n"
    "The message of a failure goes to the standard error stream.\n";
constexpr tmx::cli::Option OPTIONS[] = {{"--help", 'h'}, {"--version"}, {"--ensemble"}};
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tmx::cli::CommandLine cl;
  try {
    cl = tmx::cli::parse(args, OPTIONS);
    if (!cl.has("--help") && !cl.has("--version") && cl.operands.size() != 2)
      throw tmx::cli::UsageError(cl.has("--ensemble") ? "expected BASE-DATASET ENSEMBLE-FOLDER"
                                                      : "expected DATASET REPORT");
  } catch (const tmx::RunError& e) {
    std::cerr << "terramix-maps: " << e.what() << "\n";
    return e.status;
  }
  if (cl.has("--help") || cl.has("--version")) {
    std::cout << (cl.has("--help") ? HELP : "terramix-maps (TERRAMIX II) " TERRAMIX_VERSION "\n");
    return 0;
  }
  if (cl.has("--ensemble")) return tmx::maps::run_ensemble_maps(cl.operands, std::cout, std::cerr);
  return tmx::maps::run_maps(cl.operands, std::cout, std::cerr);
}
