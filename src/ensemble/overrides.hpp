#pragma once
// Overrides applied to the data set's text. The base data set is read once by
// the simulator's own input reader, which tells where every value it stores
// stands; a member's data set is the base text with those values rewritten in
// place, so the member's echo shows its values and the member can be run by
// hand like any data set.
//
// Column names, as the report names the items:
//   BETA, DLTRAT, CELDIS, POROS, ...   an item of the parameter record
//   DK, RHOB, THALF, DEC1, DEC2        an item of the reaction record
//   TMRX*, THCK*, RECH*, WT*, CONC*, CONCO*
//                                      a factor on a whole map (its FMAP)
//   WELL(IX,IY), CSRC(IX,IY), OSRC(IX,IY)
//                                      rate, injected contaminant and oxygen
//                                      concentration of the pumping well in
//                                      column IX, row IY (every period's record)
//   CSRC(K), OSRC(K), LEAK(K), RECH(K) source concentrations, leakance and
//                                      recharge of node code K
// Any name but a map's may end in '*' to multiply the value(s) it names
// instead of replacing them.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ensemble/members.hpp"
#include "model/freeformat.hpp"

namespace tmx::ensemble {

// Where one overridable value stands in the base text.
struct Site {
  std::string item;  // as the reader names it in messages: "BETA in the parameter record"
  RecordKind record = RecordKind::UNNAMED;  // what the value is, as the reader keys it
  std::size_t index = 0;                    // its item's place in the record
  std::string name;                         // its item's name there ("BETA")
  std::string map;                          // a map-control record's map ("TNODE")
  int line = 0;
  std::size_t column = 0, length = 0, repeat = 1, copy = 0;
  std::string value;   // the text of the value (the v of r*v)
  int ix = 0, iy = 0;  // pumping-well records: the well's cell
  int code = 0;        // node-code records: the code number
};

struct Base {
  std::string file;                // as the plan names it
  std::vector<std::string> lines;  // the text, each line with its own line end
  std::vector<Site> sites;
  bool reaction = false;  // the reaction record is present
};

// Reads the base data set through the input reader, every period's block.
// A data set that does not read raises the reader's own error.
Base read_base(const std::filesystem::path& file);
// The same over a data set's text, named `file` in the reader's messages.
Base read_base_text(const std::string& text, const std::string& file);

// A column of the members table resolved to the values it rewrites.
struct Column {
  std::string name;
  bool factor = false;
  std::vector<std::size_t> sites;  // into Base::sites
};

// Where a column is named, for the message that refuses it.
struct ColumnPlace {
  std::string file;
  int line = 0;
  std::string item;
};

// Resolves the named columns; an unknown item, or one the base data set does
// not write out, is an input error where named_at(k) says column k is named.
std::vector<Column> resolve(const Base& base, const std::vector<std::string>& names,
                            const std::function<ColumnPlace(std::size_t)>& named_at);
// The same for every column of a members table, refused at its header.
std::vector<Column> resolve(const Base& base, const Members& members);

// The member's data set: the base text with the row's values in place.
std::string member_text(const Base& base, const std::vector<Column>& columns,
                        const Members& members, const MemberRow& row);

}  // namespace tmx::ensemble
