/*
 * Checks the console's screen and keyboard text by running it on string streams. Typed input is
 * set when a ConsoleRun is built, calls go through its Console or Run, and the bytes written are
 * compared exactly. Commands a pause would hand to the system are collected in a list instead.
 * Terminal and plain modes are switched on before the first output, since the expected text covers
 * the whole session.
 */
#include "run/console.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run/run.hpp"

namespace {

// Members are initialised in declaration order: con takes in and out, its callback fills commands,
// and run takes data and con, so each must stay below what it uses.
struct ConsoleRun {
  std::istringstream in;
  std::ostringstream out;
  std::vector<std::string> commands;
  tmx::Console con{in, out, [this](const std::string& c) { commands.push_back(c); }};
  std::istringstream data;
  tmx::Run run{data, "t.dat", con};
  explicit ConsoleRun(std::string typed = "") : in(std::move(typed)) {}
};

const std::string ESC(1, '\x1b');

TEST(Console, CursorPositionIsEightCharactersWithLeadingZeros) {
  struct Case {
    int row, col;
    std::string expected;
  };
  for (const Case& c : {Case{2, 5, ESC + "[02;05H"}, Case{21, 1, ESC + "[21;01H"},
                        Case{10, 3, ESC + "[10;03H"}, Case{99, 99, ESC + "[99;99H"}}) {
    ConsoleRun r;
    tmx::CURPOS(r.run, c.row, c.col);
    EXPECT_EQ(r.out.str(), c.expected) << c.row << "," << c.col;
  }
}

TEST(Console, ClearScreenAndEraseLine) {
  ConsoleRun r;
  tmx::CLS(r.run);
  EXPECT_EQ(r.out.str(), ESC + "[2J\n");
  ConsoleRun e;
  tmx::ERASEL(e.run, 8, 3);
  // The blank overwrites column 3, ESC[K clears from there on, and the position is sent again
  // because the line feed left the row.
  EXPECT_EQ(e.out.str(), ESC + "[08;03H" + " " + ESC + "[K\n" + ESC + "[08;03H");
}

TEST(Console, FreeFormatLineShowsTextBlankAndElevenColumnInteger) {
  ConsoleRun r;
  // Nine blanks precede 1234: the text's own, the separator, and seven padding four digits to
  // eleven columns.
  r.con.record("Number of particle moves required ... ", int32_t{1234});
  EXPECT_EQ(r.out.str(), "Number of particle moves required ...         1234\n");
}

TEST(Console, BackslashLeavesTheLineOpenForTheAnswer) {
  ConsoleRun r;
  r.con.line("1X,'(Yes/No)   ',\\");
  EXPECT_EQ(r.out.str(), "(Yes/No)   ");
}

TEST(Console, PauseAtATerminalRunsLinesOfTwoOrMoreCharactersAsCommands) {
  // Trailing blanks and tabs are cut before the length counts, so "x   " is one character and not
  // run, while "  dir" keeps its leading blanks.
  ConsoleRun r("\nx   \n  dir  \t\nls -l\n");
  r.con.set_terminal(true);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(r.con.pause("Press <RETURN> to continue ..."));
  EXPECT_EQ(r.commands, (std::vector<std::string>{"  dir", "ls -l"}));
  EXPECT_EQ(r.out.str().find("not run"), std::string::npos);
  EXPECT_FALSE(r.con.pause("again"));
  EXPECT_TRUE(r.con.ended());
}

TEST(Console, PauseFedByAPipeRunsNothingAndSaysSoOnce) {
  ConsoleRun r("yes\necho x > file\nx\n\n");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(r.con.pause("Press <RETURN> to continue ..."));
  EXPECT_TRUE(r.commands.empty());
  const std::string notice =
      "Console input is not a terminal: the line typed at the pause is taken as an answer, not "
      "run as a command.\n";
  const std::string s = r.out.str();
  EXPECT_EQ(s, "Press <RETURN> to continue ...\n" + notice + "Press <RETURN> to continue ...\n" +
                   "Press <RETURN> to continue ...\nPress <RETURN> to continue ...\n");
}

TEST(Console, ReadAfterEndOfInputKeepsFailing) {
  ConsoleRun r("only\n");
  std::string s;
  EXPECT_TRUE(r.con.read_line(s));
  EXPECT_EQ(s, "only");
  EXPECT_FALSE(r.con.read_line(s));
  EXPECT_FALSE(r.con.read_line(s));
  EXPECT_TRUE(r.con.ended());
}

TEST(Console, CarriageReturnOfTypedLineIsDropped) {
  ConsoleRun r("name.dat\r\n");
  std::string s;
  ASSERT_TRUE(r.con.read_line(s));
  EXPECT_EQ(s, "name.dat");
}

}  // namespace

namespace {

// Off a screen, the same words as plain lines: the screen operations write
// nothing, the bells are left out, a row that would show again what it shows
// is left out, and a question answered from the input ends its line.
TEST(Console, PlainTextKeepsTheWordsWithoutScreenControl) {
  ConsoleRun r("y\n");
  r.con.set_plain(true);
  tmx::CLS(r.run);
  tmx::CURPOS(r.run, 2, 5);
  r.con.record("Loading Data ...");
  tmx::CLS(r.run);
  // Six records give three lines: the second pass repeats rows 8 and 12, and the third changes
  // only row 8.
  for (int step : {1, 1, 2}) {
    tmx::ERASEL(r.run, 8, 3);
    r.con.record("Time step ... ", step);
    tmx::ERASEL(r.run, 12, 1);
    r.con.record("Excluding oxygen computations");
  }
  r.con.show_line(" \a");
  r.con.line("1X,'(Yes/No)   ',\\");
  std::string answer;
  ASSERT_TRUE(r.con.read_line(answer));
  tmx::CURPOS(r.run, 19, 5);
  r.con.line("1X,'Start Time: ',I2", 7);
  EXPECT_EQ(r.out.str(),
            "Loading Data ...\n"
            "Time step ...            1\n"
            "Excluding oxygen computations\n"
            "Time step ...            2\n"
            "(Yes/No)   \n"
            "Start Time:  7\n");
}

}  // namespace
