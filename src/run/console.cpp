/*
 * Sends rendered lines to a screen or, in plain mode, on as bare text. Layouts and records become
 * lines that meet in show(), which drops each line's first character or hands over to
 * show_plain(). Plain mode keeps a model of the screen, a row counter and the text last written on
 * each row, and clearing or moving changes that model instead of sending escape sequences. Typed
 * input comes through read_line(), whose first failure is final.
 */
#include "run/console.hpp"

#include <cstdlib>
#include <iostream>

#include "run/run.hpp"

namespace tmx {

namespace {
constexpr char ESC = 27;

void run_with_shell(const std::string& command) {
  // The user typed this at their own console to run it: running it is the job.
  std::cout.flush();
  [[maybe_unused]] int rc = std::system(command.c_str());
}
}  // namespace

Console::Console(std::istream& in, std::ostream& out) : Console(in, out, run_with_shell) {}
Console::Console(std::istream& in, std::ostream& out, CommandRunner runner)
    : in_(&in), out_(&out), runner_(std::move(runner)) {}

// With ended_ set, read_line() returns before touching the input, so a pause reports a failed read
// instead of waiting. A null progress selects null_, whose buffer accepts and drops what it is
// given.
void Console::set_batch(std::ostream* progress) {
  asks_ = false;
  ended_ = true;
  plain_ = true;
  out_ = progress ? progress : &null_;
}

void Console::show(const std::vector<std::string>& lines, bool open) {
  if (plain_) return show_plain(lines, open);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first character of a console line is carriage control, not shown.
    const std::string& l = lines[i];
    if (l.size() > 1) out_->write(l.data() + 1, static_cast<std::streamsize>(l.size() - 1));
    if (!(open && i + 1 == lines.size())) *out_ << '\n';
  }
  out_->flush();
}

void Console::end_open_line() {
  if (!open_) return;
  *out_ << '\n';
  open_ = false;
  ++row_;
}

void Console::show_plain(const std::vector<std::string>& lines, bool open) {
  end_open_line();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string text;
    bool bell = false;
    for (std::size_t k = 1; k < lines[i].size(); ++k) {
      const char ch = lines[i][k];
      if (ch == '\a') bell = true;
      // Dropping ESC from a clear sequence would still leave [2J in the text, so the screen
      // operations must send no sequences in plain mode.
      if (static_cast<unsigned char>(ch) >= ' ' && ch != 127) text += ch;
    }
    if (bell && text.find_first_not_of(' ') == std::string::npos) continue;  // the bell alone
    if (open && i + 1 == lines.size()) {
      *out_ << text;  // a question: the answer is typed behind it
      open_ = true;
      continue;
    }
    // With row_ at 5 and row 5 already showing N = 10, the same text writes nothing, yet row_
    // still becomes 6 so that the following lines are compared with their own rows.
    const auto at = rows_.find(row_);
    if (at == rows_.end() || at->second != text) {
      *out_ << text << '\n';
      rows_[row_] = text;
    }
    ++row_;
  }
  out_->flush();
}

void Console::clear_screen() {
  if (!plain_) return show_line(std::string(" ") + ESC + "[2J");
  end_open_line();
  rows_.clear();
  row_ = 1;
}

void Console::move_to(int row, int col) {
  if (!plain_) {
    auto two = [](int v) {
      std::string s(2, '0');
      s[0] = static_cast<char>('0' + (v / 10) % 10);
      s[1] = static_cast<char>('0' + v % 10);
      return s;
    };
    // Sent raw because show() would drop the ESC as carriage control and add a line end that moves
    // the cursor away.
    return raw(std::string(1, ESC) + "[" + two(row) + ";" + two(col) + "H");
  }
  end_open_line();
  row_ = row;
}

void Console::erase_line(int row, int col) {
  move_to(row, col);
  // The carriage-control blank is consumed; the blank after it lands at (row, col).
  if (!plain_) show_line(std::string("  ") + ESC + "[K");
  // show_line() has ended its line, so the cursor must be put back.
  move_to(row, col);
}

void Console::write_layout(std::string_view layout, const Values& v) {
  Rendered r = render_layout(layout, v.span());
  show(r.lines, r.open);
}

void Console::write_record(const Values& v) { show(free_record(v.span()), false); }

void Console::raw(std::string_view text) {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->flush();
}

bool Console::read_line(std::string& text) {
  if (ended_) return false;
  end_open_line();
  if (!std::getline(*in_, text)) {
    ended_ = true;
    text.clear();
    return false;
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return true;
}

bool Console::pause(std::string_view text) {
  Values v(text);
  write_record(v);
  std::string typed;
  if (!read_line(typed)) return false;
  if (typed.size() > 128) typed.resize(128);
  while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.pop_back();
  // An empty line or a single character such as Y just continues.
  if (typed.size() < 2) return true;
  if (terminal_) {
    runner_(typed);
  } else if (!told_not_run_) {
    told_not_run_ = true;
    show_line(
        " Console input is not a terminal: the line typed at the pause is taken as an "
        "answer, not run as a command.");
  }
  return true;
}

void CLS(Run& run) { run.con.clear_screen(); }
void CURPOS(Run& run, int row, int col) { run.con.move_to(row, col); }
void ERASEL(Run& run, int row, int col) { run.con.erase_line(row, col); }

}  // namespace tmx
