#include "records/text_output.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "records/fields.hpp"
#include "records/run_stop.hpp"

namespace plumex::records {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// On a flush timer the clock is read once per this many records: reading it
// costs more than writing a short record into the buffer.
constexpr int kRecordsPerClockReading = 64;
// Enough line ends for the control character '9' (ten of them).
constexpr std::string_view kLineEnds = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

// What a console record's control character writes before the rest of its text.
std::string_view carriageControl(char c) {
  switch (c) {
    case '+': return "\r";
    case '&': return "";
    case '0': return kLineEnds.substr(0, 4);
    case '1': return "\r\n\f";
    default:
      if (c >= '2' && c <= '9') return kLineEnds.substr(0, 2 * static_cast<std::size_t>(c - '0' + 1));
      return kLineEnd;  // blank, and any other character (which is dropped)
  }
}

// Where a write call put an E or D field, and with which scale factor.
struct FieldPlace {
  std::size_t column;
  const FieldDescriptor* descriptor;
  int scale;
};

// The state of one write call (everything else belongs to the output).
struct WriteCallState {
  std::string& record;       // the record in progress; its size is the highest column
  std::size_t column = 0;    // where the next character goes (0-based)
  int scale = 0;             // kP, kept across records of the call
  std::size_t position = 0;  // next descriptor
  std::size_t nextValue = 0;
  std::array<int, MAXGROUPDEPTH> passesLeft{};
  int depth = 0;
  std::vector<FieldPlace>* fields = nullptr;  // RecordTemplate: where the fields go
  bool tookValue = false;                     // a value was taken since the start or the last reversion
};

// Moves to the current column, filling a gap left by nX with blanks.
void fillToColumn(WriteCallState& s) {
  if (s.column > s.record.size()) s.record.append(s.column - s.record.size(), ' ');
}

[[noreturn]] void wrongValue(const char* descriptor) {
  throw std::invalid_argument(std::string("value of the wrong type for an ") + descriptor + " field");
}

void renderField(WriteCallState& s, const FieldDescriptor& d, const FieldValue& v) {
  fillToColumn(s);
  switch (d.kind) {
    case DescriptorKind::Exponent:
      if (!std::holds_alternative<double>(v)) wrongValue("exponent");
      if (s.fields) s.fields->push_back({s.record.size(), &d, s.scale});
      renderExponentField(std::get<double>(v), d.width, d.digits, s.scale, d.letter, s.record);
      break;
    case DescriptorKind::Integer:
      if (!std::holds_alternative<std::int32_t>(v)) wrongValue("integer");
      renderIntegerField(std::get<std::int32_t>(v), d.width, s.record);
      break;
    default:
      if (!std::holds_alternative<std::string_view>(v)) wrongValue("A");
      renderTextField(std::get<std::string_view>(v), d.width, s.record);
      break;
  }
  s.column = s.record.size();
}

// Walks the layout until the current record ends. Returns true when another
// record follows ('/' or reversion), false when the walk stops: at a data
// descriptor with no value left, or at the final ')' with no value left.
bool walkRecord(WriteCallState& s, const RecordLayout& layout, std::span<const FieldValue> values) {
  const auto& items = layout.items;
  for (;;) {
    if (s.position == items.size()) {
      if (s.nextValue == values.size()) return false;
      if (!s.tookValue) throw std::invalid_argument("values left over by a layout that takes none");
      s.position = layout.reversionIndex;
      s.depth = 0;
      s.tookValue = false;
      return true;
    }
    const FieldDescriptor& d = items[s.position];
    switch (d.kind) {
      case DescriptorKind::Skip: s.column += static_cast<std::size_t>(d.width); break;
      case DescriptorKind::Literal:
        fillToColumn(s);
        s.record += d.text;
        s.column = s.record.size();
        break;
      case DescriptorKind::Scale: s.scale = d.scale; break;
      case DescriptorKind::EndRecord: ++s.position; return true;
      case DescriptorKind::GroupOpen: s.passesLeft[static_cast<std::size_t>(s.depth++)] = d.repeat; break;
      case DescriptorKind::GroupClose:
        if (--s.passesLeft[static_cast<std::size_t>(s.depth - 1)] > 0) {
          s.position = d.match + 1;
          continue;
        }
        --s.depth;
        break;
      default:  // a data descriptor
        if (s.nextValue == values.size()) return false;
        renderField(s, d, values[s.nextValue++]);
        s.tookValue = true;
        break;
    }
    ++s.position;
  }
}

}  // namespace

TextOutput TextOutput::openFile(std::string name) {
  return TextOutput(OutputFile::openForJob(std::move(name), RecordEnds::LineFeed), false);
}
TextOutput TextOutput::console() { return TextOutput(OutputFile::standardOutput(), true); }
TextOutput TextOutput::memoryFile(std::string name) { return TextOutput(OutputFile::memory(std::move(name)), false); }
TextOutput TextOutput::memoryConsole() { return TextOutput(OutputFile::memory("console"), true); }
TextOutput TextOutput::consoleTo(std::function<void(std::string_view)> sink) {
  return TextOutput(OutputFile::sink(std::move(sink)), true);
}

void TextOutput::writeRecord(std::string_view record) {
  if (console_) {
    writeConsoleRecord(record);
    return;
  }
  file_.write(record);
  file_.write(kLineEnd);
  file_.countRecord();
}

void TextOutput::writeConsoleRecord(std::string_view record) {
  if (closed_) throw std::logic_error("record written to the console after its close");
  if (record.empty()) {
    file_.write(kLineEnd);
  } else {
    file_.write(carriageControl(record.front()));
    file_.write(record.substr(1));
  }
  file_.countRecord();
  pending_ = true;
  // The one place where console records are flushed: after each record, or on
  // the timer when one is set.
  if (flushInterval_ == std::chrono::steady_clock::duration::zero()) {
    file_.flush();
    return;
  }
  if (++recordsSinceClock_ < kRecordsPerClockReading) return;
  recordsSinceClock_ = 0;
  flushIfDue();
}

void TextOutput::setFlushInterval(std::chrono::steady_clock::duration interval) {
  flushInterval_ = interval;
  recordsSinceClock_ = 0;
  lastFlush_ = std::chrono::steady_clock::now();
}

void TextOutput::close() {
  if (!console_) {
    file_.close();
    return;
  }
  if (closed_) return;
  closed_ = true;
  pending_ = false;
  file_.write(kLineEnd);
  file_.flush();
}

void TextOutput::flush() {
  file_.flush();
  if (flushInterval_ != std::chrono::steady_clock::duration::zero()) {
    lastFlush_ = std::chrono::steady_clock::now();
  }
}

void TextOutput::endPendingLine() {
  if (!pending_) return;
  pending_ = false;
  file_.write(kLineEnd);
}

void TextOutput::flushIfDue() {
  if (flushInterval_ == std::chrono::steady_clock::duration::zero() ||
      std::chrono::steady_clock::now() - lastFlush_ >= flushInterval_) {
    flush();
  }
}

void TextOutput::writeBuffered(const RecordBuffer& buffer) {
  if (buffer.forConsole() != console_) throw std::logic_error("records buffered for another kind of output");
  if (console_ && closed_) throw std::logic_error("record written to the console after its close");
  file_.write(buffer.bytes());
  for (std::int64_t r = 0; r < buffer.records(); ++r) file_.countRecord();
  if (!console_ || buffer.records() == 0) return;
  pending_ = true;
  recordsSinceClock_ = 0;
  flushIfDue();
}

void TextOutput::writeRaw(std::string_view bytes) {
  file_.write(bytes);
  file_.flush();
}

void writeRecords(TextOutput& out, const RecordLayout& layout, std::span<const FieldValue> values) {
  WriteCallState s{out.scratch_};
  bool more = true;
  while (more) {
    s.record.clear();
    s.column = 0;
    more = walkRecord(s, layout, values);
    out.writeRecord(s.record);
  }
}

std::string writeText(const RecordLayout& layout, std::span<const FieldValue> values, std::size_t length) {
  std::string text;
  text.reserve(length);
  WriteCallState s{text};
  const bool more = walkRecord(s, layout, values);
  if (more || text.size() > length) ioErrorStop({IoFailureKind::TextTooLong, "", 0});
  text.resize(length, ' ');
  return text;
}

void writeFreeForm(TextOutput& console, std::optional<std::string_view> text) {
  std::string record = " ";
  if (text) record += *text;
  console.writeRecord(record);
}

RecordTemplate::RecordTemplate(const RecordLayout& layout, std::size_t count) {
  const std::vector<FieldValue> values(count, FieldValue(0.0));
  std::vector<FieldPlace> fields;
  WriteCallState s{text_};
  s.fields = &fields;
  if (walkRecord(s, layout, values) || s.nextValue != count) {
    throw std::invalid_argument("layout gives more than one record for a record template");
  }
  for (const FieldPlace& f : fields) {
    slots_.push_back({f.column, f.descriptor->width, f.descriptor->digits, f.scale, f.descriptor->letter});
  }
}

void RecordTemplate::render(std::span<const double> values, std::string& out) const {
  if (values.size() != slots_.size()) {
    throw std::invalid_argument("record template given another number of values");
  }
  const std::size_t at = out.size();
  out.append(text_);
  char* record = out.data() + at;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& f = slots_[i];
    renderExponentFieldAt(values[i], f.width, f.digits, f.scale, f.letter, record + f.column);
  }
}

std::string RecordTemplate::fieldTexts(std::size_t field, std::span<const double> values) const {
  const Slot& f = slots_.at(field);
  std::string texts(values.size() * static_cast<std::size_t>(f.width), ' ');
  for (std::size_t v = 0; v < values.size(); ++v) {
    renderExponentFieldAt(values[v], f.width, f.digits, f.scale, f.letter,
                          texts.data() + v * static_cast<std::size_t>(f.width));
  }
  return texts;
}

// The frame of a template: a file record and its CR LF, or a console record
// whose first character (a literal or a blank) is replaced by what it stands
// for as carriage control. A console record that starts with a field is
// general: it is rendered first and its control character read from it.
void RecordBuffer::frame(const RecordTemplate& record) {
  framed_ = &record;
  last_.assign(record.slots().size(), LastField{});
  const std::string& text = record.text();
  general_ = console_ && (text.empty() || (!record.slots().empty() && record.slots().front().column == 0));
  if (!console_) {
    frame_ = text;
    frame_ += kLineEnd;
    shift_ = 0;
  } else if (!general_) {
    frame_ = carriageControl(text.front());
    shift_ = static_cast<std::ptrdiff_t>(frame_.size()) - 1;
    frame_.append(text, 1);
  }
}

void RecordBuffer::add(const RecordTemplate& record, std::span<const double> values) { add(record, values, {}); }

void RecordBuffer::add(const RecordTemplate& record, std::span<const double> values,
                       std::span<const char* const> texts) {
  if (&record != framed_) frame(record);
  const auto slots = record.slots();
  if (values.size() != slots.size() || (!texts.empty() && texts.size() != slots.size())) {
    throw std::invalid_argument("record template given another number of values");
  }
  ++records_;
  if (general_) {
    scratch_.clear();
    record.render(values, scratch_);
    if (scratch_.empty()) {
      bytes_ += kLineEnd;
    } else {
      bytes_ += carriageControl(scratch_.front());
      bytes_.append(scratch_, 1);
    }
    return;
  }
  const std::size_t at = bytes_.size();
  bytes_.append(frame_);
  char* base = bytes_.data() + at + shift_;
  const char* before = bytes_.data() + previous_ + shift_;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const RecordTemplate::Slot& f = slots[i];
    const auto bits = std::bit_cast<std::uint64_t>(values[i]);
    LastField& last = last_[i];
    if (!texts.empty() && texts[i] != nullptr) {
      copyField(base + f.column, texts[i], static_cast<std::size_t>(f.width));
      last = {bits, true};
    } else if (last.valid && last.bits == bits) {
      copyField(base + f.column, before + f.column, static_cast<std::size_t>(f.width));
    } else {
      renderExponentFieldAt(values[i], f.width, f.digits, f.scale, f.letter, base + f.column);
      last = {bits, true};
    }
  }
  previous_ = at;
}

void RecordBuffer::clear() {
  bytes_.clear();
  records_ = 0;
  for (LastField& last : last_) last.valid = false;
}

}  // namespace plumex::records
