// Output channels: CR LF line ends, the open console line, free-format records
// and the failure of a write.
#include "report/channel.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "model/errors.hpp"

namespace {

// Checks the exact characters an output channel sends to its stream, with a string stream standing
// behind it. Layouts, free-format records and plain lines are written and compared with their line
// ends. Two further cases use a channel without a stream and one whose stream has already failed.
TEST(OutFile, LayoutLinesEndWithCrLf) {
  std::ostringstream os;
  tmx::OutFile f(os, "report.out");
  f.line("'0',5X,'N = ',I4", int32_t{7});
  f.line("' ','A',/,' ','B',/");
  EXPECT_EQ(os.str(), "0     N =    7\r\n A\r\n B\r\n\r\n");
}

TEST(OutFile, BackslashLeavesTheLineOpen) {
  std::ostringstream os;
  tmx::OutFile f(os);
  f.line("1X,'UNIT ',I1,'? ',\\", int32_t{7});
  EXPECT_EQ(os.str(), " UNIT 7? ");
  f.line("'x'");
  EXPECT_EQ(os.str(), " UNIT 7? x\r\n");
}

TEST(OutFile, RecordsAndLines) {
  std::ostringstream os;
  tmx::OutFile f(os);
  const std::vector<float> row(5, 0.5f);
  f.record(row);
  f.write_lines({"ab", ""});
  const std::string e = "   5.000000E-01";
  // Four REAL fields of 15 fill 64 columns, so the fifth starts a second line. The empty string
  // still yields a line end.
  EXPECT_EQ(os.str(), " " + e + " " + e + " " + e + " " + e + "\r\n " + e + "\r\nab\r\n\r\n");
}

TEST(OutFile, UnattachedChannelDiscards) {
  tmx::OutFile f;
  EXPECT_FALSE(f.attached());
  f.line("' ',I3", int32_t{1});
  f.record(int32_t{1});
  f.flush();
}

TEST(OutFile, FailedWriteNamesTheFile) {
  std::ostringstream os;
  // Set beforehand so that the very first write fails.
  os.setstate(std::ios::badbit);
  tmx::OutFile f(os, "HEADS.TMX");
  try {
    f.record(1.0f);
    ADD_FAILURE() << "no error";
  } catch (const tmx::FileError& e) {
    EXPECT_STREQ(e.what(), "HEADS.TMX: write failed");
    EXPECT_EQ(e.status, tmx::EXIT_FILE);
  }
  EXPECT_THROW(f.line("' '"), tmx::FileError);
  EXPECT_THROW(f.flush(), tmx::FileError);
}

}  // namespace
