// terramix-maps DATASET REPORT: pictures, a browsing page and exports of a
// finished run, written to maps/ in the run's folder.
#include <iostream>
#include <string>
#include <vector>

#include "maps/ensemble_maps.hpp"
#include "maps/maps.hpp"

#ifndef TERRAMIX_VERSION
#define TERRAMIX_VERSION "unknown"
#endif

namespace {
constexpr const char* HELP =
    "Usage: terramix-maps [OPTIONS] DATASET REPORT\n"
    "       terramix-maps --ensemble BASE-DATASET ENSEMBLE-FOLDER\n"
    "       terramix-maps --help | --version\n"
    "\n"
    "Pictures, a browsing page and exports of a finished terramix run. Run it in\n"
    "the folder of the run, naming its data set and its report; it asks nothing.\n"
    "\n"
    "Options:\n"
    "  --origin X,Y     site coordinates of the outer corner of cell (1,1)\n"
    "  --rotation DEG   the columns' direction, degrees counter-clockwise from east\n"
    "  --crs EPSG:NNNN  the site's projected coordinate reference system; the\n"
    "                   grid's feet are converted to its unit\n"
    "                   (the three may also stand in DATASET's name with .site in\n"
    "                   place of its extension, as 'origin = X, Y' lines; the\n"
    "                   command line wins)\n"
    "  --levels contaminant=V,... [oxygen=V,...]\n"
    "                   labelled limit lines at these values (mg/l; head= and\n"
    "                   drawdown= in ft too)\n"
    "  --log-scale      concentration maps coloured by decades\n"
    "  --observed FILE  field data (well,time_days,kind,value[,weight], or x,y in\n"
    "                   place of well) against the run: residuals.csv, the\n"
    "                   hydrographs and a table on the page\n"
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
    "Exit status:\n"
    "  0  maps written\n"
    "  1  file error: a file is missing or cannot be read or written\n"
    "  2  content error: a file is cut or malformed, the files do not match each\n"
    "     other, or the arguments are not [OPTIONS] DATASET REPORT\n"
    "The message of a failure goes to the standard error stream.\n";
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "--version") {
      std::cout << (a == "--help" ? HELP : "terramix-maps (TERRAMIX II) " TERRAMIX_VERSION "\n");
      return 0;
    }
  }
  if (!args.empty() && args[0] == "--ensemble")
    return tmx::maps::run_ensemble_maps({args.begin() + 1, args.end()}, std::cout, std::cerr);
  return tmx::maps::run_maps(args, std::cout, std::cerr);
}
