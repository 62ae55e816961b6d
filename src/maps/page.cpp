// maps/index.html: one page to browse a run. Styles and script are inline and
// the pictures are files beside it, so the page works opened straight from the
// file system with no network. Opened with "#selftest" it steps the first
// slider once and writes what it saw into the page, for a headless browser.
#include <cmath>
#include <cstdio>

#include "maps/draw.hpp"
#include "maps/maps.hpp"
#include "model/model.hpp"

namespace tmx::maps {

namespace {

std::string js_string(const std::string& s) {
  std::string o = "\"";
  // The loop variable must be unsigned: where plain char is signed, the bytes of a UTF-8 letter
  // would be negative, pass the c < 0x20 test and be escaped one by one.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o += buf;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
}

// Digits are significant digits, not decimals, and %g drops trailing zeros and turns to an
// exponent for large values: with 6 digits, 30.0 gives 30 and 1234567 gives 1.23457e+06.
std::string g(double v, int digits) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// The choice rests on the text as shown, not on the number behind it: 1.000001 at five digits has
// become "1" and reads "1 day", while "0.5" and "0" take the plural.
std::string counted(const std::string& shown, const std::string& one, const std::string& many) {
  return shown + " " + (shown == "1" ? one : many);
}

// The run's page's own rules, after the shared ones.
const char* const STYLE =
    ".ctl{display:flex;gap:.6em;align-items:center;margin:.4em 0}.ctl input[type=range]{flex:1}\n"
    "img{max-width:100%;height:auto;border:1px solid #ddd}\n"
    ".pair{display:grid;grid-template-columns:1fr 1fr;gap:.5em}.pair img{width:100%}\n"
    "table{border-collapse:collapse;margin:.5em 0}td,th{padding:.15em .8em;text-align:left}"
    "td.v{text-align:right;font-family:monospace}tr:nth-child(even){background:#f4f4f4}\n"
    ".note{color:#666;font-size:.9em}\n";

// Runs after the SERIES array that index_html writes before it, and finds its elements by the ids
// series_section gives them. show clamps k, so the buttons do nothing past either end; setting
// slider.value from script raises no input event, which is why show does not call itself and why
// selftest dispatches the event by hand. In selftest, loaded answers at once for a picture already
// complete, since its load event has passed and would not come again.
const char* const SCRIPT = R"JS(
function show(i, k) {
  const s = SERIES[i];
  k = Math.max(0, Math.min(s.frames.length - 1, k));
  document.getElementById("slider-" + i).value = k;
  document.getElementById("img-" + i).src = s.frames[k][0];
  if (s.frames[k].length > 2) document.getElementById("beside-" + i).src = s.frames[k][2];
  document.getElementById("label-" + i).textContent =
      "map " + (k + 1) + " of " + s.frames.length + ": " + s.frames[k][1];
}
SERIES.forEach(function (s, i) {
  const slider = document.getElementById("slider-" + i);
  slider.addEventListener("input", function () { show(i, Number(slider.value)); });
  document.getElementById("prev-" + i).addEventListener("click", function () { show(i, Number(slider.value) - 1); });
  document.getElementById("next-" + i).addEventListener("click", function () { show(i, Number(slider.value) + 1); });
  show(i, s.frames.length - 1);
});
// What the page shows besides the maps, counted for the self-test: rows of
// the observed-data and mass-balance tables, and the site note.
function extras() {
  const obs = document.querySelectorAll("#observed tr").length;
  const bal = document.querySelectorAll("table.balance tr").length;
  return (obs ? " observed-rows=" + (obs - 1) : "") + " balance-rows=" + bal +
      (document.getElementById("site") ? " site=1" : "");
}
function selftest() {
  const out = document.getElementById("selftest");
  const i = SERIES.findIndex(function (s) { return s.frames.length > 1; });
  if (i < 0) { out.textContent = "selftest: no series with two maps"; return; }
  const img = document.getElementById("img-" + i);
  const label = document.getElementById("label-" + i);
  function loaded(then) {
    if (img.complete) { then(img.naturalWidth > 0); return; }
    img.addEventListener("load", function () { then(img.naturalWidth > 0); }, { once: true });
    img.addEventListener("error", function () { then(false); }, { once: true });
  }
  loaded(function (ok0) {
    const before = img.getAttribute("src"), text0 = label.textContent;
    const slider = document.getElementById("slider-" + i);
    slider.value = Number(slider.value) - 1;
    slider.dispatchEvent(new Event("input"));
    loaded(function (ok1) {
      out.textContent = "selftest series=" + SERIES[i].key + " opened=" + (Number(slider.max) + 1) + " before=" + before + " loaded=" + (ok0 ? 1 : 0) +
          " after=" + img.getAttribute("src") + " loaded=" + (ok1 ? 1 : 0) +
          (document.getElementById("beside-" + i) ? " beside=" + document.getElementById("beside-" + i).getAttribute("src") : "") +
          " label-changed=" + (label.textContent !== text0 ? 1 : 0) + extras() + " end";
    });
  });
}
if (location.hash === "#selftest") selftest();
)JS";

// The line under the title: the data set, the report and the grid, and the
// site's coordinates where they are given.
std::string run_notes(const PageContent& c) {
  // The data set and the report must be set, as both are dereferenced unchecked; the site may be
  // null.
  const Dataset& ds = *c.ds;
  std::string o = "<p class=\"note\">Data set " + xml_escape(ds.file) + ", report " +
                  xml_escape(c.rep->file) + ". Grid " + std::to_string(ds.nx) + " by " +
                  std::to_string(ds.ny) + " cells of " + num(ds.xdel) + " by " + num(ds.ydel) +
                  " ft";
  if (ds.isub)
    o += ", transport subgrid columns " + std::to_string(ds.ix1) + "&ndash;" +
         std::to_string(ds.ix2) + ", rows " + std::to_string(ds.iy1) + "&ndash;" +
         std::to_string(ds.iy2);
  o += ".</p>\n";
  // A site object can be present without coordinates, so both tests are needed. The paragraph's id
  // is what extras in the script looks for to report site=1.
  if (c.site && c.site->given) {
    const Site& st = *c.site;
    o += "<p class=\"note\" id=\"site\">Site coordinates (" + xml_escape(st.unit) +
         (st.crs.empty() ? "" : ", " + xml_escape(st.crs)) +
         "): the outer corner of cell (1,1) at " + num(st.x0) + ", " + num(st.y0) +
         (st.rotation != 0
              ? ", the columns turned " + num(st.rotation) + "&deg; counter-clockwise from east"
              : "") +
         (st.file.empty() ? "" : "; from " + xml_escape(st.file)) +
         ". The rasters, images and tables carry them; <a href=\"cells.csv\">cells.csv</a> gives "
         "every cell's centre.</p>\n";
  }
  return o;
}

// One series' heading, slider, last map (with its drawdown beside a head map)
// and the note on its colour scale and exports.
std::string series_section(const MapSeries& ms, const MapSeries* dd, std::size_t i) {
  // The position in the page's series list ties the parts together: it ends each element id here
  // and is the index into SERIES in the script, so both must follow the same order.
  const std::string id = std::to_string(i);
  // Slider positions count from 0, so 12 maps give a maximum of 11. The series must have at least
  // one map: size() - 1 would wrap on an empty list, and back() below needs an element.
  const std::string last = std::to_string(ms.names.size() - 1);
  std::string o = "<h2>" + ms.quantity + (dd ? " and drawdown" : "") + " (" + ms.unit + ")</h2>\n";
  o += "<div class=\"ctl\"><button id=\"prev-" + id +
       "\" type=\"button\">&#9664;</button>"
       "<input id=\"slider-" +
       id + "\" type=\"range\" min=\"0\" max=\"" + last + "\" step=\"1\" value=\"" + last +
       "\" aria-label=\"" + ms.quantity + " map\"><button id=\"next-" + id +
       "\" type=\"button\">&#9654;</button></div>\n";
  o += "<div id=\"label-" + id + "\"></div>\n";
  // The pair's div opens only with a drawdown series and is closed after the second picture under
  // the same condition; the two tests must stay alike.
  if (dd) o += "<div class=\"pair\">";
  // The markup already names the last map, the one the script opens on, so the picture appears
  // even before the script has run. The label above stays empty until then.
  o += "<img id=\"img-" + id + "\" src=\"" + ms.names.back() + ".svg\" alt=\"" + ms.quantity +
       " map\">";
  if (dd)
    o += "<img id=\"beside-" + id + "\" src=\"" + dd->names.back() +
         ".svg\" alt=\"drawdown map\"></div>";
  o += "\n";
  const std::string scale = ms.names.size() == 1 ? std::string("Colour scale of the map")
                                                 : "Colour scale shared by all " +
                                                       std::to_string(ms.names.size()) + " maps";
  o += "<p class=\"note\">" + scale + ": " + g(ms.lo, 6) + " to " + g(ms.hi, 6) + " " + ms.unit;
  if (dd)
    o += "; drawdown since the start of the run (initial minus current head, as in the report), " +
         g(dd->lo, 6) + " to " + g(dd->hi, 6) + " " + dd->unit;
  // On a log scale the floor, not the lowest value, is where the colours begin, so it is given
  // besides the range.
  if (ms.scale == Scale::LOG) o += " (log scale from " + g(ms.floor, 4) + ")";
  if (!ms.limits.empty()) {
    o += "; limit lines at ";
    for (std::size_t k = 0; k < ms.limits.size(); ++k) o += (k ? ", " : "") + num(ms.limits[k]);
    o += " " + ms.unit;
  }
  // Used for the series itself and again for the drawdown, whose exports are named by its own key.
  const auto exports = [](const std::string& key) {
    return "<a href=\"" + key + ".csv.gz\">" + key + ".csv.gz</a>, <a href=\"" + key + ".pvd\">" +
           key + ".pvd</a> (ParaView, with one .vti per map), GeoTIFF " + key + "_NNN.tif";
  };
  o += ". Exports: " + exports(ms.key) + (dd ? "; " + exports(dd->key) : std::string()) + ".</p>\n";
  return o;
}

// One series' entry of the script's SERIES: each map's picture and label.
std::string series_frames(const MapSeries& ms, const MapSeries* dd) {
  // Each frame is an array of the picture, the label and, for heads with drawdown, the drawdown
  // picture. The order matters, because show reads them by position.
  std::string data = "{key:" + js_string(ms.key) + ",frames:[";
  // One index serves names, pages and the series' blocks, so these must run in parallel; a
  // drawdown series must have a name for each head map too.
  for (std::size_t k = 0; k < ms.names.size(); ++k) {
    const Page& p = ms.pages[k];
    std::string label = "period " + std::to_string(p.period) + ", step " + std::to_string(p.n);
    // A move number of 0 means the map belongs to no single move and is left out: "period 1, step
    // 3" against "period 1, step 3, move 2".
    if (ms.s->blocks[k].imov != 0) label += ", move " + std::to_string(ms.s->blocks[k].imov);
    label += ", " + counted(g(p.exact / DAY, 5), "day", "days") + " (" +
             counted(g(p.exact / YEAR, 5), "year", "years") + ")";
    // The std::string around the bracket is needed: the conditional yields a plain character
    // pointer, and two of those cannot be added.
    data += (k ? "," : "") + std::string("[") + js_string(ms.names[k] + ".svg") + "," +
            js_string(label);
    // The script tests for this third element by the frame's length, so it must be absent, not
    // empty, when there is no drawdown.
    if (dd) data += "," + js_string(dd->names[k] + ".svg");
    data += "]";
  }
  // The comma after the last entry is harmless, as a script array may end with one.
  return data + "]},\n";
}

std::string wells_section(const PageContent& c) {
  std::string o = "<h2>Observation wells</h2>\n";
  if (c.hydrographs.empty()) o += "<p>The data set names no observation wells.</p>\n";
  // Wells are numbered from 1 by their place in the list, so the first picture is described as
  // observation well 1.
  for (std::size_t k = 0; k < c.hydrographs.size(); ++k)
    o += "<p><img src=\"" + c.hydrographs[k] + "\" alt=\"observation well " +
         std::to_string(k + 1) + "\"></p>\n";
  if (!c.hydrographs.empty())
    o += "<p class=\"note\">All samples: <a href=\"wells.csv\">wells.csv</a>.</p>\n";
  return o;
}

// The simulated values must be in the order of obs.rows and at least as many, because row k is
// paired with simulated[k] without a check.
std::string observed_section(const Observed& obs, const std::vector<double>& simulated) {
  std::string o =
      "<h2>Observed data</h2>\n<p class=\"note\">From " + xml_escape(obs.file) +
      ": each observation beside its simulated value (bilinear between the centres of the cells "
      "around it, "
      "linear in time between the reported maps, at the result files' full precision) and the "
      "residual, "
      "observed minus simulated. Also in <a href=\"residuals.csv\">residuals.csv</a>.</p>\n"
      "<table "
      "id=\"observed\">\n<tr><th>where</th><th>day</th><th>kind</th><th>observed</"
      "th><th>simulated</th>"
      "<th>residual</th>" +
      std::string(obs.weighted ? "<th>weight</th>" : "") + "</tr>\n";
  for (std::size_t k = 0; k < obs.rows.size(); ++k) {
    const Observation& r = obs.rows[k];
    const double sim = simulated[k];
    // Well numbers start at 1, so 0 marks a row placed by its x and y.
    const std::string where = r.well > 0 ? "well " + std::to_string(r.well)
                                         : "x " + g(r.x, 6) + " ft, y " + g(r.y, 6) + " ft";
    const std::string unit =
        r.kind == ObservedKind::head || r.kind == ObservedKind::drawdown ? " ft" : " mg/l";
    // The residual is taken from the full values and rounded only for display, so it can differ
    // slightly from the difference of the two numbers shown. An observed 12.5 against a simulated
    // 12.25 gives 0.25, positive where the run is too low. The weight cell follows the same flag
    // as its heading, which keeps the columns aligned.
    o += "<tr><td>" + where + "</td><td class=\"v\">" + g(r.days, 6) + "</td><td>" +
         kind_name(r.kind) + "</td><td class=\"v\">" + g(r.value, 6) + unit +
         "</td><td class=\"v\">" + g(sim, 6) + unit + "</td><td class=\"v\">" +
         g(r.value - sim, 4) + unit + "</td>" +
         (obs.weighted ? "<td class=\"v\">" + g(r.weight, 4) + "</td>" : std::string()) + "</tr>\n";
  }
  return o + "</table>\n";
}

std::string balance_section(const PageContent& c) {
  std::string o = "<h2>Chemical mass balance at the end of the run</h2>\n";
  bool any = false;
  for (const Balance* b : {&c.rep->conc_balance, &c.rep->oxy_balance}) {
    if (b->line == 0) continue;
    any = true;
    // The loop runs over addresses, so comparing pointers tells which of the two balances this is.
    o += "<h3>" + std::string(b == &c.rep->conc_balance ? "Contaminant" : "Oxygen") + ", at " +
         counted(g(b->days, 5), "day", "days") + " (" + counted(g(b->years, 5), "year", "years") +
         ")</h3>\n<table "
         "class=\"balance\">\n<tr><th>item</th><th>(mg/l)&middot;ft&sup3;</th><th>kg</th><th>key</"
         "th></tr>\n";
    for (const BalanceRow& r : balance_rows(*b)) {
      const bool pct = r.unit == "%";
      // The amount is the report's own printed text, not a number formatted again, so it matches
      // the report digit for digit. The kg cell stays blank for percentages and for masses that
      // are not finite.
      o += "<tr><td>" + xml_escape(r.name) + "</td><td class=\"v\">" + xml_escape(r.printed) +
           (pct ? " %" : "") + "</td><td class=\"v\">" +
           (pct || !std::isfinite(r.kg) ? std::string() : g(r.kg, 5)) + "</td><td><code>" +
           xml_escape(r.key) + "</code></td></tr>\n";
    }
    o += "</table>\n";
  }
  // The factor in the note comes from the volume: a cubic foot is about 28.3 litres, so 1 mg/l
  // over it is 28.3 mg.
  if (!any)
    o += "<p>The report holds no chemical mass balance.</p>\n";
  else
    o += "<p class=\"note\">Masses as printed in the report, in (mg/l)&middot;ft&sup3; (1 is 28.3 "
         "mg), and in kg. "
         "The first error divides the residual by the inflow (through the boundaries and by "
         "injection), the second "
         "by the initial mass stored less the net inflow. Also in <a "
         "href=\"mass_balance.csv\">mass_balance.csv</a>, "
         "by the keys shown.</p>\n";
  return o;
}

}  // namespace

// Escapes the title itself, so callers pass it raw; the rules go in as they are. The body is left
// open for the caller to fill and close.
std::string page_head(const std::string& title, std::string_view rules) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         xml_escape(title) + "</title>\n<style>\n" + std::string(rules) +
         "</style>\n</head>\n<body>\n";
}

std::string index_html(const PageContent& c) {
  const Dataset& ds = *c.ds;
  const std::string title = ds.title.empty() ? std::string("TERRAMIX II run") : ds.title;
  std::string o = page_head(title, std::string(PAGE_RULES) + STYLE);
  o += "<h1>" + xml_escape(title) + "</h1>\n";
  o += run_notes(c);
  std::string data = "const SERIES = [\n";
  // Section and script entry are made in the same pass, which keeps the element ids and the SERIES
  // indexes equal.
  for (std::size_t i = 0; i < c.series.size(); ++i) {
    const MapSeries& ms = *c.series[i];
    // Drawdown gets no section of its own: it is shown only beside the series whose key is "head",
    // and a null pointer there leaves the heads alone.
    const MapSeries* dd = ms.key == "head" ? c.drawdown : nullptr;
    o += series_section(ms, dd, i);
    data += series_frames(ms, dd);
  }
  data += "];\n";
  if (c.series.empty()) o += "<p>The run wrote no maps.</p>\n";
  o += wells_section(c);
  // Whoever sets the observations must set their simulated values as well, since only the first
  // pointer is tested.
  if (c.observed) o += observed_section(*c.observed, *c.simulated);
  o += balance_section(c);
  // The order is fixed: the script runs as soon as it is read, so the sliders, the pictures and
  // the selftest element must stand before it, and SERIES must be defined before the code that
  // uses it.
  o += "<pre id=\"selftest\"></pre>\n<script>\n" + data + SCRIPT + "</script>\n</body>\n</html>\n";
  return o;
}

}  // namespace tmx::maps
