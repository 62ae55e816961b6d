/*
 * Turns the columns of a members table into edits of a data set's text. read_base_text runs the
 * input reader over the text with an observer that notes where each value of interest stands;
 * resolve maps the column names to those sites and refuses names that are unknown, not written out
 * or claimed twice; member_text rewrites the sites in a copy of the lines. Columns hold indexes
 * into Base::sites, so all three steps must work on the same Base, and its sites must not be
 * reordered in between.
 */
#include "ensemble/overrides.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "flow/read_sequence.hpp"
#include "input/input.hpp"
#include "model/errors.hpp"
#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "report/channel.hpp"

namespace tmx::ensemble {

namespace {

// Compared by exact text with the upper-case name from parse_name and then with Site::name, so the
// spelling here has to match the reader's keys.
constexpr const char* PARAMETER_ITEMS[] = {"PINT",  "TOL",  "POROS", "BETA",   "S",      "TIMX",
                                           "TINIT", "XDEL", "YDEL",  "DLTRAT", "CELDIS", "ANFCTR"};
constexpr const char* REACTION_ITEMS[] = {"DK", "RHOB", "THALF", "DEC1", "DEC2"};
// Listed only so that resolve_item can refuse them with their own reason instead of calling them
// unknown.
constexpr const char* CONTROL_ITEMS[] = {"NTIM",   "NPMP",   "NX",    "NY",     "NPMAX",  "NPNT",
                                         "NITP",   "NUMOBS", "ITMAX", "NREC",   "NPTPND", "NCODES",
                                         "NPNTMV", "NPNTVL", "NPNTD", "NPDELC", "NPNCHV", "IREACT"};

// Map name in a column -> the map's title in the reader's messages.
// Map name in a column -> the member the map fills, as the reader keys its
// map-control record.
const std::map<std::string, std::string>& map_members() {
  // TMRX and TNODE lead to the same map, so a table with both TMRX* and TNODE* reaches one FMAP
  // twice and resolve refuses the second column.
  static const std::map<std::string, std::string> t = {
      {"TMRX", "TNODE"}, {"TNODE", "TNODE"}, {"THCK", "THCK"},  {"RECH", "RECH"},
      {"WT", "WT"},      {"CONC", "CONC"},   {"CONCO", "CONCO"}};
  return t;
}

// Reads the integer through the pointer the reader hands over; a target of another type gives 0.
int int_of(const Target& t) {
  if (auto p = std::get_if<int32_t*>(&t)) return **p;
  return 0;
}

// Only the values an override can name are kept: the map rows are not.
bool wanted(const ValueKey& key) {
  switch (key.record.kind) {
    case RecordKind::PARAMETERS:
    case RecordKind::REACTION:
    case RecordKind::PUMPING_WELL:
    case RecordKind::NODE_CODE:
      return true;
    case RecordKind::MAP_CONTROL:
      return key.name == "FMAP";
    case RecordKind::UNNAMED:
      break;
  }
  return false;
}

// The enumerators' numeric values are compared with ValueKey::index, so they must number the items
// of a record as the reader does.
constexpr std::size_t place(input::WellItem i) { return static_cast<std::size_t>(i); }
constexpr std::size_t place(input::CodeItem i) { return static_cast<std::size_t>(i); }

std::string upper(std::string s) {
  // The cast to unsigned char matters: std::toupper is undefined for a negative char, which a byte
  // above 127 can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Name {
  std::string base;
  std::vector<int> args;
  bool factor = false;
};

// NAME, NAME(K) or NAME(IX,IY), each perhaps followed by '*'; blanks ignored.
bool parse_name(const std::string& column, Name& n) {
  std::string s;
  for (char c : column)
    if (c != ' ' && c != '\t') s += c;
  s = upper(s);
  // Blanks are gone by now, so the star is the last character even in "well (10, 6) *", which
  // gives base WELL, args 10 and 6, and factor true.
  if (!s.empty() && s.back() == '*') {
    n.factor = true;
    s.pop_back();
  }
  const auto open = s.find('(');
  // Without a parenthesis open is npos, and substr then takes the whole text as the base.
  n.base = s.substr(0, open);
  if (n.base.empty()) return false;
  for (char c : n.base)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  if (open == std::string::npos) return true;
  if (s.back() != ')') return false;
  // The text ends in ')' and has '(' at open, so its size is at least open + 2 and the length
  // cannot wrap below zero.
  std::string inner = s.substr(open + 1, s.size() - open - 2);
  std::stringstream ss(inner);
  std::string part;
  while (std::getline(ss, part, ',')) {
    // At most nine digits: 999999999 still fits a 32-bit int, so std::stoi below cannot overflow.
    if (part.empty() || part.size() > 9) return false;
    for (char c : part)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    n.args.push_back(std::stoi(part));
  }
  // getline yields no empty last part for "10,", hence the look at the final comma. For "WELL()"
  // args is empty and the test stops before back() is called on an empty string.
  return !n.args.empty() && n.args.size() <= 2 && inner.back() != ',';
}

// Twelve significant digits hide the rounding of a product: 0.1 * 3 is 0.30000000000000004 as a
// double and is written as 0.3.
std::string fmt(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.12g", v);
  return buf;
}

}  // namespace

Base read_base(const std::filesystem::path& file) {
  std::string text;
  {
    // Binary mode keeps a carriage return before the line end, so the lines that members are
    // rebuilt from hold the file's own bytes.
    std::ifstream f(file, std::ios::binary);
    if (!f) throw FileError(file.string() + ": cannot open the base data set for reading");
    text.assign(std::istreambuf_iterator<char>(f), {});
  }
  return read_base_text(text, file.string());
}

Base read_base_text(const std::string& text, const std::string& file) {
  Base b;
  b.file = file;
  // Each piece keeps its line end and the last may have none, so joining the pieces gives the text
  // back: "a\nb" is split into "a\n" and "b".
  for (std::size_t p = 0; p < text.size();) {
    std::size_t e = text.find('\n', p);
    e = e == std::string::npos ? text.size() : e + 1;
    b.lines.push_back(text.substr(p, e - p));
    p = e;
  }

  std::istringstream in(text);
  Model m;
  FreeFormatReader reader(in, b.file);
  OutFile discard;
  // The observer sees one value at a time, and a rate or concentration does not say whose it is.
  // These keep the cell and the code read last, so the values that follow in the record can be
  // tied to them; they live outside the lambda to survive from call to call.
  int ix = 0, iy = 0, code = 0;
  reader.observe(
      [&](const std::string& item, const ValueKey& key, const ValueSite& s, const Target& t) {
        if (!wanted(key)) return;
        const bool well = key.record.kind == RecordKind::PUMPING_WELL;
        const bool node_code = key.record.kind == RecordKind::NODE_CODE;
        if (well && key.index == place(input::WellItem::IX)) ix = int_of(t);
        if (well && key.index == place(input::WellItem::IY)) iy = int_of(t);
        if (node_code && key.index == place(input::CodeItem::CODE)) code = int_of(t);
        Site site{item,
                  key.record.kind,
                  key.index,
                  std::string(key.name),
                  std::string(key.record.map),
                  s.line,
                  s.column,
                  s.length,
                  s.repeat,
                  s.copy,
                  std::string(s.value),
                  0,
                  0,
                  0};
        if (well) site.ix = ix, site.iy = iy;
        if (node_code) site.code = code;
        b.sites.push_back(std::move(site));
      });
  // The simulator's reading sequence; nothing is printed.
  const input::Reader r{m, reader, discard, discard};
  // Both calls draw on the same reader, so the first period has to be consumed before the later
  // ones. IREACT is looked at once the first period has filled the model.
  read_first_period(r);
  b.reaction = m.IREACT == 1;
  read_later_periods(r);
  return b;
}

namespace {

// Refuses the column being resolved, at the place it is named.
using Refuse = std::function<void(const std::string&)>;

// The sites of the base data set that hold the value `name` of `record` (of
// the map `map`, if any).
void add_sites(const Base& base, RecordKind record, const std::string& name, const std::string& map,
               Column& c) {
  // Collects every match, not just the first: a value that the text gives in several records is
  // rewritten in each of them.
  for (std::size_t k = 0; k < base.sites.size(); ++k) {
    const Site& s = base.sites[k];
    if (s.record == record && s.name == name && s.map == map) c.sites.push_back(k);
  }
}

// NAME: an item of the parameter or reaction record, or a map by a factor.
void resolve_item(const Base& base, const Name& n, Column& c, const Refuse& fail) {
  // fail leaves by an exception, so the order of the checks decides which message appears: the
  // reasons that belong to a known item come first, then the unknown item, and last the known item
  // without text.
  bool known = false;
  for (const char* p : PARAMETER_ITEMS)
    if (n.base == p) {
      known = true;
      add_sites(base, RecordKind::PARAMETERS, n.base, "", c);
    }
  for (const char* r : REACTION_ITEMS)
    if (n.base == r) {
      known = true;
      // Tested before the sites are gathered, since a missing record would otherwise end in the
      // general message about a value without text.
      if (!base.reaction)
        fail("the base data set " + base.file + " has no reaction record (IREACT is not 1), so " +
             n.base + " is not read");
      add_sites(base, RecordKind::REACTION, n.base, "", c);
    }
  const auto map = map_members().find(n.base);
  if (map != map_members().end()) {
    known = true;
    // The map's rows are not kept as sites; the only text to rewrite is its factor, so a plain
    // value has nowhere to go.
    if (!n.factor) fail("a map takes a factor: name the column " + n.base + "*");
    add_sites(base, RecordKind::MAP_CONTROL, "FMAP", map->second, c);
  }
  for (const char* ci : CONTROL_ITEMS)
    if (n.base == ci)
      fail("an item of the control record shapes the records that follow and cannot be varied");
  if (n.base == "NODEID") fail("node codes take no factor");
  if (!known) fail("unknown item");
  if (c.sites.empty())
    fail("the base data set " + base.file +
         " gives no text for this value (its record ends early with a slash or leaves the item "
         "empty); "
         "write the value out in the base data set");
}

// NAME(IX,IY): a value of the pumping wells of a cell.
void resolve_well_value(const Base& base, const Name& n, Column& c, const Refuse& fail) {
  using input::WellItem;
  const bool named = n.base == "WELL" || n.base == "CSRC" || n.base == "OSRC";
  if (!named) fail("unknown item; with a cell, WELL, CSRC and OSRC name a pumping well's values");
  const std::size_t item = place(n.base == "WELL"   ? WellItem::RATE
                                 : n.base == "CSRC" ? WellItem::CONC
                                                    : WellItem::CONC_O2);
  // Tells two failures apart: no record names the cell, or one does but leaves this item without
  // text.
  bool any = false;
  for (std::size_t k = 0; k < base.sites.size(); ++k) {
    const Site& s = base.sites[k];
    if (s.ix == n.args[0] && s.iy == n.args[1] && s.record == RecordKind::PUMPING_WELL) {
      any = true;
      // Each record of the cell adds its own site, so one column can change the well in several
      // periods.
      if (s.index == item) c.sites.push_back(k);
    }
  }
  const std::string cell = "(" + std::to_string(n.args[0]) + "," + std::to_string(n.args[1]) + ")";
  if (!any)
    fail("no pumping-well record of the base data set " + base.file + " names the cell " + cell);
  if (c.sites.empty())
    fail("the pumping-well records of the cell " + cell +
         " give no text for this value; write it out");
}

// NAME(K): a value of the node code K.
void resolve_code_value(const Base& base, const Name& n, Column& c, const Refuse& fail) {
  using input::CodeItem;
  const bool named = n.base == "CSRC" || n.base == "OSRC" || n.base == "LEAK" || n.base == "RECH";
  if (!named)
    fail("unknown item; with one number, CSRC, OSRC, LEAK and RECH name a node code's values");
  // RECH with a number is the recharge of a node code; without one, resolve_item takes the same
  // name as a map.
  const std::size_t item = place(n.base == "CSRC"   ? CodeItem::SOURCE_CONC
                                 : n.base == "OSRC" ? CodeItem::SOURCE_OXYGEN
                                 : n.base == "LEAK" ? CodeItem::LEAKANCE
                                                    : CodeItem::RECHARGE);
  bool any = false;
  for (std::size_t k = 0; k < base.sites.size(); ++k) {
    const Site& s = base.sites[k];
    if (s.code != n.args[0] || s.record != RecordKind::NODE_CODE) continue;
    // The code's own value proves that its record exists, even where the wanted item was left
    // empty.
    if (s.index == place(CodeItem::CODE)) any = true;
    if (s.index == item) c.sites.push_back(k);
  }
  if (!any)
    fail("no node-code record of the base data set " + base.file + " has the code " +
         std::to_string(n.args[0]));
  if (c.sites.empty())
    fail("the node-code record of code " + std::to_string(n.args[0]) +
         " gives no text for this value; write it out");
}

}  // namespace

std::vector<Column> resolve(const Base& base, const std::vector<std::string>& names,
                            const std::function<ColumnPlace(std::size_t)>& named_at) {
  std::vector<Column> out;
  // Site index to the column that claimed it first. BETA and BETA* in one table reach the same
  // site, and the second is refused with the first one's name, since the result would otherwise
  // depend on column order.
  std::map<std::size_t, std::string> claimed;
  for (std::size_t at = 0; at < names.size(); ++at) {
    const std::string& col = names[at];
    // named_at is called only when a column is refused, so the caller's place lookup costs nothing
    // for good columns.
    const Refuse fail = [&](const std::string& what) {
      const ColumnPlace p = named_at(at);
      throw_input_error(p.file, p.line, 0, p.item, what);
    };
    Name n;
    if (!parse_name(col, n))
      fail("not an item name; expected NAME, NAME(K) or NAME(IX,IY), perhaps followed by '*'");
    Column c{col, n.factor, {}};
    if (n.args.empty())
      resolve_item(base, n, c, fail);
    else if (n.args.size() == 2)
      resolve_well_value(base, n, c, fail);
    else
      resolve_code_value(base, n, c, fail);
    for (std::size_t k : c.sites) {
      const auto [it, fresh] = claimed.emplace(k, col);
      if (!fresh) fail("changes the same value as the column " + it->second);
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Column> resolve(const Base& base, const Members& members) {
  return resolve(base, members.columns, [&](std::size_t k) {
    return ColumnPlace{members.file, 1, members.columns[k]};
  });
}

// Works in two passes: the first gathers the new text of each touched token, the second writes the
// tokens into a copy of the lines. The columns must come from resolve on this base, and the row
// needs one value per column.
std::string member_text(const Base& base, const std::vector<Column>& columns,
                        const Members& members, const MemberRow& row) {
  // (line, column) of a value's text -> the copies of r*v that items took, as
  // they will be written. Copies past the record's last item are never read;
  // they are written back as one repeat, however large its count.
  struct Token {
    std::vector<std::string> copies;
    std::size_t repeat = 1, length = 0;
    std::string value;
  };
  // Ordered by line and then column, which the second pass relies on when it walks the map
  // backwards.
  std::map<std::pair<int, std::size_t>, Token> edits;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::string& given = row.values[c];
    for (std::size_t k : columns[c].sites) {
      const Site& s = base.sites[k];
      std::string text = given;
      // A factor is applied to the base's own text, never to an earlier member's: 0.3 with a
      // factor of 1.5 is written as 0.45.
      if (columns[c].factor) {
        double orig = 0, f = 0;
        read_real_text(s.value, orig);
        plain_number(given, f);
        const double v = orig * f;
        // 1e300 times 1e10 has no finite double; without this test "inf" would be written into the
        // data set.
        if (!std::isfinite(v))
          throw_input_error(
              members.file, row.line, 0, columns[c].name,
              "the factor " + given + " takes " + s.item + " beyond the range of a number");
        text = fmt(v);
      }
      Token& t = edits[{s.line, s.column}];
      // The first edit of a token sets it up: the highest copy number among its sites tells how
      // many copies were taken, and all start as the original value, so those without an override
      // keep it.
      if (t.copies.empty()) {
        std::size_t used = 0;
        for (const Site& o : base.sites)
          if (o.line == s.line && o.column == s.column) used = std::max(used, o.copy + 1);
        t.copies.assign(used, s.value);
        t.repeat = s.repeat;
        t.length = s.length;
        t.value = s.value;
      }
      // Only the copy this site took changes: in 3*0.3, setting copy 1 to 0.25 gives 0.3 0.25 0.3.
      t.copies[s.copy] = text;
    }
  }
  std::vector<std::string> lines = base.lines;
  // Right to left within a line, so earlier columns stay where they are.
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    const auto [line, column] = it->first;
    const Token& t = it->second;
    // Equal neighbours are joined again, so copies 0.25 0.25 0.3 become 2*0.25 0.3.
    std::vector<std::pair<std::size_t, std::string>> runs;  // count, text
    for (const std::string& c : t.copies) {
      if (!runs.empty() && runs.back().second == c)
        ++runs.back().first;
      else
        runs.push_back({1, c});
    }
    // Copies beyond those taken. For 10*0 with four taken and the second set to 5, rest is 6; it
    // joins the two trailing zeros, and the text becomes 0 5 8*0.
    const std::size_t rest = t.repeat - t.copies.size();
    if (rest > 0) {
      if (runs.back().second == t.value)
        runs.back().first += rest;
      else
        runs.push_back({rest, t.value});
    }
    std::string repl;
    for (const auto& [n, text] : runs) {
      if (!repl.empty()) repl += ' ';
      repl += (n > 1 ? std::to_string(n) + "*" : std::string()) + text;
    }
    // Lines and columns count from 1, and the span replaced is the original token with its repeat
    // count.
    lines[static_cast<std::size_t>(line - 1)].replace(column - 1, t.length, repl);
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

}  // namespace tmx::ensemble
