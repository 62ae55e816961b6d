#pragma once
// The free-format reader of the input data set. Record rules: values separated by
// blanks, tabs or commas; a record starts on a new line and may continue over
// several lines; the rest of its last line is not read (numbers there are
// noted); r*v stands for r copies of v; r* and an empty item between commas
// leave items unchanged; a slash ends the record and leaves the unread items
// unchanged; INTEGER items must be written as
// integers; REAL items are rounded once from the decimal text to 32 bits, DOUBLE
// items to 64 bits. Errors name the file, line, column and item.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tmx {

using Target = std::variant<int32_t*, float*, double*>;

struct Item {
  Target target;
  std::string_view name;  // e.g. "NTIM"
};

// Where a value read stood in the text: for tools that rewrite a data set in
// place and must know which characters hold which item.
struct ValueSite {
  int line = 0;            // 1-based
  std::size_t column = 0;  // 1-based, the first character of the text (of r in r*v)
  std::size_t length = 0;  // characters of the whole text, r*v included
  std::size_t repeat = 1;  // r of r*v; 1 without a star
  std::size_t copy = 0;    // which of the r copies this item took, 0-based
  std::string_view value;  // the v of r*v, or the whole text
};

// What a record is, for a tool that must find a value by its record and item
// rather than by the words of a message.
enum class RecordKind : uint8_t {
  UNNAMED,       // a record no tool looks for (and every map row)
  PARAMETERS,    // the parameter record
  REACTION,      // the reaction record
  MAP_CONTROL,   // the map-control record of a map
  PUMPING_WELL,  // pumping-well record k of a period
  NODE_CODE,     // node-code record k
};
struct RecordKey {
  RecordKind kind = RecordKind::UNNAMED;
  int32_t number = 0;    // PUMPING_WELL, NODE_CODE: k of record k
  std::string_view map;  // MAP_CONTROL: the member the map fills ("TNODE", "THCK", ...)
};
// One item of a record: the record, the item's place in it (0-based) and
// its name there ("BETA", "RATE", "FMAP").
struct ValueKey {
  RecordKey record;
  std::size_t index = 0;
  std::string_view name;
};

// Told of every item a value is stored into, with the item's name as an error
// would give it ("BETA in the parameter record"), its key and the target just
// written.
using ValueObserver = std::function<void(const std::string& item, const ValueKey& key,
                                         const ValueSite& site, const Target& target)>;

// A real's text as the reader takes it (D exponents, a letterless exponent, a
// leading '+'), at 64 bits; false when it is no number.
bool read_real_text(std::string_view text, double& out);

class FreeFormatReader {
 public:
  FreeFormatReader(std::istream& in, std::string file_name);

  // The title record: the first 80 characters of the next line, padded with blanks.
  std::string read_title(std::string_view record_name);

  // One free-format record into named items, e.g.
  //   rd.record("the control record", {{&m.NTIM, "NTIM"}, {&m.NPMP, "NPMP"}});
  // An error reads "site.dat:14:9: NTIM in the control record: expected an integer, found '2.5'".
  void record(std::string_view record_name, std::initializer_list<Item> items);
  // The same for a record a tool may look for by its key.
  void record(const RecordKey& key, std::string_view record_name,
              std::initializer_list<Item> items);

  // One free-format record into a row of values; `describe(k)` names item k
  // (0-based) for an error message and is called only then. It gives the whole
  // phrase before the message's last colon, e.g. "TNODE(3,5) in the transmissivity map".
  void record(std::span<const Target> targets,
              const std::function<std::string(std::size_t)>& describe);
  // The same for a row of a map, named for the warnings ("row 5 of the
  // transmissivity map").
  void record(std::string_view row_name, std::span<const Target> targets,
              const std::function<std::string(std::size_t)>& describe);

  // The lines the latest record was read from.
  struct Span {
    int first_line = 0, last_line = 0;
  };
  Span last_record() const { return last_; }

  // Warnings about how the records were read: further numbers on a record's
  // last line, which are not read. Each is "file:line: record: what"; the
  // caller reports them beside the record's echo (take_notes) and hands each
  // to `warned`.
  std::vector<std::string> take_notes() { return std::exchange(notes_, {}); }
  // Counts a warning of this data set and writes it to the warning stream,
  // when there is one, as "terramix: warning: TEXT".
  void warned(const std::string& text);
  void warn_to(std::ostream* err) { err_ = err; }
  int warnings() const { return warnings_; }

  void observe(ValueObserver o) { observer_ = std::move(o); }

  const std::string& file_name() const { return file_; }
  int line() const { return line_no_; }  // number of the last line read (0 before any)

 private:
  bool next_line();  // false at end of file
  template <class TargetAt, class Describe, class KeyOf>
  void read_items(std::size_t n, const TargetAt& target_at, const Describe& describe,
                  const KeyOf& key_of);
  // A row of values, then its leftovers noted under `rest_name` (as a map's
  // row when `row`).
  void read_row(std::span<const Target> targets,
                const std::function<std::string(std::size_t)>& describe, std::string_view rest_name,
                bool row);
  // Notes the numbers left on the latest record's last line (rest_).
  void note_rest(std::string_view record_name, bool row);
  [[noreturn]] void fail(int line, std::size_t column, std::string_view item,
                         std::string_view what);
  std::istream* in_;
  std::string file_;
  std::string buf_;      // the current line without its line end
  std::string scratch_;  // a real's text rewritten for from_chars (D exponent, '+')
  int line_no_ = 0;
  ValueObserver observer_;
  Span last_;
  struct Rest {
    bool complete = false;  // the record took all its items (no slash)
    std::size_t pos = 0;    // where its last value ended on the current line
    std::size_t taken = 0;  // items it took from that line
    std::size_t cut = 0;    // copies of its last repeat beyond its end
  } rest_;
  std::vector<std::string> notes_;
  std::ostream* err_ = nullptr;
  int warnings_ = 0;
};

}  // namespace tmx
