/*
 * Builds the ensemble's report as one HTML string with its SVG pictures, its own style rules and
 * its script inside. ensemble_page writes the head and the opening figures, then appends the plume
 * maps, the well bands, the sensitivity charts and the members' table, each made by a function
 * that returns a closed piece of markup. The first three sections say in words when they have
 * nothing to show. In bands and correlations a value that is not finite counts as absent. STYLE
 * and SCRIPT find elements by the ids and classes written here, so these have to change together.
 */
#include "ensemble/page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "maps/draw.hpp"
#include "maps/maps.hpp"
#include "maps/pictures.hpp"
#include "model/model.hpp"

namespace tmx::ensemble {

namespace {

using maps::fixed;
using maps::xml_escape;

// An SVG for inline use: without its XML declaration.
std::string inline_svg(std::string svg) {
  // The declaration is not valid inside an HTML body. If no line end follows it, find gives npos,
  // npos + 1 wraps to 0 and nothing is erased.
  if (svg.starts_with("<?xml")) svg.erase(0, svg.find('\n') + 1);
  return svg;
}

// Escapes s itself, so callers pass plain text; escaping it beforehand would show the entities to
// the reader.
std::string text(double x, double y, const std::string& s, const char* anchor = "start",
                 int size = 12) {
  return "<text x=\"" + fixed(x, 1) + "\" y=\"" + fixed(y, 1) + "\" text-anchor=\"" + anchor +
         "\" font-size=\"" + std::to_string(size) + "\">" + xml_escape(s) + "</text>\n";
}

// The band of one well: P10 to P90 shaded, P50 drawn over it.
std::string band_svg(const WellBand& b, std::size_t well, std::size_t members) {
  // Size of the picture and its left, right, top and bottom margins, which leave a plot area of
  // 550 by 218 for the curves.
  const double W = 640, H = 300, L = 70, R = 20, T = 36, B = 46;
  // front and back need at least one sample time; bands_section leaves out wells that have none.
  double t0 = b.years.front(), t1 = b.years.back(), hi = 0;
  for (double v : b.p90)
    if (std::isfinite(v)) hi = std::fmax(hi, v);
  // A single sample time gives a span of zero, which X would divide by; one year is added to avoid
  // that.
  if (!(t1 > t0)) t1 = t0 + 1;
  const bool reached = hi > 0;
  // With no value above zero the scale would be empty and Y would divide by zero, so the axis runs
  // to 1 and a sentence is drawn in the plot later.
  if (!reached) hi = 1;
  double xs = 0, ys = 0;
  const std::vector<double> xt = maps::nice_ticks(t0, t1, 6, xs),
                            yt = maps::nice_ticks(0, hi, 5, ys);
  // The ranges grow to the outermost ticks, so no grid line or label falls outside the frame. X
  // and Y capture these variables by reference and must be used only after this.
  t0 = std::fmin(t0, xt.front());
  t1 = std::fmax(t1, xt.back());
  hi = std::fmax(hi, yt.back());
  const auto X = [&](double t) { return L + (t - t0) / (t1 - t0) * (W - L - R); };
  // SVG counts y downwards, hence the subtraction: a value of 0 lies at 254, and the top of the
  // scale at 254 - 218 = 36.
  const auto Y = [&](double v) { return H - B - v / hi * (H - T - B); };
  std::string o = "<svg class=\"band\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                  fixed(W, 0) + "\" height=\"" + fixed(H, 0) + "\" viewBox=\"0 0 " + fixed(W, 0) +
                  " " + fixed(H, 0) + "\" font-family=\"Helvetica,Arial,sans-serif\">\n";
  o += text(L, 18,
            "Observation well " + std::to_string(well) + " at column " + std::to_string(b.ix) +
                ", row " + std::to_string(b.iy) + ": " + std::to_string(members) + " members",
            "start", 13);
  for (double v : yt) {
    o += "<line x1=\"" + fixed(L, 1) + "\" x2=\"" + fixed(W - R, 1) + "\" y1=\"" + fixed(Y(v), 1) +
         "\" y2=\"" + fixed(Y(v), 1) + "\" stroke=\"#e0e0e0\"/>\n";
    o += text(L - 6, Y(v) + 4, fixed(v, maps::decimals_for(ys)), "end", 11);
  }
  for (double t : xt) o += text(X(t), H - B + 16, fixed(t, maps::decimals_for(xs)), "middle", 11);
  o += text((L + W - R) / 2, H - 8, "time (years)", "middle", 12);
  o += "<text transform=\"translate(16 " + fixed((T + H - B) / 2, 1) +
       ") rotate(-90)\" text-anchor=\"middle\" font-size=\"12\">concentration (mg/l)</text>\n";
  // The band is one closed outline: along P90 from left to right, then back along P10 from right
  // to left. Both runs in the same direction would make the polygon cross itself. Points that are
  // not finite are left out, and their neighbours are joined directly.
  std::string poly, line;
  for (std::size_t i = 0; i < b.years.size(); ++i)
    if (std::isfinite(b.p90[i]))
      poly += fixed(X(b.years[i]), 1) + "," + fixed(Y(b.p90[i]), 1) + " ";
  // The test comes before the decrement, so the unsigned index takes the values size - 1 down to 0
  // and the loop ends without running below zero.
  for (std::size_t i = b.years.size(); i-- > 0;)
    if (std::isfinite(b.p10[i]))
      poly += fixed(X(b.years[i]), 1) + "," + fixed(Y(b.p10[i]), 1) + " ";
  for (std::size_t i = 0; i < b.years.size(); ++i)
    if (std::isfinite(b.p50[i]))
      line += fixed(X(b.years[i]), 1) + "," + fixed(Y(b.p50[i]), 1) + " ";
  o += "<polygon class=\"p10-p90\" points=\"" + poly +
       "\" fill=\"#9ecae1\" fill-opacity=\"0.7\" stroke=\"none\"/>\n";
  o += "<polyline class=\"p50\" points=\"" + line +
       "\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"2\"/>\n";
  if (!reached)
    o += text((L + W - R) / 2, (T + H - B) / 2, "no member's concentration here rises above 0",
              "middle", 12);
  // The frame and the legend follow the band in the markup, so they are painted on top of it.
  o += "<rect x=\"" + fixed(L, 1) + "\" y=\"" + fixed(T, 1) + "\" width=\"" + fixed(W - L - R, 1) +
       "\" height=\"" + fixed(H - T - B, 1) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  o += "<rect x=\"" + fixed(W - R - 150, 1) + "\" y=\"" + fixed(T + 8, 1) +
       "\" width=\"18\" height=\"10\" fill=\"#9ecae1\"/>\n" +
       text(W - R - 126, T + 17, "P10 to P90", "start", 11);
  o += "<line x1=\"" + fixed(W - R - 150, 1) + "\" x2=\"" + fixed(W - R - 132, 1) + "\" y1=\"" +
       fixed(T + 31, 1) + "\" y2=\"" + fixed(T + 31, 1) +
       "\" stroke=\"#d62728\" stroke-width=\"2\"/>\n" +
       text(W - R - 126, T + 35, "P50", "start", 11);
  return o + "</svg>\n";
}

// The inputs' rank correlations with one summary value, the strongest on top.
std::string tornado_svg(const Sensitivity& s, std::size_t j) {
  // Holds input indexes, not values, so that after sorting a bar still finds its name and its
  // correlation. Inputs without a finite correlation get no bar.
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < s.inputs.size(); ++k)
    if (std::isfinite(s.rho[k][j])) order.push_back(k);
  // Ranked by size without regard to sign, so -0.8 stands above 0.6; the stable sort leaves ties
  // in the order of the inputs.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::fabs(s.rho[a][j]) > std::fabs(s.rho[b][j]);
  });
  const double W = 560, L = 150, R = 60, T = 40, bar = 26, B = 30;
  // The height grows with the bars, three of them giving 40 + 78 + 30 = 148, and room for one is
  // kept even with none, for the sentence drawn instead.
  const double H = T + bar * static_cast<double>(std::max<std::size_t>(order.size(), 1)) + B;
  // The zero line lies at 325, and a correlation of 1 in size reaches 175 from it, to the edge of
  // the plot.
  const double mid = (L + W - R) / 2, half = (W - R - L) / 2;
  std::string o = "<svg class=\"tornado\" data-summary=\"" + xml_escape(s.outputs[j]) +
                  "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(W, 0) +
                  "\" height=\"" + fixed(H, 0) + "\" viewBox=\"0 0 " + fixed(W, 0) + " " +
                  fixed(H, 0) + "\" font-family=\"Helvetica,Arial,sans-serif\">\n";
  o += text(10, 18, s.outputs[j] + ": rank correlation with each varied value", "start", 13);
  for (double v : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    const double x = mid + v * half;
    o += "<line x1=\"" + fixed(x, 1) + "\" x2=\"" + fixed(x, 1) + "\" y1=\"" + fixed(T - 6, 1) +
         "\" y2=\"" + fixed(H - B, 1) + "\" stroke=\"" + (v == 0 ? "#444" : "#e0e0e0") + "\"/>\n";
    o += text(x, H - B + 16, v > 0 ? "+" + fixed(v, 1) : fixed(v, 1), "middle", 11);
  }
  if (order.empty())
    o += text(mid, T + 17, "no correlation: too few complete members, or a constant value",
              "middle", 11);
  for (std::size_t r = 0; r < order.size(); ++r) {
    const std::size_t k = order[r];
    const double rho = s.rho[k][j], y = T + bar * static_cast<double>(r);
    // A rect cannot have a negative width, so a negative bar starts at its far end: rho = -0.4
    // gives x0 = 325 - 70 = 255 and a width of 70, ending on the zero line.
    const double x0 = rho < 0 ? mid + rho * half : mid, w = std::fabs(rho) * half;
    char v[16];
    std::snprintf(v, sizeof v, "%+.2f", rho);
    o += text(L - 8, y + 17, s.inputs[k], "end", 12);
    o += "<rect class=\"bar\" data-input=\"" + xml_escape(s.inputs[k]) + "\" data-rho=\"" + v +
         "\" x=\"" + fixed(x0, 1) + "\" y=\"" + fixed(y + 4, 1) + "\" width=\"" + fixed(w, 1) +
         "\" height=\"" + fixed(bar - 8, 1) + "\" fill=\"" + (rho < 0 ? "#4575b4" : "#d73027") +
         "\"/>\n";
    // The figure goes on the outer side of the bar, away from the zero line.
    o += text(rho < 0 ? x0 - 4 : x0 + w + 4, y + 17, v, rho < 0 ? "end" : "start", 11);
  }
  return o + "</svg>\n";
}

// The ensemble's page's own rules, after the shared ones.
const char* const STYLE =
    "svg{max-width:100%;height:auto}"
    ".row{display:flex;flex-wrap:wrap;gap:1em;align-items:flex-start}\n"
    "table{border-collapse:collapse;margin:.5em 0;font-size:.9em}"
    "td,th{padding:.15em .6em;text-align:right}"
    "th{position:sticky;top:0;background:#fff}td.t,th.t{text-align:left}"
    "tr:nth-child(even){background:#f4f4f4}tr.failed{color:#b00}\n"
    ".note{color:#666;font-size:.9em}.wide{overflow-x:auto;max-height:40em}\n";

// Runs only when the page is opened with #selftest. It reports what the browser really built, such
// as the width of the first map and the number of bands, bars and table rows, as one line of text
// in an added pre element, so the page can be checked without looking at it. A missing map gives
// map-drawn=0, and a missing tornado an empty list. Renaming an id or class it queries changes its
// figures or stops it.
const char* const SCRIPT = R"JS(
function selftest() {
  const q = function (s) { return document.querySelectorAll(s); };
  const levels = Array.from(q("#exceedance path[data-level]")).map(function (p) { return p.getAttribute("data-level"); });
  const tornado = q("svg.tornado")[0];
  const bars = tornado ? Array.from(tornado.querySelectorAll("rect.bar")).map(function (b) {
    return b.getAttribute("data-input") + b.getAttribute("data-rho"); }) : [];
  const map = q("#exceedance svg")[0];
  const drawn = map ? map.getBoundingClientRect().width > 100 : false;
  const r = ["selftest members=" + document.getElementById("members").textContent,
             "map-drawn=" + (drawn ? 1 : 0), "contours=" + levels.join("/"),
             "bands=" + q("svg.band polygon.p10-p90").length + "/" + q("svg.band polyline.p50").length,
             "tornado=" + bars.join(";"), "rows=" + q("#summary tbody tr").length, "end"];
  const pre = document.createElement("pre");
  pre.id = "selftest";
  pre.textContent = r.join(" ");
  document.body.appendChild(pre);
}
if (location.hash === "#selftest") selftest();
)JS";

// The summary values a hydrogeologist asks about first, where any varied
// value correlates with them: the plume's area, the peaks at the wells, the
// mass left; then the others.
std::vector<std::size_t> tornado_order(const Sensitivity& s) {
  // Two lists keep each group in the order of the outputs.
  std::vector<std::size_t> first, then;
  for (std::size_t j = 0; j < s.outputs.size(); ++j) {
    const std::string& n = s.outputs[j];
    bool any = false;
    for (std::size_t k = 0; k < s.inputs.size(); ++k) any = any || std::isfinite(s.rho[k][j]);
    if (!any) continue;  // a peak no member reaches, a value no member varies
    // The area goes to the front wherever it is met: outputs mass_dissolved, then a well's peak,
    // then area_above_sq_ft come out as area, mass, peak.
    if (n == "area_above_sq_ft")
      first.insert(first.begin(), j);
    else if (n.ends_with("_peak_mg_l") || n == "mass_dissolved")
      first.push_back(j);
    else
      then.push_back(j);
  }
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::string plume_section(const PageContent& c, const std::string& thr) {
  const maps::Dataset& ds = *c.ds;
  std::string o = "<h2>Where the plume is likely: members above " + xml_escape(thr) + "</h2>\n";
  // An empty share stands for both cases named in the sentence, so the rest of the section can
  // rely on having a field to draw.
  if (c.share.empty()) {
    o += "<p>No map: no member is complete, or the plan asks for none (maps = no).</p>\n";
    return o;
  }
  const std::string when =
      "final map, " + fixed(c.time / DAY, 1) + " days; " + std::to_string(c.complete) + " members";
  // One picture description serves both maps. It holds pointers to the dataset and to the fields
  // in c, which must stay in place until map_svg has returned.
  maps::MapPicture pic;
  pic.ds = &ds;
  pic.subgrid = true;
  pic.v = &c.share;
  // A share lies between 0 and 1, so the scale is fixed and does not stretch to the largest share
  // found; pages of different ensembles can be compared.
  pic.lo = 0;
  pic.hi = 1;
  // The note under the maps names these three contours in words, so a change here needs one there
  // too.
  pic.levels = {0.1, 0.5, 0.9};
  pic.quantity = "Share of the members above " + thr;
  pic.unit = "share";
  pic.when = when;
  pic.period = ds.npmp;
  o += "<div class=\"row\"><div id=\"exceedance\">" + inline_svg(maps::map_svg(pic)) + "</div>";
  double hi = 0;
  for (double v : c.p50)
    if (std::isfinite(v)) hi = std::fmax(hi, v);
  // The first map is already text by now, so the description can be turned to the median. The
  // dataset, the lower bound of 0, the time and the period carry over; the contour levels belong
  // to shares and are cleared.
  pic.v = &c.p50;
  // Where the median is 0 everywhere the scale still needs some extent, so it runs to 1.
  pic.hi = hi > 0 ? hi : 1;
  pic.levels.clear();
  pic.quantity = "Contaminant, median of the members (P50)";
  pic.unit = "mg/l";
  o += "<div id=\"median\">" + inline_svg(maps::map_svg(pic)) + "</div></div>\n";
  o += "<p class=\"note\">The contours join the cells where 10 %, 50 % and 90 % of the complete "
       "members are "
       "above the threshold at the final map. Exports in maps/: exceedance, contaminant_p10, "
       "_p50 and _p90 "
       "(.csv.gz, .vti, .pvd).</p>\n";
  return o;
}

std::string bands_section(const PageContent& c) {
  std::string o = "<h2>Observation wells: the P10 to P90 band and the P50</h2>\n";
  if (c.bands.empty())
    o += "<p>No band: the data set names no observation well, or no member is complete.</p>\n";
  o += "<div class=\"row\">";
  // The number is the well's place in bands plus one, not a count of the pictures: if the second
  // of three wells has no sample times, the others are still labelled 1 and 3.
  for (std::size_t k = 0; k < c.bands.size(); ++k)
    if (!c.bands[k].years.empty()) o += band_svg(c.bands[k], k + 1, c.complete);
  o += "</div>\n";
  if (!c.bands.empty())
    o += "<p class=\"note\">At the sample times of the first complete member, the others "
         "interpolated linearly in "
         "time; the numbers are in maps/wells_band.csv.</p>\n";
  return o;
}

std::string sensitivity_section(const Sensitivity* s) {
  std::string o = "<h2>Which varied value drives which result</h2>\n";
  // A null pointer and a list without inputs are answered alike, so the code below may dereference
  // s freely.
  if (!s || s->inputs.empty()) return o + "<p>No sensitivity: nothing is varied.</p>\n";
  o += "<p class=\"note\">Spearman's rank correlation over the complete members: +1 where a "
       "result always grows "
       "with the value, &minus;1 where it always falls, near 0 where the value does not drive it. "
       "All figures: sensitivity.csv.</p>\n<div class=\"row\">";
  const std::vector<std::size_t> order = tornado_order(*s);
  if (order.empty()) o += "<p>No result varies with the members' values.</p>\n";
  // At most the first four results of tornado_order get a chart; the table after them holds every
  // result.
  for (std::size_t r = 0; r < order.size() && r < 4; ++r) o += tornado_svg(*s, order[r]);
  o += "</div>\n<div class=\"wide\"><table id=\"sensitivity\"><thead><tr><th "
       "class=\"t\">value</th>";
  for (const std::string& out : s->outputs) o += "<th>" + xml_escape(out) + "</th>";
  o += "</tr></thead><tbody>\n";
  for (std::size_t k = 0; k < s->inputs.size(); ++k) {
    o += "<tr><td class=\"t\">" + xml_escape(s->inputs[k]) + "</td>";
    for (std::size_t j = 0; j < s->outputs.size(); ++j) {
      // Starts as an empty string, so a correlation that is not finite leaves its cell blank
      // instead of showing "nan".
      char v[16] = "";
      if (std::isfinite(s->rho[k][j])) std::snprintf(v, sizeof v, "%+.2f", s->rho[k][j]);
      o += std::string("<td>") + v + "</td>";
    }
    o += "</tr>\n";
  }
  return o + "</tbody></table></div>\n";
}

std::string members_section(const PageContent& c) {
  // A table of a million rows would not open: the first thousand, and the file.
  constexpr std::size_t SHOWN = 1000;
  std::string o = "<h2>The members</h2>\n";
  // The first row is the header and is not counted. An empty table is caught first, as size() - 1
  // would wrap to a huge number.
  const std::size_t rows = c.table.empty() ? 0 : c.table.size() - 1;
  if (rows > SHOWN)
    o += "<p class=\"note\">The first " + std::to_string(SHOWN) + " of " + std::to_string(rows) +
         " members; all of them are in summary.csv.</p>\n";
  else
    o += "<p class=\"note\">As in summary.csv.</p>\n";
  o += "<div class=\"wide\"><table id=\"summary\"><thead><tr>";
  // 0 doubles as "not found", which works as long as the status is not the first column; without a
  // status column no row is marked as failed.
  std::size_t status_col = 0;
  if (!c.table.empty())
    for (std::size_t f = 0; f < c.table[0].size(); ++f) {
      if (c.table[0][f] == "status" && status_col == 0) status_col = f;
      o += "<th" + std::string(f == 0 || c.table[0][f] == "message" ? " class=\"t\"" : "") + ">" +
           xml_escape(c.table[0][f]) + "</th>";
    }
  o += "</tr></thead><tbody>\n";
  for (std::size_t r = 1; r <= rows && r <= SHOWN; ++r) {
    const auto& row = c.table[r];
    // Any status other than the text "0" marks the row, and a row too short to have the field is
    // left unmarked.
    const bool failed = status_col && status_col < row.size() && row[status_col] != "0";
    o += failed ? "<tr class=\"failed\">" : "<tr>";
    // The header is looked up by the row's own field index, so a row must not have more fields
    // than the header.
    for (std::size_t f = 0; f < row.size(); ++f)
      o += "<td" + std::string(f == 0 || c.table[0][f] == "message" ? " class=\"t\"" : "") + ">" +
           xml_escape(row[f]) + "</td>";
    o += "</tr>\n";
  }
  return o + "</tbody></table></div>\n";
}

}  // namespace

// c.ds must point to a dataset even when no member is complete, since the title and the file name
// come from it.
std::string ensemble_page(const PageContent& c) {
  const maps::Dataset& ds = *c.ds;
  const std::string title =
      (ds.title.empty() ? std::string("TERRAMIX II") : ds.title) + ": ensemble";
  // Kept as plain text and escaped where it enters the markup.
  const std::string thr = maps::num(c.threshold) + " mg/l";
  // The page's own rules come after the shared ones, because in CSS the later of two equally
  // specific rules wins.
  std::string o = maps::page_head(title, std::string(maps::PAGE_RULES) + STYLE);
  o += "<h1>" + xml_escape(title) + "</h1>\n";
  o += "<p><span id=\"members\">" + std::to_string(c.members) + "</span> members of " +
       xml_escape(c.plan) + ": " + std::to_string(c.complete) + " complete, " +
       std::to_string(c.failed) + " failed" +
       (c.failed ? " (their rows are marked in the table below)" : "") + ". Base data set " +
       xml_escape(ds.file) + "; threshold " + xml_escape(thr) + ".</p>\n";

  o += plume_section(c, thr);
  o += bands_section(c);
  o += sensitivity_section(c.sensitivity);
  o += members_section(c);
  // The script stands at the end of the body, so the elements it looks up have been parsed by the
  // time it runs.
  o += "<script>\n" + std::string(SCRIPT) + "</script>\n</body>\n</html>\n";
  return o;
}

}  // namespace tmx::ensemble
