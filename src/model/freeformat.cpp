// The free-format reader: one scanner over the current line, one error path.
// Values are parsed in place from string views; nothing is allocated per value
// (a real with a D exponent, a letterless exponent or a leading '+' is copied into
// a reused buffer, because from_chars takes none of these).
#include "model/freeformat.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "model/errors.hpp"
#include "model/rules.hpp"

namespace tmx {

namespace {

enum class Parse { ok, bad, range };

// A reader error's message from its rule, kept out of the scanner's loop:
// formed in the loop, it costs the loop a third of its speed.
[[gnu::cold, gnu::noinline]] std::string rule_message(const Rule& rule, std::string_view value) {
  return say(rule, value);
}

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool ends_value(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// [sign] digits, into a 32-bit integer.
[[gnu::noinline]] Parse parse_int(std::string_view s, int32_t& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);  // from_chars takes '-' but not '+'
  const std::size_t digits_at = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (s.size() == digits_at) return Parse::bad;
  for (std::size_t i = digits_at; i < s.size(); ++i)
    if (!is_digit(s[i])) return Parse::bad;
  int32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) return Parse::range;
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return Parse::bad;
  out = v;
  return Parse::ok;
}

// Decimal exponent of the leading nonzero digit of a checked real text: tells
// whether a value that from_chars could not represent overflowed or underflowed.
long long magnitude(std::string_view s) {
  std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  const std::size_t int_at = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::size_t point = i;  // one past the integer digits
  long long lead = 0;
  bool found = false;
  for (std::size_t j = int_at; j < point && !found; ++j)
    if (s[j] != '0') found = true, lead = static_cast<long long>(point - j) - 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (; i < s.size() && is_digit(s[i]); ++i)
      if (!found && s[i] != '0') found = true, lead = -static_cast<long long>(i - point);
  }
  if (i < s.size() && s[i] != '+' && s[i] != '-') ++i;  // the exponent letter
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  long long e = 0;
  for (; i < s.size(); ++i)
    if (e < 100000) e = e * 10 + (s[i] - '0');  // far beyond either range: stop there
  return lead + (neg ? -e : e);
}

// [sign] mantissa [exponent]: mantissa = digits with at most one point and at
// least one digit; exponent = E, e, D or d with [sign] digits, or sign digits.
template <class F>
[[gnu::noinline]] Parse parse_real(std::string_view s, F& out, std::string& scratch) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  bool rewrite = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    rewrite = s[i] == '+';
    ++i;
  }
  std::size_t mantissa_digits = 0;
  for (; i < n && is_digit(s[i]); ++i) ++mantissa_digits;
  if (i < n && s[i] == '.') {
    for (++i; i < n && is_digit(s[i]); ++i) ++mantissa_digits;
  }
  if (mantissa_digits == 0) return Parse::bad;
  std::size_t exp_at = n;  // where the exponent (letter or sign) starts
  if (i < n) {
    exp_at = i;
    const char c = s[i];
    if (c == 'e' || c == 'E') {
      ++i;
    } else if (c == 'd' || c == 'D') {
      rewrite = true;
      ++i;
    } else if (c == '+' || c == '-') {
      rewrite = true;  // a letterless exponent, as in 1+3
    } else {
      return Parse::bad;
    }
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exp_digits = i;
    while (i < n && is_digit(s[i])) ++i;
    if (i == exp_digits || i != n) return Parse::bad;
  }

  std::string_view text = s;
  if (rewrite) {
    scratch.clear();
    std::size_t k = (s[0] == '+') ? 1 : 0;
    scratch.append(s.substr(k, exp_at - k));
    if (exp_at < n) {
      scratch.push_back('e');
      const char c = s[exp_at];
      scratch.append(s.substr(c == '+' || c == '-' ? exp_at : exp_at + 1));
    }
    text = scratch;
  }
  F v{};
  const auto r =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars reports both ends of the range; only a value too small to be
    // represented is taken, as zero with its sign.
    if (magnitude(s) >= 0) return Parse::range;
    out = (s[0] == '-') ? -F(0) : F(0);
    return Parse::ok;
  }
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return Parse::bad;
  out = v;
  return Parse::ok;
}

// Repeat count of r*v: digits only, 1 or more.
Parse parse_count(std::string_view s, std::size_t& out) {
  if (s.empty()) return Parse::bad;
  for (char c : s)
    if (!is_digit(c)) return Parse::bad;
  uint32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) return Parse::range;
  if (r.ec != std::errc() || v == 0) return Parse::bad;
  out = v;
  return Parse::ok;
}

// One value (the v of r*v) parsed once per item type, so that "400*0." in a map
// row costs one conversion.
struct Value {
  std::string_view text;
  bool have_i = false, have_f = false, have_d = false;
  int32_t i = 0;
  float f = 0;
  double d = 0;

  // Stores into the target; a failure leaves it unchanged. Kept small so that
  // it inlines into the repeat loop; the conversions stay out of line.
  Parse store(const Target& t, std::string& scratch) {
    Parse p = Parse::ok;
    switch (t.index()) {
      case 0:
        if (!have_i && (p = parse_int(text, i)) != Parse::ok) return p;
        have_i = true;
        *std::get<0>(t) = i;
        break;
      case 1:
        if (!have_f && (p = parse_real(text, f, scratch)) != Parse::ok) return p;
        have_f = true;
        *std::get<1>(t) = f;
        break;
      default:
        if (!have_d && (p = parse_real(text, d, scratch)) != Parse::ok) return p;
        have_d = true;
        *std::get<2>(t) = d;
        break;
    }
    return p;
  }
};

}  // namespace

bool read_real_text(std::string_view text, double& out) {
  std::string scratch;
  return parse_real(text, out, scratch) == Parse::ok;
}

FreeFormatReader::FreeFormatReader(std::istream& in, std::string file_name)
    : in_(&in), file_(std::move(file_name)) {}

bool FreeFormatReader::next_line() {
  if (!std::getline(*in_, buf_)) {
    buf_.clear();
    return false;
  }
  if (!buf_.empty() && buf_.back() == '\r') buf_.pop_back();
  ++line_no_;
  return true;
}

// The one place that builds a reader error. column 0: the message has none.
void FreeFormatReader::fail(int line, std::size_t column, std::string_view item,
                            std::string_view what) {
  // What was noted before goes out with the error: it may be its cause.
  for (const std::string& n : take_notes()) warned(n);
  throw_input_error(file_, line, column, item, what);
}

std::string FreeFormatReader::read_title(std::string_view record_name) {
  // An end of file is reported at the line where the title was expected.
  if (!next_line()) fail(line_no_ + 1, 0, record_name, rules::END_OF_FILE.message);
  std::string title = buf_.substr(0, 80);
  title.resize(80, ' ');
  return title;
}

void FreeFormatReader::record(std::string_view record_name, std::initializer_list<Item> items) {
  record(RecordKey{}, record_name, items);
}

void FreeFormatReader::record(const RecordKey& key, std::string_view record_name,
                              std::initializer_list<Item> items) {
  const Item* first = items.begin();
  read_items(
      items.size(), [first](std::size_t k) -> const Target& { return first[k].target; },
      [first, record_name](std::size_t k) {
        std::string s(first[k].name);
        s += " in ";
        s += record_name;
        return s;
      },
      [first, &key](std::size_t k) {
        return ValueKey{key, k, first[k].name};
      });
  note_rest(record_name, false);
}

void FreeFormatReader::record(std::span<const Target> targets,
                              const std::function<std::string(std::size_t)>& describe) {
  read_row(targets, describe, "the record", false);
}

void FreeFormatReader::record(std::string_view row_name, std::span<const Target> targets,
                              const std::function<std::string(std::size_t)>& describe) {
  read_row(targets, describe, row_name, true);
}

void FreeFormatReader::read_row(std::span<const Target> targets,
                                const std::function<std::string(std::size_t)>& describe,
                                std::string_view rest_name, bool row) {
  const Target* first = targets.data();
  read_items(
      targets.size(), [first](std::size_t k) -> const Target& { return first[k]; }, describe,
      [](std::size_t k) {
        return ValueKey{{}, k, {}};
      });
  note_rest(rest_name, row);
}

void FreeFormatReader::warned(const std::string& text) {
  ++warnings_;
  if (err_) *err_ << "terramix: warning: " << text << '\n' << std::flush;
}

// What follows a complete record on its last line is not read. Numbers there
// are most likely values that went astray (a value typed twice, a row written
// too long, a record one value short taking the next line's first value), so
// they are counted, with the copies of a repeat cut at the record's end, and
// noted; text there is a comment and is left alone, as is whatever follows it.
void FreeFormatReader::note_rest(std::string_view record_name, bool row) {
  if (!rest_.complete) return;  // a slash ended the record: what follows is not values
  const std::string_view line = buf_;
  std::size_t pos = rest_.pos;
  const std::size_t taken = rest_.taken;
  std::size_t extra = rest_.cut;
  std::string scratch;
  while (pos < line.size()) {
    while (pos < line.size() && (is_blank(line[pos]) || line[pos] == ',')) ++pos;
    if (pos == line.size() || line[pos] == '/') break;
    const std::size_t start = pos;
    while (pos < line.size() && !ends_value(line[pos])) ++pos;
    std::string_view tok = line.substr(start, pos - start);
    std::size_t copies = 1;
    if (const std::size_t star = tok.find('*'); star != std::string_view::npos) {
      if (parse_count(tok.substr(0, star), copies) != Parse::ok) break;
      tok.remove_prefix(star + 1);
    }
    double v = 0;
    if (tok.empty() || parse_real(tok, v, scratch) == Parse::bad) break;
    extra += copies;
  }
  if (extra == 0) return;
  std::string text = file_ + ":" + std::to_string(line_no_) + ": " + std::string(record_name) +
                     ": " +
                     say(rules::EXTRA_NUMBERS, taken + extra, row ? "the row" : "the record", taken,
                         extra == 1 ? std::string("is") : std::to_string(extra) + " are");
  notes_.push_back(std::move(text));
}

// The scanner. Between two values stands one separator: blanks and tabs (a line
// end counts as one), or a comma with any blanks around it, or a slash, which ends
// the record. A comma where a value should start is an empty item. The record
// starts on a new line and ends with its last item; the rest of that line is
// not read, only looked at for numbers that went astray (note_rest). A record
// of no items still takes its line.
template <class TargetAt, class Describe, class KeyOf>
void FreeFormatReader::read_items(std::size_t n, const TargetAt& target_at,
                                  const Describe& describe, const KeyOf& key_of) {
  bool have_line = next_line();
  last_.first_line = last_.last_line = line_no_;
  rest_.complete = false;
  bool started = false;  // blank lines before the record are not its lines
  std::size_t pos = 0;   // scan position in buf_
  std::size_t k = 0;
  std::size_t line_k = 0;    // k when the current line was started
  std::size_t cut = 0;       // copies of the last repeat beyond the record's end
  bool after_value = false;  // a comma now is the previous value's separator
  while (k < n) {
    if (!have_line) fail(line_no_ + 1, 0, describe(k), rules::END_OF_FILE.message);
    const std::string_view line = buf_;
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos == line.size()) {
      have_line = next_line();
      pos = 0;
      line_k = k;
      continue;
    }
    if (!started) last_.first_line = line_no_, started = true;
    switch (line[pos]) {
      case ',':
        ++pos;
        if (!after_value) ++k;  // an empty item: unchanged
        after_value = false;
        continue;
      case '/':
        last_.last_line = line_no_;
        return;  // the unread items keep their values
      default:
        break;
    }

    const std::size_t start = pos;
    std::size_t star = std::string_view::npos;  // of r*v, relative to the value
    for (; pos < line.size() && !ends_value(line[pos]); ++pos)
      if (line[pos] == '*' && star == std::string_view::npos) star = pos - start;
    const std::string_view tok = line.substr(start, pos - start);
    after_value = true;
    const std::size_t column = start + 1;

    std::size_t count = 1;
    Value v;
    v.text = tok;
    if (star != std::string_view::npos) {
      const Parse p = parse_count(tok.substr(0, star), count);
      if (p == Parse::range) fail(line_no_, column, describe(k), rules::OUT_OF_RANGE.message);
      if (p != Parse::ok) fail(line_no_, column, describe(k), rule_message(rules::BAD_REPEAT, tok));
      v.text = tok.substr(star + 1);
      if (v.text.empty()) {  // r* alone: r empty items
        k += std::min(count, n - k);
        continue;
      }
    }
    // A repeat reaching past the record's last item is cut there.
    if (count > n - k) cut = count - (n - k);
    const std::size_t first = k;
    for (const std::size_t end = k + std::min(count, n - k); k < end; ++k) {
      const Target& t = target_at(k);
      const Parse p = v.store(t, scratch_);
      if (p == Parse::ok) {
        if (observer_)
          observer_(describe(k), key_of(k),
                    {line_no_, column, tok.size(), count, k - first, v.text}, t);
        continue;
      }
      if (p == Parse::range) fail(line_no_, column, describe(k), rules::OUT_OF_RANGE.message);
      const bool integer = std::holds_alternative<int32_t*>(t);
      fail(line_no_, column, describe(k),
           rule_message(integer ? rules::NOT_INTEGER : rules::NOT_NUMBER, tok));
    }
  }
  last_.last_line = line_no_;  // the record ends on the line of its last value
  rest_ = {n > 0, pos, n - line_k, cut};
}

}  // namespace tmx
