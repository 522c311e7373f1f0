#include "records/text_output.hpp"

#include <array>
#include <stdexcept>

#include "records/fields.hpp"
#include "records/run_stop.hpp"

namespace plumex::records {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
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

// The state of one write call (everything else belongs to the output).
struct WriteCallState {
  std::string& record;         // the record in progress; its size is the highest column
  std::size_t column = 0;      // where the next character goes (0-based)
  int scale = 0;               // kP, kept across records of the call
  std::size_t position = 0;    // next descriptor
  std::size_t nextValue = 0;
  std::array<int, MAXGROUPDEPTH> passesLeft{};
  int depth = 0;
  bool tookValue = false;      // a value was taken since the start or the last reversion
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
      case DescriptorKind::Skip:
        s.column += static_cast<std::size_t>(d.width);
        break;
      case DescriptorKind::Literal:
        fillToColumn(s);
        s.record += d.text;
        s.column = s.record.size();
        break;
      case DescriptorKind::Scale:
        s.scale = d.scale;
        break;
      case DescriptorKind::EndRecord:
        ++s.position;
        return true;
      case DescriptorKind::GroupOpen:
        s.passesLeft[static_cast<std::size_t>(s.depth++)] = d.repeat;
        break;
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
  return TextOutput(OutputFile::openForJob(std::move(name)), false);
}
TextOutput TextOutput::console() { return TextOutput(OutputFile::standardOutput(), true); }
TextOutput TextOutput::memoryFile(std::string name) {
  return TextOutput(OutputFile::memory(std::move(name)), false);
}
TextOutput TextOutput::memoryConsole() { return TextOutput(OutputFile::memory("console"), true); }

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
  // The one place where console records are flushed.
  file_.flush();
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

void TextOutput::flush() { file_.flush(); }

void TextOutput::endPendingLine() {
  if (!pending_) return;
  pending_ = false;
  file_.write(kLineEnd);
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

}  // namespace plumex::records
