#pragma once
// The console: dialogue and progress screen. The first character of every
// console line is carriage control and is not shown. Screen control uses the
// ANSI sequences for clear screen, cursor position and erase to end of line.
// A console whose output is not a screen (a pipe, a file, a batch run's
// progress) gets the same words as plain lines instead.
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "report/layout.hpp"

namespace tmx {

class Console {
 public:
  // Runs a command line typed at a pause; returns when the command has finished.
  using CommandRunner = std::function<void(const std::string&)>;

  Console(std::istream& in, std::ostream& out);
  Console(std::istream& in, std::ostream& out, CommandRunner runner);

  template <class... A>
  void line(std::string_view layout, const A&... a) {
    Values v(a...);
    write_layout(layout, v);
  }
  template <class... A>
  void record(const A&... a) {
    Values v(a...);
    write_record(v);
  }
  void write_layout(std::string_view layout, const Values& v);
  void write_record(const Values& v);
  void raw(std::string_view text);  // bytes as they stand, no line end
  // One console line given as text, its first character being carriage control.
  void show_line(const std::string& line) { show({line}, false); }

  // Reads one typed line (line end removed). False when the read fails; once
  // console input has ended, `ended()` is true and every later read fails.
  bool read_line(std::string& text);
  bool ended() const { return ended_; }

  // Shows the text, reads one line of at most 128 characters and, when two or
  // more characters remain after trailing blanks and tabs are removed and the
  // console input is a terminal, runs it as a command. From a pipe or a file
  // the line is only an answer: running it would turn data into commands, so
  // the console says once that it was not run. Returns false when the read failed.
  bool pause(std::string_view text);

  // Whether the console input is a terminal a user types at (false unless set).
  void set_terminal(bool terminal) { terminal_ = terminal; }
  bool terminal() const { return terminal_; }

  // Plain text instead of a screen: no screen control and no bells, one line
  // per update, and a line left out where it would show again what its
  // screen row already shows.
  void set_plain(bool plain) { plain_ = plain; }
  // A run without dialogue: nothing is read, and the screen's lines go as
  // plain text to `progress`, or nowhere when it is null.
  void set_batch(std::ostream* progress);
  // Whether questions may be asked (false in a run without dialogue).
  bool asks() const { return asks_; }

  // The screen operations: in plain text they only move the row that the
  // next line is compared with.
  void clear_screen();
  void move_to(int row, int col);
  void erase_line(int row, int col);

  std::ostream& out() { return *out_; }
  // The error stream, where the messages that end a run go besides the screen
  // (none unless set).
  void set_error_stream(std::ostream& err) { err_ = &err; }
  std::ostream* err() { return err_; }

 private:
  struct NullBuf : std::streambuf {
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  };
  void show(const std::vector<std::string>& lines, bool open);
  void show_plain(const std::vector<std::string>& lines, bool open);
  void end_open_line();
  std::istream* in_;
  std::ostream* out_;
  std::ostream* err_ = nullptr;
  CommandRunner runner_;
  bool ended_ = false;
  bool terminal_ = false;
  bool told_not_run_ = false;
  bool plain_ = false;
  bool asks_ = true;
  NullBuf null_buf_;
  std::ostream null_{&null_buf_};
  // Plain text: the row the next line lands on, what each row shows, and
  // whether the last line was left open for an answer.
  int row_ = 1;
  std::map<int, std::string> rows_;
  bool open_ = false;
};

// Screen operations, written as the report texts name them.
class Run;
void CLS(Run& run);
void CURPOS(Run& run, int row, int col);
void ERASEL(Run& run, int row, int col);

}  // namespace tmx
