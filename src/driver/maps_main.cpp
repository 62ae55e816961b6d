// terramix-maps DATASET REPORT: pictures, a browsing page and exports of a
// finished run, written to maps/ in the run's folder.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "driver/options.hpp"
#include "maps/ensemble_maps.hpp"
#include "maps/maps.hpp"

#ifndef TERRAMIX_VERSION
// Stands in when the build defines no version. It must stay a string literal, because main joins
// it to the neighbouring literals when it prints the version line.
#define TERRAMIX_VERSION "unknown"
#endif

namespace {
// Goes to standard output on --help. The option names here and in the OPTIONS table are kept by
// hand, so an option added to one needs adding to the other; parse knows just the table.
constexpr const char* HELP =
    "Usage: terramix-maps [OPTIONS] DATASET REPORT\n"
    "       terramix-maps --ensemble BASE-DATASET ENSEMBLE-FOLDER\n"
    "       terramix-maps --help | --version\n"
    "\n"
    "Pictures, a browsing page and exports of a finished terramix run. Run it in\n"
    "the folder of the run, naming its data set and its report; it asks nothing.\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "      --ensemble   the maps of an ensemble, as below\n"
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
    "  --               ends the options: a file whose name begins with '-' is\n"
    "                   given after it, or as ./-name\n"
    "An argument that begins with '-' and is no option ends the program with status\n"
    "2, as do more or fewer than two names.\n"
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
    "     other, or the command line breaks the rules above\n"
    "The message of a failure goes to the standard error stream.\n";
// The options' names and whether each takes a value, for the rules every
// program follows; the maps tool reads their values itself (--levels may take
// more than one).
constexpr tmx::cli::Option OPTIONS[] = {
    {"--help", 'h'},       {"--version"},           {"--ensemble"},
    {"--origin", 0, true}, {"--rotation", 0, true}, {"--crs", 0, true},
    {"--levels", 0, true}, {"--log-scale"},         {"--observed", 0, true},
};
}  // namespace

// The command line is read twice. parse checks it against OPTIONS and settles --help, --version
// and --ensemble; an ordinary run then hands the raw arguments to run_maps, which takes the
// options' values from them itself.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Declared outside the try block because the branches after it still ask for its options and
  // operands.
  tmx::cli::CommandLine cl;
  try {
    // Throws UsageError for an unknown option or a missing value, so such a line ends before any
    // map work starts.
    cl = tmx::cli::parse(args, OPTIONS);
    // Only the ensemble form has its names counted here. In the ordinary form --levels may be
    // followed by further values, as in "--levels contaminant=5 oxygen=2", and parse files the
    // second one among the operands, so a count would refuse a good line. --help and --version are
    // exempt and need no names.
    if (cl.has("--ensemble") && !cl.has("--help") && !cl.has("--version") &&
        cl.operands.size() != 2)
      throw tmx::cli::UsageError("expected BASE-DATASET ENSEMBLE-FOLDER");
  } catch (const tmx::RunError& e) {
    std::cerr << "terramix-maps: " << e.what() << "\n";
    return e.status;
  }
  // Comes before the ensemble branch, so asking for help wins over --ensemble; with both --help
  // and --version given, the help text is printed.
  if (cl.has("--help") || cl.has("--version")) {
    std::cout << (cl.has("--help") ? HELP : "terramix-maps (TERRAMIX II) " TERRAMIX_VERSION "\n");
    return 0;
  }
  // Takes the operands, not the raw arguments: parse has already removed the options and the "--"
  // from them.
  if (cl.has("--ensemble")) return tmx::maps::run_ensemble_maps(cl.operands, std::cout, std::cerr);
  // After "--" every argument is a name: one that begins with '-' is handed
  // on as the same path under ./ so that it is not read as an option.
  const auto end = std::find(args.begin(), args.end(), "--");
  // For example "--log-scale -- -a.dat r.txt" becomes "--log-scale ./-a.dat r.txt". Without a "--"
  // the arguments go on unchanged.
  if (end != args.end()) {
    // The names are copied out first, since the erase destroys these elements and makes the
    // iterator invalid.
    std::vector<std::string> names(end + 1, args.end());
    args.erase(end, args.end());
    for (std::string& n : names) args.push_back(n.rfind('-', 0) == 0 ? "./" + n : n);
  }
  return tmx::maps::run_maps(args, std::cout, std::cerr);
}
