// The keys the input stages give the values they store: a tool finds a value
// by its record and item, whatever the words of the reader's messages.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "flow/read_sequence.hpp"
#include "input/input.hpp"
#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "report/channel.hpp"

namespace tmx {
namespace {

struct Seen {
  RecordKind kind;
  int32_t number;
  std::string map;
  std::size_t index;
  std::string name;
  std::string value;
};

TEST(ValueKeys, TheStagesKeyTheValuesAToolMayRewrite) {
  const std::string path = std::string(TERRAMIX_EXAMPLES) + "/plume_transient.dat";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  Model m;
  FreeFormatReader reader(in, path);
  std::vector<Seen> seen;
  reader.observe([&](const std::string&, const ValueKey& k, const ValueSite& s, const Target&) {
    if (k.record.kind != RecordKind::UNNAMED)
      seen.push_back({k.record.kind, k.record.number, std::string(k.record.map), k.index,
                      std::string(k.name), std::string(s.value)});
  });
  OutFile discard;
  const input::Reader r{m, reader, discard, discard};
  read_first_period(r);
  read_later_periods(r);

  const auto find = [&](RecordKind kind, int32_t number, std::size_t index) -> const Seen* {
    for (const Seen& s : seen)
      if (s.kind == kind && s.number == number && s.index == index) return &s;
    return nullptr;
  };
  // The parameter record's BETA (10.), the reaction record's DK (0.1).
  const Seen* beta = find(RecordKind::PARAMETERS, 0, 3);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->name, "BETA");
  EXPECT_EQ(beta->value, "10.");
  const Seen* dk = find(RecordKind::REACTION, 0, 0);
  ASSERT_NE(dk, nullptr);
  EXPECT_EQ(dk->name, "DK");
  // Pumping-well record 2 of the first period: the injection well's oxygen.
  const Seen* o2 =
      find(RecordKind::PUMPING_WELL, 2, static_cast<std::size_t>(input::WellItem::CONC_O2));
  ASSERT_NE(o2, nullptr);
  EXPECT_EQ(o2->name, "CONC(O2)");
  EXPECT_EQ(o2->value, "20.");
  // Node-code record 1: code 1, leakance 0.1.
  const Seen* leak =
      find(RecordKind::NODE_CODE, 1, static_cast<std::size_t>(input::CodeItem::LEAKANCE));
  ASSERT_NE(leak, nullptr);
  EXPECT_EQ(leak->name, "leakance");
  // The map-control records name the member their map fills.
  std::vector<std::string> maps;
  for (const Seen& s : seen)
    if (s.kind == RecordKind::MAP_CONTROL && s.name == "FMAP") maps.push_back(s.map);
  EXPECT_EQ(maps,
            (std::vector<std::string>{"TNODE", "THCK", "RECH", "NODEID", "WT", "CONC", "CONCO"}));
}

}  // namespace
}  // namespace tmx
