#include "records/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "records/run_stop.hpp"

namespace plumex::records {
namespace {

constexpr std::size_t kBufferLimit = 1 << 16;

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// A new file has nothing to cut. Cutting it anyway would cost: the file
// system then treats the file as one rewritten in place and writes it out to
// the disk as soon as it is closed, which the run would wait for.
bool emptyRegularFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

OutputFile OutputFile::openForJob(std::string name) {
  // No O_TRUNC: an existing file keeps its contents until the first write.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) ioErrorStop({IoFailureKind::OpenOutput, name, 0});
  OutputFile f;
  f.kind_ = Kind::File;
  f.fd_ = fd;
  f.open_ = true;
  f.name_ = std::move(name);
  return f;
}

OutputFile OutputFile::standardOutput() {
  OutputFile f;
  f.kind_ = Kind::Console;
  f.fd_ = STDOUT_FILENO;
  f.open_ = true;
  f.cut_ = true;  // the console is never cut
  f.name_ = "standard output";
  return f;
}

OutputFile OutputFile::memory(std::string name) {
  OutputFile f;
  f.kind_ = Kind::Memory;
  f.open_ = true;
  f.name_ = std::move(name);
  return f;
}

OutputFile OutputFile::sink(std::function<void(std::string_view)> sink, std::string name) {
  OutputFile f;
  f.kind_ = Kind::Sink;
  f.open_ = true;
  f.cut_ = true;
  f.name_ = std::move(name);
  f.sink_ = std::move(sink);
  return f;
}

bool OutputFile::deliver(const char* data, std::size_t size) {
  if (kind_ != Kind::Sink) return writeAll(fd_, data, size);
  try {
    sink_(std::string_view(data, size));
  } catch (...) {
    return false;
  }
  return true;
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (kind_ == Kind::File && fd_ >= 0) ::close(fd_);
    kind_ = std::exchange(other.kind_, Kind::None);
    fd_ = std::exchange(other.fd_, -1);
    open_ = std::exchange(other.open_, false);
    cut_ = other.cut_;
    name_ = std::move(other.name_);
    buffer_ = std::move(other.buffer_);
    memoryBytes_ = std::move(other.memoryBytes_);
    sink_ = std::move(other.sink_);
    written_ = other.written_;
    flushed_ = other.flushed_;
    records_ = other.records_;
  }
  return *this;
}

OutputFile::~OutputFile() {
  // Closing on a stop: write what is buffered, ignore failures, never throw.
  if (!open_) return;
  if (kind_ != Kind::Memory && !buffer_.empty()) deliver(buffer_.data(), buffer_.size());
  if (kind_ == Kind::File) ::close(fd_);
}

void OutputFile::write(std::string_view bytes) {
  if (!open_) fail();
  if (!cut_) {
    if (kind_ == Kind::File && !emptyRegularFile(fd_) && ::ftruncate(fd_, 0) != 0) fail();
    cut_ = true;
  }
  if (kind_ == Kind::Memory) {
    memoryBytes_.append(bytes);
  } else if (bytes.size() >= kBufferLimit) {
    // A large piece goes to the system as it is, after what is buffered,
    // rather than being copied into the buffer first.
    flushBuffer();
    if (!deliver(bytes.data(), bytes.size())) fail();
    flushed_ += bytes.size();
  } else {
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferLimit) flushBuffer();
  }
  written_ += bytes.size();
}

void OutputFile::patch(std::uint64_t offset, std::string_view bytes) {
  if (!open_ || offset + bytes.size() > written_) fail();
  if (kind_ == Kind::Memory) {
    memoryBytes_.replace(offset, bytes.size(), bytes);
    return;
  }
  // Bytes still in the buffer are rewritten there; older ones on disk.
  std::uint64_t end = offset + bytes.size();
  for (std::uint64_t p = offset; p < end; ++p) {
    char c = bytes[p - offset];
    if (p >= flushed_) {
      buffer_[p - flushed_] = c;
    } else if (kind_ != Kind::File || !writeAllAt(fd_, &c, 1, static_cast<off_t>(p))) {
      fail();
    }
  }
}

void OutputFile::flush() {
  if (open_ && kind_ != Kind::Memory) flushBuffer();
}

void OutputFile::close() {
  if (!open_) return;
  flush();
  open_ = false;
  if (kind_ == Kind::File && ::close(std::exchange(fd_, -1)) != 0) fail();
}

void OutputFile::flushBuffer() {
  if (buffer_.empty()) return;
  if (!deliver(buffer_.data(), buffer_.size())) {
    buffer_.clear();
    fail();
  }
  flushed_ += buffer_.size();
  buffer_.clear();
}

void OutputFile::fail() const { ioErrorStop({IoFailureKind::Write, name_, records_ + 1}); }

}  // namespace plumex::records
