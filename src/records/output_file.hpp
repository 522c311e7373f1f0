// OutputFile: one destination written strictly in sequence, with its own buffer.
//
// A job file is opened under the job's opening rules: it is created when missing
// and otherwise opened as it is; its old contents are cut away only by the first
// write, so a file that a run opens but never writes keeps what it held. The
// console is standard output, and a memory destination collects the bytes for
// tests. Every failure (open, write, flush, close) ends the run through
// ioErrorStop; the destructor only closes and never throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plumex::records {

// How a file's records end, for naming the record a failed write cut short:
// counted by the writer (countRecord after each record's last byte), or each at
// a line feed (text files, whose records end in CR LF).
enum class RecordEnds { Counted, LineFeed };

class OutputFile {
 public:
  // A regular file or a new one; anything else (a directory, a device, a named
  // pipe) or a name holding a NUL byte ends the run with the report.
  static OutputFile openForJob(std::string name, RecordEnds ends = RecordEnds::Counted);
  static OutputFile standardOutput();
  static OutputFile memory(std::string name = "memory");
  // Bytes handed to `sink` as they are flushed (a console that a caller reads).
  static OutputFile sink(std::function<void(std::string_view)> sink, std::string name = "console");

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Appends bytes; the first write after opening cuts the file at its start.
  void write(std::string_view bytes);
  // Number of bytes written since the cut.
  std::uint64_t position() const { return written_; }
  // Rewrites bytes already written at `offset` (for a record marker).
  void patch(std::uint64_t offset, std::string_view bytes);
  void flush();
  // Flushes and closes; a second close does nothing.
  void close();

  bool isOpen() const { return open_; }
  const std::string& name() const { return name_; }
  // Records completed so far, kept by the writer for the error report.
  std::int64_t records() const { return records_; }
  void countRecord();
  // Bytes of a memory destination (also after close).
  const std::string& contents() const { return memoryBytes_; }

 private:
  enum class Kind { None, File, Console, Memory, Sink };
  // Hands bytes to the file descriptor or the sink; returns how many got out.
  std::size_t deliver(const char* data, std::size_t size);
  void flushBuffer();
  // `size` more bytes have reached the system.
  void handedOver(std::size_t size);
  std::int64_t reachedRecords(const char* data, std::uint64_t base, std::size_t done) const;
  // Ends the run for a write of `data` (at file offset `base`) that got only
  // `done` bytes out; fail() for any other failure.
  [[noreturn]] void failAfter(const char* data, std::uint64_t base, std::size_t done);
  [[noreturn]] void fail();

  Kind kind_ = Kind::None;
  int fd_ = -1;
  bool open_ = false;
  bool cut_ = false;
  std::string name_;
  std::string buffer_;
  std::string memoryBytes_;
  std::function<void(std::string_view)> sink_;
  std::uint64_t written_ = 0;  // bytes written since the cut
  std::uint64_t flushed_ = 0;  // bytes already handed to the system
  std::int64_t records_ = 0;
  RecordEnds ends_ = RecordEnds::Counted;
  std::uint64_t callStart_ = 0;             // offset where the current write call began
  std::int64_t reached_ = 0;                // Counted: records whose every byte reached the system
  std::vector<std::uint64_t> pendingEnds_;  // Counted: ends of records still partly buffered
};

}  // namespace plumex::records
