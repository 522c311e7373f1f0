// TextOutput and the text writer.
//
// A TextOutput is a text file (each record is its characters followed by CR LF;
// the first character is data) or the console, a carriage-control device: the
// first character of each console record is not shown but decides how the line
// advances:
//   ' '         CR LF             new line
//   '+'         CR                back to column 1, the line is overwritten
//   '0'         CR LF CR LF       one empty line first
//   '1'         CR LF FF          new page (form feed, byte 12)
//   '2'..'9'    n+1 x CR LF       n empty lines first
//   '&'         nothing           the record continues the current line
//   other       CR LF             new line; the character is dropped
// A console record that writes no character at all is an empty line (CR LF).
// A console record's own line end stays pending until the next record begins;
// closing the console writes a final CR LF. The console is flushed after every
// record, so each is visible as soon as it ends, except while a
// ConsoleFlushTimer lives (the runs' progress records): then it is flushed at
// least every 0.1 s while records arrive, and whenever flush() is called.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/layout.hpp"
#include "records/output_file.hpp"

namespace plumex::records {

// One value for a data field: a real for E/D, an integer for I, a text for A.
using FieldValue = std::variant<double, std::int32_t, std::string_view>;

class TextOutput;
class RecordBuffer;
void writeRecords(TextOutput& out, const RecordLayout& layout, std::span<const FieldValue> values);

class TextOutput {
 public:
  static TextOutput openFile(std::string name);               // job file, opening rules
  static TextOutput console();                                // standard output
  static TextOutput memoryFile(std::string name = "memory");  // tests
  static TextOutput memoryConsole();                          // tests
  // A console whose bytes go to `sink` as they are flushed instead of to
  // standard output (a run without a terminal of its own).
  static TextOutput consoleTo(std::function<void(std::string_view)> sink);

  // Writes one complete record: a file record gets CR LF after it; a console
  // record has its first character taken as carriage control.
  void writeRecord(std::string_view record);
  // Flushes and closes; the console writes its final CR LF first. A second
  // close does nothing. After the console's close only writeRaw may follow
  // (the input/output error report comes after it).
  void close();
  void flush();

  // Console only: a positive interval lets records collect and flushes the
  // console when a record ends that long or longer after the last flush; zero
  // (the default) flushes after every record. See ConsoleFlushTimer.
  void setFlushInterval(std::chrono::steady_clock::duration interval);

  bool isConsole() const { return console_; }
  bool isOpen() const { return console_ ? !closed_ : file_.isOpen(); }
  bool lineEndPending() const { return pending_; }
  // Writes the pending console line end, if any (stop with a message).
  void endPendingLine();
  // Writes raw bytes to the console and flushes (stop message, error report).
  void writeRaw(std::string_view bytes);
  // Writes the records collected in a buffer made for an output of this kind,
  // as if each had been written on its own.
  void writeBuffered(const RecordBuffer& buffer);

  const std::string& name() const { return file_.name(); }
  std::int64_t records() const { return file_.records(); }
  const std::string& contents() const { return file_.contents(); }  // memory only

 private:
  friend void writeRecords(TextOutput& out, const RecordLayout& layout, std::span<const FieldValue> values);
  TextOutput(OutputFile file, bool console) : file_(std::move(file)), console_(console) {}
  void writeConsoleRecord(std::string_view record);
  void flushIfDue();

  OutputFile file_;
  bool console_ = false;
  bool pending_ = false;
  bool closed_ = false;                                  // console only: the stdout stream itself stays usable
  std::string scratch_;                                  // the record in progress of writeRecords, reused
  std::chrono::steady_clock::duration flushInterval_{};  // zero: flush every record
  std::chrono::steady_clock::time_point lastFlush_{};
  int recordsSinceClock_ = 0;
};

// While it lives, the console is flushed on a timer instead of after every
// record: the bytes are the same, but a run that shows hundreds of thousands of
// progress records a second does not make as many writes. Every stop flushes
// the console as it closes it; a run that ends normally calls flush() itself.
class ConsoleFlushTimer {
 public:
  static constexpr std::chrono::milliseconds INTERVAL{100};
  explicit ConsoleFlushTimer(TextOutput& console) : console_(console) { console_.setFlushInterval(INTERVAL); }
  ~ConsoleFlushTimer() { console_.setFlushInterval({}); }
  ConsoleFlushTimer(const ConsoleFlushTimer&) = delete;
  ConsoleFlushTimer& operator=(const ConsoleFlushTimer&) = delete;

 private:
  TextOutput& console_;
};

// One write call: renders the values through the layout into records of `out`.
// A value whose type does not suit its descriptor, or values left over by a
// layout that consumes none, throw std::invalid_argument (programming errors).
inline void writeRecords(TextOutput& out, const RecordLayout& layout, std::initializer_list<FieldValue> values = {}) {
  writeRecords(out, layout, std::span<const FieldValue>(values.begin(), values.size()));
}

// Renders the values into a text of exactly `length` characters (blank-filled);
// a record longer than `length`, or a second record, ends the run with an
// input/output failure (TextTooLong).
std::string writeText(const RecordLayout& layout, std::span<const FieldValue> values, std::size_t length);
inline std::string writeText(const RecordLayout& layout, std::initializer_list<FieldValue> values, std::size_t length) {
  return writeText(layout, std::span<const FieldValue>(values.begin(), values.size()), length);
}

// One free-form console write: a new line holding `text` unchanged, or only the new line.
void writeFreeForm(TextOutput& console, std::optional<std::string_view> text = std::nullopt);

// The one record that a layout gives for a fixed number of real values, laid
// out once: its literals, blanks and columns do not depend on the values (every
// E and D field fills its width, with digits or asterisks), so each record is
// the template's text with its fields rendered in place. For records written
// hundreds of thousands of times (a grid node's line), this skips the walk
// through the layout; the bytes are those of writeRecords.
class RecordTemplate {
 public:
  // Walks `layout` once with `count` real values; a layout that gives more
  // than one record for them, or has a data field other than E or D, throws
  // std::invalid_argument (layouts are program text: a programming error).
  RecordTemplate(const RecordLayout& layout, std::size_t count);

  // Appends the record for `values` (as many as the template was made for),
  // without any line end.
  void render(std::span<const double> values, std::string& out) const;
  // The texts of field `field` for each of `values`, one after the other, each
  // as wide as the field: a coordinate's few values rendered once for a run.
  std::string fieldTexts(std::size_t field, std::span<const double> values) const;

  // One E or D field: where it starts (0-based) and how it renders.
  struct Slot {
    std::size_t column;
    int width, digits, scale;
    char letter;
  };
  const std::string& text() const { return text_; }  // the record, fields included
  std::span<const Slot> slots() const { return slots_; }

 private:
  std::string text_;
  std::vector<Slot> slots_;
};

// Records collected in memory in the form that a given kind of output writes
// them (a file record followed by CR LF, a console record with its carriage
// control), to be written later with TextOutput::writeBuffered. Several threads
// may each fill a buffer of their own with a share of a run's records, and the
// buffers are then written in order.
//
// A buffer keeps the frame of the template it is filled from (the record's
// bytes with their line end or carriage control) and, for each field, the
// value it rendered last: in a run's node records the x and y coordinates
// repeat from one record to the next.
// Buffers filled by different threads at the same time must not share a
// cache line, hence the alignment.
class alignas(64) RecordBuffer {
 public:
  explicit RecordBuffer(const TextOutput& like) : console_(like.isConsole()) {}
  void add(const RecordTemplate& record, std::span<const double> values);
  // The same, where `texts[i]`, unless null, is the text of field i already
  // rendered for values[i] (from RecordTemplate::fieldTexts).
  void add(const RecordTemplate& record, std::span<const double> values, std::span<const char* const> texts);
  void clear();
  // Room for this many bytes, so that filling the buffer never moves it.
  void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
  std::string_view bytes() const { return bytes_; }
  std::int64_t records() const { return records_; }
  bool forConsole() const { return console_; }

 private:
  void frame(const RecordTemplate& record);

  struct LastField {
    std::uint64_t bits = 0;
    bool valid = false;
  };
  bool console_;
  std::string bytes_;
  std::int64_t records_ = 0;
  const RecordTemplate* framed_ = nullptr;  // the template frame_ belongs to
  std::string frame_;                       // the record's bytes as this output writes them
  std::ptrdiff_t shift_ = 0;                // column c of the record is at frame_[c + shift_]
  bool general_ = false;                    // a console record whose first character is a field's
  std::vector<LastField> last_;             // per field; its text is in the previous record
  std::size_t previous_ = 0;                // where the previous record starts in bytes_
  std::string scratch_;                     // a general console record before its carriage control
};

}  // namespace plumex::records
