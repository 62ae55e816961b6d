/*
 * Turns a finished fit into its result set: CSV tables, SVG charts and one HTML page. Each builder
 * reads the plan, the observations and the fit and returns a whole string; only write_outputs
 * touches the disk. The page calls the same chart builders that give the separate SVG files, so
 * the two agree. Nothing here computes statistics, so the standard errors, intervals, correlation
 * and sensitivities must already be in the fit. Parameters are matched by position across the plan
 * and the fit, and observations by position across the rows and the simulated values.
 */
#include "calibrate/outputs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "maps/draw.hpp"
#include "maps/maps.hpp"
#include "maps/pictures.hpp"
#include "model/errors.hpp"

namespace tmx::calibrate {

namespace fs = std::filesystem;

namespace {

using maps::csv_field;
using maps::num;
using maps::xml_escape;

// A NaN or infinite value becomes an empty CSV cell, which is how a statistic that could not be
// computed appears in the tables.
std::string field(double v) { return std::isfinite(v) ? num(v) : std::string(); }

// Where an observation was made, as the tables and legends name it.
std::string place(const maps::Observation& o) {
  // Well number 0 means the observation is located by its coordinates instead, so a row gives
  // either "well 3" or "(x, y)". The result also serves as the grouping key in residuals_svg.
  if (o.well) return "well " + std::to_string(o.well);
  return "(" + num(o.x) + ", " + num(o.y) + ")";
}

// Every kind other than head and drawdown is labelled mg/l, so a new kind measured in something
// else has to be named here.
const char* unit_of(maps::ObservedKind k) {
  return k == maps::ObservedKind::head || k == maps::ObservedKind::drawdown ? "ft" : "mg/l";
}

// Curves take these in turn and wrap around: with ten entries, the eleventh curve has the colour
// of the first.
const char* const COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                               "#17becf", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22"};

std::string px(double v) { return maps::fixed(v, 1); }

// The content t is escaped here, so callers pass it raw; attrs is inserted as it stands and must
// already be well-formed attribute markup.
std::string text(double x, double y, const std::string& t, const std::string& attrs = "") {
  return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\"" + (attrs.empty() ? "" : " " + attrs) +
         ">" + xml_escape(t) + "</text>\n";
}

// Leaves the svg element open, so the caller has to append the closing tag. The viewBox repeats
// the width and height, which makes one drawing unit one pixel at the natural size.
std::string svg_open(double w, double h) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "width=\"" +
         px(w) + "\" height=\"" + px(h) + "\" viewBox=\"0 0 " + px(w) + " " + px(h) +
         "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"12\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

// The kinds the observations hold, in their order.
std::vector<maps::ObservedKind> kinds_of(const maps::Observed& obs) {
  // Each kind is listed once, at its first appearance: head, drawdown, head gives head, drawdown.
  // Both panel charts take their panels from this list, so their panels come in the same order.
  std::vector<maps::ObservedKind> k;
  for (const maps::Observation& o : obs.rows)
    if (std::find(k.begin(), k.end(), o.kind) == k.end()) k.push_back(o.kind);
  return k;
}

// An XML declaration may stand only at the very start of a document, so it is cut off before a
// chart is placed inside the page. Text with no svg element comes back unchanged.
std::string without_declaration(const std::string& svg) {
  const std::size_t p = svg.find("<svg");
  return p == std::string::npos ? svg : svg.substr(p);
}

// Rounds to significant digits, not decimals: 0.000123456789 gives 0.000123457 at the default six.
// A non-finite value becomes a dash, where the CSV tables leave the cell empty.
std::string html_number(double v, int digits = 6) {
  if (!std::isfinite(v)) return "&ndash;";
  char b[48];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

}  // namespace

namespace {

// The fit stopped against a bound: the interval there is the linear one of an
// unconstrained fit and says little.
bool at_bound(const Parameter& p, double v) { return v <= p.lower || v >= p.upper; }

}  // namespace

// Only an estimate exactly on or beyond a bound is marked in the last column, not one merely close
// to it. Statistics that are NaN leave their cells empty, while start, lower and upper are written
// without that check.
std::string parameters_csv(const Plan& plan, const Fit& f) {
  std::string o =
      "name,estimate,standard_error,ci_low,ci_high,css,identifiable,log,start,lower,upper,at_"
      "bound\n";
  for (std::size_t j = 0; j < f.n; ++j) {
    const Parameter& p = plan.parameters[j];
    o += csv_field(p.name) + "," + field(f.estimate[j]) + "," + field(f.se[j]) + "," +
         field(f.ci_low[j]) + "," + field(f.ci_high[j]) + "," + field(f.css[j]) + "," +
         (f.unidentifiable[j] ? "no" : "yes") + "," + (p.log ? "yes" : "no") + "," + num(p.start) +
         "," + num(p.lower) + "," + num(p.upper) + "," +
         (at_bound(p, f.estimate[j]) ? "yes" : "no") + "\n";
  }
  return o;
}

// The header runs over the plan's parameters and the rows over f.n, so the two counts must be
// equal for the table to be square.
std::string correlation_csv(const Plan& plan, const Fit& f) {
  std::string o = "name";
  for (const Parameter& p : plan.parameters) o += "," + csv_field(p.name);
  o += "\n";
  for (std::size_t j = 0; j < f.n; ++j) {
    o += csv_field(plan.parameters[j].name);
    // The matrix is stored row by row: with n = 3, row 1 and column 2 (counted from 0) is element
    // 1 * 3 + 2 = 5.
    for (std::size_t l = 0; l < f.n; ++l) o += "," + field(f.correlation[j * f.n + l]);
    o += "\n";
  }
  return o;
}

std::string sensitivities_csv(const Plan& plan, const Fit& f) {
  // Composite scaled sensitivity, then its share of the largest.
  double most = 0;
  // A NaN sensitivity is passed over, because std::max keeps its first argument when the
  // comparison is false.
  for (double c : f.css) most = std::max(most, c);
  std::string o = "name,css,css_share,identifiable\n";
  // Sensitivities of 4 and 0.02 give shares of 1 and 0.005. When the largest is 0 the share is
  // written as 0, which avoids dividing 0 by 0. The identifiable column is taken from the fit and
  // not worked out again from the share.
  for (std::size_t j = 0; j < f.n; ++j)
    o += csv_field(plan.parameters[j].name) + "," + field(f.css[j]) + "," +
         field(most > 0 ? f.css[j] / most : 0) + "," + (f.unidentifiable[j] ? "no" : "yes") + "\n";
  return o;
}

// A row fills either the well cell or the x and y cells and leaves the others empty, so the column
// count stays the same. The fit must hold one simulated value per observation row.
std::string residuals_csv(const maps::Observed& obs, const Fit& f) {
  std::string o =
      "line,well,x,y,time_days,kind,observed,simulated,residual,weight,weighted_residual\n";
  for (std::size_t i = 0; i < obs.rows.size(); ++i) {
    const maps::Observation& r = obs.rows[i];
    // Observed minus simulated, so a positive residual means the model is too low. The weighted
    // residual uses the root of the weight so that its square is that row's share of the
    // objective: weight 4 and residual 0.5 give 2 * 0.5 = 1, and 1 squared equals 4 * 0.25.
    const double res = r.value - f.sim[i];
    o += std::to_string(r.line) + "," + (r.well ? std::to_string(r.well) : std::string()) + "," +
         (r.well ? std::string() : num(r.x)) + "," + (r.well ? std::string() : num(r.y)) + "," +
         num(r.days) + "," + maps::kind_name(r.kind) + "," + num(r.value) + "," + num(f.sim[i]) +
         "," + num(res) + "," + num(r.weight) + "," + num(std::sqrt(r.weight) * res) + "\n";
  }
  return o;
}

// The trailing columns are named from the plan but filled from each iteration's own vector, so
// that vector must keep the plan's order and length. Refused steps are written too, with "no"
// under accepted.
std::string iterations_csv(const Plan& plan, const Fit& f) {
  std::string o = "iteration,objective,accepted";
  for (const Parameter& p : plan.parameters) o += "," + csv_field(p.name);
  o += "\n";
  for (const Iteration& it : f.iterations) {
    o += std::to_string(it.number) + "," + num(it.objective) + "," + (it.accepted ? "yes" : "no");
    for (double v : it.p) o += "," + num(v);
    o += "\n";
  }
  return o;
}

// Draws one square panel per kind, side by side, with simulated values across and observed values
// up.
std::string fit_svg(const maps::Observed& obs, const Fit& f) {
  const std::vector<maps::ObservedKind> kinds = kinds_of(obs);
  const double S = 260, ML = 64, GAP = 40, top = 40;
  // Each panel takes 260 + 64 + 40 = 364 units after the first margin, so one kind gives a width
  // of 428 and two give 792. The advance of left at the end of the loop must use the same sum.
  const double width = ML + static_cast<double>(kinds.size()) * (S + ML + GAP);
  std::string o = svg_open(width, top + S + 50);
  o += text(ML, 22, "Observed against simulated, with the 1:1 line",
            "font-size=\"14\" font-weight=\"bold\"");
  double left = ML;
  for (maps::ObservedKind k : kinds) {
    // Both axes share one range, taken over observed and simulated values together. std::fmin and
    // std::fmax ignore a NaN operand, so a NaN value does not spoil the range.
    double lo = 1e300, hi = -1e300;
    for (std::size_t i = 0; i < obs.rows.size(); ++i)
      if (obs.rows[i].kind == k)
        for (double v : {obs.rows[i].value, f.sim[i]}) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
    // When all values are equal the range would have no width and the scaling below would divide
    // by zero. Values all at 10 become 9 to 11, and 8.9 to 11.1 after the padding.
    if (!(hi > lo)) lo -= 1, hi += 1;
    const double pad = (hi - lo) * 0.05;
    lo -= pad;
    hi += pad;
    // The step goes to nice_ticks before decimals_for reads it, so these calls must stay in this
    // order. One set of ticks serves both axes.
    double step = 1;
    const std::vector<double> ticks = maps::nice_ticks(lo, hi, 5, step);
    const int dec = maps::decimals_for(step);
    // SVG y grows downward, so Y subtracts where X adds. With left = 64 and a range of 0 to 100,
    // the value 25 falls at x = 64 + 65 = 129 and y = 300 - 65 = 235.
    const auto X = [&](double v) { return left + (v - lo) / (hi - lo) * S; };
    const auto Y = [&](double v) { return top + S - (v - lo) / (hi - lo) * S; };
    o += "<g class=\"panel\" data-kind=\"" + std::string(maps::kind_name(k)) + "\">\n";
    o += "<rect x=\"" + px(left) + "\" y=\"" + px(top) + "\" width=\"" + px(S) + "\" height=\"" +
         px(S) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
    for (double t : ticks) {
      // A tick outside the padded range would put its grid lines and labels outside the frame.
      if (t < lo || t > hi) continue;
      o += "<line x1=\"" + px(X(t)) + "\" y1=\"" + px(top) + "\" x2=\"" + px(X(t)) + "\" y2=\"" +
           px(top + S) + "\" stroke=\"#dddddd\"/>\n";
      o += "<line x1=\"" + px(left) + "\" y1=\"" + px(Y(t)) + "\" x2=\"" + px(left + S) +
           "\" y2=\"" + px(Y(t)) + "\" stroke=\"#dddddd\"/>\n";
      o += text(X(t), top + S + 14, maps::fixed(t, dec), "text-anchor=\"middle\"");
      o += text(left - 4, Y(t) + 4, maps::fixed(t, dec), "text-anchor=\"end\"");
    }
    // Because the axes share a range, the line of equality runs from corner to corner. A point
    // above it was observed higher than simulated, which is a positive residual.
    o += "<line class=\"one-to-one\" x1=\"" + px(X(lo)) + "\" y1=\"" + px(Y(lo)) + "\" x2=\"" +
         px(X(hi)) + "\" y2=\"" + px(Y(hi)) + "\" stroke=\"#888888\" stroke-dasharray=\"5 4\"/>\n";
    // The hover title is built by hand and not through text(), so the place has to be escaped
    // here.
    for (std::size_t i = 0; i < obs.rows.size(); ++i)
      if (obs.rows[i].kind == k)
        o += "<circle class=\"obs\" cx=\"" + px(X(f.sim[i])) + "\" cy=\"" +
             px(Y(obs.rows[i].value)) + "\" r=\"3\" fill=\"#1f77b4\" fill-opacity=\"0.7\"><title>" +
             xml_escape(place(obs.rows[i])) + ", " + num(obs.rows[i].days) +
             " days</title></circle>\n";
    const std::string name = std::string(maps::kind_name(k)) + " (" + unit_of(k) + ")";
    o += text(left + S / 2, top + S + 32, "simulated " + name, "text-anchor=\"middle\"");
    // The rotation is centred on the label's own anchor point, so the label turns in place; the
    // coordinates in the transform must match those given to text().
    o += text(left - 44, top + S / 2, "observed " + name,
              "text-anchor=\"middle\" transform=\"rotate(-90 " + px(left - 44) + " " +
                  px(top + S / 2) + ")\"");
    o += "</g>\n";
    left += S + ML + GAP;
  }
  return o + "</svg>\n";
}

// Builds one panel per kind and, within it, one curve per place, then leaves the drawing to
// maps::chart_svg.
std::string residuals_svg(const maps::Observed& obs, const Fit& f) {
  std::vector<maps::Panel> panels;
  for (maps::ObservedKind k : kinds_of(obs)) {
    maps::Panel p;
    p.y_label = std::string(maps::kind_name(k)) + " residual (" + unit_of(k) + ")";
    // The map groups the points, but its keys sort as text, with "well 10" before "well 2". The
    // separate order list keeps the places as they first appear, and that order decides both
    // curves and colours.
    std::map<std::string, std::vector<std::pair<double, double>>> at;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < obs.rows.size(); ++i) {
      if (obs.rows[i].kind != k) continue;
      const std::string w = place(obs.rows[i]);
      // This test has to come before the next line, because at[w] creates the entry and the place
      // would then never be added to order.
      if (!at.count(w)) order.push_back(w);
      at[w].push_back({obs.rows[i].days, obs.rows[i].value - f.sim[i]});
    }
    for (std::size_t c = 0; c < order.size(); ++c) {
      auto pts = at[order[c]];
      // Pairs compare by time first and then by residual, so the curve runs forward in time even
      // when the observations are not listed that way.
      std::stable_sort(pts.begin(), pts.end());
      maps::Curve cv;
      cv.name = order[c];
      cv.colour = COLOURS[c % std::size(COLOURS)];
      for (const auto& [t, r] : pts) cv.x.push_back(t), cv.y.push_back(r);
      p.curves.push_back(cv);
    }
    panels.push_back(p);
  }
  return maps::chart_svg({"Residuals at each well over time", "observed - simulated"},
                         "time (days)", panels);
}

// Plots accepted iterations only: a refused step records the objective at a point the fit did not
// move to. An objective of 1000 is drawn at 3.
std::string objective_svg(const Fit& f) {
  maps::Panel p;
  p.y_label = "log10 of the objective";
  maps::Curve c;
  c.name = "accepted";
  c.colour = COLOURS[0];
  for (const Iteration& it : f.iterations)
    if (it.accepted) {
      c.x.push_back(it.number);
      // Zero has no finite logarithm, so NaN is stored instead. A value is still added, which
      // keeps x and y the same length.
      c.y.push_back(it.objective > 0 ? std::log10(it.objective) : std::nan(""));
    }
  p.curves.push_back(c);
  return maps::chart_svg({"The objective by iteration", "weighted sum of squared residuals"},
                         "iteration", {p});
}

namespace {

// The selectors rely on class names and ids that the section builders write, so a rename has to be
// made in both places. The selftest block stays hidden even after the script has filled it.
const char* const STYLE =
    R"CSS(body { font-family: Helvetica, Arial, sans-serif; margin: 1.5em; color: #222; max-width: 1200px; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: 2px 8px; text-align: right; }
th:first-child, td:first-child { text-align: left; }
.warn { color: #a40000; font-weight: bold; }
.scroll { max-height: 28em; overflow-y: auto; display: inline-block; }
pre#selftest { display: none; }
)CSS";

// Opened with "#selftest" the page counts the pictures that the browser laid
// out with a size, the rows of its tables and the parameters it names
// unidentifiable, and writes it into the page for a headless browser.
const char* const SCRIPT = R"JS(
if (location.hash === "#selftest") {
  const pics = Array.from(document.querySelectorAll("figure svg"));
  const drawn = pics.filter(function (s) { const b = s.getBBox(); return b.width > 0 && b.height > 0; }).length;
  const rows = function (id) { return document.querySelectorAll("#" + id + " tbody tr").length; };
  const un = Array.from(document.querySelectorAll(".unidentifiable")).map(function (e) { return e.dataset.name; });
  const pre = document.getElementById("selftest");
  pre.textContent = "selftest pictures=" + pics.length + " drawn=" + drawn + " parameters=" + rows("parameters") +
      " residuals=" + rows("residuals") + " iterations=" + rows("iterations") +
      " unidentifiable=" + (un.length ? un.join("|") : "none") + " end";
}
)JS";

// The fit in a few lines: the plan, how the fit stopped, and each value the
// observations cannot tell.
std::string fit_summary(const Plan& plan, const maps::Observed& obs, const Fit& f) {
  std::string o;
  o += "<h1>Calibration of " + xml_escape(plan.dataset.filename().string()) + "</h1>\n";
  o += "<p>Plan " + xml_escape(plan.file.string()) + ", observations " + xml_escape(obs.file) +
       " (" + std::to_string(f.m) + " observations, " + std::to_string(f.n) + " parameters).</p>\n";
  // The count is the number of the last iteration, not the length of the list, because iteration 0
  // is the start: entries 0 to 7 read as 7 iterations. The warning style appears when the fit
  // stopped at the iteration limit or failed.
  o += "<p id=\"stop\"" + std::string(f.converged() ? "" : " class=\"warn\"") + ">" +
       xml_escape(f.stop_text) + " after " +
       std::to_string(f.iterations.empty() ? 0 : f.iterations.back().number) +
       " iterations. Objective &Phi; = " + html_number(f.phi) +
       ", s&sup2; = &Phi;/(m &minus; n) = " + html_number(f.s2) + ".</p>\n";
  o += "<p>The final run is kept in <code>final/</code> as an ordinary run (<code>terramix-maps "
       "member.dat "
       "member.rep</code> there draws it).</p>\n";
  // The script finds these paragraphs by the unidentifiable class and reads the name from
  // data-name. The "1 %" in the text is a literal that repeats UNIDENTIFIABLE_CSS, so the two must
  // be changed together.
  for (std::size_t j = 0; j < f.n; ++j)
    if (f.unidentifiable[j])
      o += "<p class=\"warn unidentifiable\" data-name=\"" + xml_escape(plan.parameters[j].name) +
           "\">" + xml_escape(plan.parameters[j].name) +
           " is unidentifiable: the observations hardly see it (composite scaled sensitivity " +
           html_number(f.css[j], 3) +
           ", below 1 % of the largest). Its estimate is its start value's "
           "neighbourhood, not a fit; it has no standard error.</p>\n";
  return o;
}

// Shows much the same values as parameters_csv, but rounded for reading. The table id and the
// tbody are what the script uses to count rows, here and in the iterations and residuals tables.
std::string parameters_section(const Plan& plan, const Fit& f) {
  std::string o;
  o += "<h2>Parameters</h2>\n<table "
       "id=\"parameters\"><thead><tr><th>name</th><th>estimate</th><th>standard "
       "error</th><th>95 % interval</th><th>composite scaled "
       "sensitivity</th><th>start</th><th>bounds</th></tr>"
       "</thead><tbody>\n";
  for (std::size_t j = 0; j < f.n; ++j) {
    const Parameter& p = plan.parameters[j];
    // The mark warns the reader that the interval in this row takes no account of the bound.
    const bool bound = at_bound(p, f.estimate[j]);
    o += "<tr><td>" + xml_escape(p.name) + (p.log ? " (log)" : "") + "</td><td>" +
         html_number(f.estimate[j]) + (bound ? " <span class=\"warn\">at its bound</span>" : "") +
         "</td><td>" + html_number(f.se[j], 3) + "</td><td>" + html_number(f.ci_low[j]) + " to " +
         html_number(f.ci_high[j]) + "</td><td>" + html_number(f.css[j], 3) + "</td><td>" +
         html_number(p.start) + "</td><td>" + html_number(p.lower) + " to " + html_number(p.upper) +
         "</td></tr>\n";
  }
  o += "</tbody></table>\n";
  o += "<p>Standard errors and linear 95 % intervals from s&sup2;(J&#7488;WJ)<sup>&minus;1</sup> "
       "in the estimated "
       "(log where marked) parameters, with Student's t for m &minus; n degrees of freedom; a log "
       "parameter's "
       "interval is back-transformed.</p>\n";
  return o;
}

// The empty first heading stands over the column of row names. Elements are picked as in
// correlation_csv, and undefined ones show as a dash.
std::string correlation_section(const Plan& plan, const Fit& f) {
  std::string o;
  o += "<h2>Correlation</h2>\n<table id=\"correlation\"><thead><tr><th></th>";
  for (const Parameter& p : plan.parameters) o += "<th>" + xml_escape(p.name) + "</th>";
  o += "</tr></thead><tbody>\n";
  for (std::size_t j = 0; j < f.n; ++j) {
    o += "<tr><td>" + xml_escape(plan.parameters[j].name) + "</td>";
    for (std::size_t l = 0; l < f.n; ++l)
      o += "<td>" + html_number(f.correlation[j * f.n + l], 3) + "</td>";
    o += "</tr>\n";
  }
  o += "</tbody></table>\n";
  return o;
}

// The charts are placed in the page itself and not linked, so the page shows them without the
// separate SVG files. The script counts pictures by looking for an svg inside a figure, so that
// nesting must stay.
std::string pictures_section(const maps::Observed& obs, const Fit& f) {
  std::string o;
  o += "<h2>Pictures</h2>\n";
  o += "<figure>" + without_declaration(fit_svg(obs, f)) + "</figure>\n";
  o += "<figure>" + without_declaration(residuals_svg(obs, f)) + "</figure>\n";
  o += "<figure>" + without_declaration(objective_svg(f)) + "</figure>\n";
  return o;
}

// Returns an empty string when no run failed, so the caller can append it unconditionally and no
// bare heading appears.
std::string failures_section(const Fit& f) {
  std::string o;
  if (!f.failures.empty()) {
    o += "<h2>Runs that failed</h2>\n<ul id=\"failures\">\n";
    for (const std::string& s : f.failures) o += "<li>" + xml_escape(s) + "</li>\n";
    o += "</ul>\n";
  }
  return o;
}

std::string iterations_section(const Plan& plan, const Fit& f) {
  std::string o;
  o += "<h2>Iterations</h2>\n<p>A refused step shows the objective at the point it tried; the "
       "parameters "
       "stay.</p>\n<table "
       "id=\"iterations\"><thead><tr><th>iteration</th><th>objective</th><th>step</th>";
  for (const Parameter& p : plan.parameters) o += "<th>" + xml_escape(p.name) + "</th>";
  o += "</tr></thead><tbody>\n";
  for (const Iteration& it : f.iterations) {
    // Number 0 is tested first, so the starting point reads "start" whatever its accepted flag
    // says.
    o += "<tr><td>" + std::to_string(it.number) + "</td><td>" + html_number(it.objective) +
         "</td><td>" +
         (it.number == 0 ? "start"
          : it.accepted  ? "taken"
                         : "refused") +
         "</td>";
    for (double v : it.p) o += "<td>" + html_number(v) + "</td>";
    o += "</tr>\n";
  }
  o += "</tbody></table>\n";
  return o;
}

// Repeats the arithmetic of residuals_csv, so a change to the sign or the weighting belongs in
// both. The table sits in a box of limited height that scrolls, which keeps a long list of
// observations from stretching the page.
std::string residuals_section(const maps::Observed& obs, const Fit& f) {
  std::string o;
  o += "<h2>Residuals</h2>\n<div class=\"scroll\"><table "
       "id=\"residuals\"><thead><tr><th>where</th><th>time "
       "(days)</th><th>kind</th><th>observed</th><th>simulated</th><th>residual</th><th>weight</"
       "th><th>weighted "
       "residual</th></tr></thead><tbody>\n";
  for (std::size_t i = 0; i < obs.rows.size(); ++i) {
    const maps::Observation& r = obs.rows[i];
    const double res = r.value - f.sim[i];
    o += "<tr><td>" + xml_escape(place(r)) + "</td><td>" + html_number(r.days) + "</td><td>" +
         maps::kind_name(r.kind) + "</td><td>" + html_number(r.value) + "</td><td>" +
         html_number(f.sim[i]) + "</td><td>" + html_number(res, 4) + "</td><td>" +
         html_number(r.weight, 4) + "</td><td>" + html_number(std::sqrt(r.weight) * res, 4) +
         "</td></tr>\n";
  }
  o += "</tbody></table></div>\n";
  return o;
}

}  // namespace

// The sections appear in the order they are appended. The closing body and html tags at the end
// pair with what maps::page_head opens.
std::string index_html(const Plan& plan, const maps::Observed& obs, const Fit& f) {
  std::string o = maps::page_head("Calibration: " + plan.file.filename().string(), STYLE);
  o += fit_summary(plan, obs, f);
  o += parameters_section(plan, f);
  o += correlation_section(plan, f);
  o += pictures_section(obs, f);
  o += failures_section(f);
  o += iterations_section(plan, f);
  o += residuals_section(obs, f);
  // The script runs as soon as the browser reaches it, so the pre element it fills and all the
  // tables and pictures it counts have to come before it.
  o += "<pre id=\"selftest\"></pre>\n<script>" + std::string(SCRIPT) +
       "</script>\n</body>\n</html>\n";
  return o;
}

// Replaces files of the same name in the folder, which must already exist because it is not
// created here. The first failure throws, leaving the files written so far in place and the later
// ones untouched.
void write_outputs(const fs::path& folder, const Plan& plan, const maps::Observed& obs,
                   const Fit& f) {
  const auto put = [&](const char* name, const std::string& text) {
    const fs::path p = folder / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so a write that fails only then, as on a full
    // disk, is still caught. A file that could not be opened fails the same test.
    out.close();
    if (!out) throw FileError(p.string() + ": cannot write");
  };
  put("parameters.csv", parameters_csv(plan, f));
  put("correlation.csv", correlation_csv(plan, f));
  put("sensitivities.csv", sensitivities_csv(plan, f));
  put("residuals.csv", residuals_csv(obs, f));
  put("iterations.csv", iterations_csv(plan, f));
  put("observed_vs_simulated.svg", fit_svg(obs, f));
  put("residuals.svg", residuals_svg(obs, f));
  put("objective.svg", objective_svg(f));
  // Written last, so a new page appears only once all the tables and charts have been written.
  put("index.html", index_html(plan, obs, f));
}

}  // namespace tmx::calibrate
