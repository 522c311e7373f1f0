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

namespace plumex::records {

class OutputFile {
 public:
  static OutputFile openForJob(std::string name);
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
  void countRecord() { ++records_; }
  // Bytes of a memory destination (also after close).
  const std::string& contents() const { return memoryBytes_; }

 private:
  enum class Kind { None, File, Console, Memory, Sink };
  bool deliver(const char* data, std::size_t size);
  void flushBuffer();
  [[noreturn]] void fail() const;

  Kind kind_ = Kind::None;
  int fd_ = -1;
  bool open_ = false;
  bool cut_ = false;
  std::string name_;
  std::string buffer_;
  std::string memoryBytes_;
  std::function<void(std::string_view)> sink_;
  std::uint64_t written_ = 0;   // bytes written since the cut
  std::uint64_t flushed_ = 0;   // bytes already handed to the system
  std::int64_t records_ = 0;
};

}  // namespace plumex::records
