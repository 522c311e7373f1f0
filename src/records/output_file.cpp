#include "records/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "records/run_stop.hpp"

namespace plumex::records {
namespace {

constexpr std::size_t kBufferLimit = 1 << 16;

// Hands `size` bytes to the system; the number that reached it, which is less
// than `size` only when a write failed (a full disk, a file-size limit).
std::size_t writeAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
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

// Opens a job file for writing when it is a regular file or does not exist; -1
// for anything else. A directory, a device or a named pipe is refused: opening
// a pipe without O_NONBLOCK would wait for a reader for ever.
int openRegularForWriting(const std::string& name) {
  if (name.find('\0') != std::string::npos) return -1;  // the system would take a shorter name
  // No O_TRUNC: an existing file keeps its contents until the first write.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

OutputFile OutputFile::openForJob(std::string name, RecordEnds ends) {
  int fd = openRegularForWriting(name);
  if (fd < 0) ioErrorStop({IoFailureKind::OpenOutput, name, 0});
  OutputFile f;
  f.ends_ = ends;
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

std::size_t OutputFile::deliver(const char* data, std::size_t size) {
  if (kind_ != Kind::Sink) return writeAll(fd_, data, size);
  try {
    sink_(std::string_view(data, size));
  } catch (...) {
    return 0;
  }
  return size;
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
    callStart_ = other.callStart_;
    flushed_ = other.flushed_;
    records_ = other.records_;
    ends_ = other.ends_;
    reached_ = other.reached_;
    pendingEnds_ = std::move(other.pendingEnds_);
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
  callStart_ = written_;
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
    const std::size_t done = deliver(bytes.data(), bytes.size());
    if (done < bytes.size()) failAfter(bytes.data(), flushed_, done);
    handedOver(done);
  } else {
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferLimit) flushBuffer();
  }
  written_ += bytes.size();
  callStart_ = written_;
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
  const std::size_t done = deliver(buffer_.data(), buffer_.size());
  if (done < buffer_.size()) failAfter(buffer_.data(), flushed_, done);
  handedOver(done);
  buffer_.clear();
}

void OutputFile::countRecord() {
  ++records_;
  if (kind_ != Kind::File || ends_ != RecordEnds::Counted) return;
  if (written_ <= flushed_) {
    ++reached_;  // its last byte went out with a large piece
  } else {
    pendingEnds_.push_back(written_);
  }
}

void OutputFile::handedOver(std::size_t size) {
  flushed_ += size;
  if (pendingEnds_.empty()) return;
  const auto beyond =
      std::find_if(pendingEnds_.begin(), pendingEnds_.end(), [&](std::uint64_t end) { return end > flushed_; });
  reached_ += beyond - pendingEnds_.begin();
  pendingEnds_.erase(pendingEnds_.begin(), beyond);
}

// Records whose every byte has reached the file when `done` bytes of `data`,
// which starts at offset `base` of the file, have been handed over after the
// ones before `base`. In a text file each record ends at its line feed, and
// the writer has counted every record before the current write call (which
// started at callStart_): the count is corrected by the line feeds that did
// not get out before that point, or that did after it. Worked out only on a
// failure, so that the bytes are not scanned as they go out.
std::int64_t OutputFile::reachedRecords(const char* data, std::uint64_t base, std::size_t done) const {
  if (kind_ != Kind::File) return records_;
  const std::uint64_t reached = base + done;
  if (ends_ == RecordEnds::Counted) {
    return reached_ +
           std::count_if(pendingEnds_.begin(), pendingEnds_.end(), [&](std::uint64_t end) { return end <= reached; });
  }
  const auto lineFeeds = [&](std::uint64_t from, std::uint64_t to) {
    return std::count(data + (from - base), data + (to - base), '\n');
  };
  if (reached <= callStart_) return records_ - lineFeeds(reached, std::max(callStart_, base));
  return records_ + lineFeeds(std::max(callStart_, base), reached);
}

// The record named is the first one that has not reached the file completely.
// The console, written record by record, names the record being written.
void OutputFile::failAfter(const char* data, std::uint64_t base, std::size_t done) {
  const std::int64_t record = reachedRecords(data, base, done) + 1;
  buffer_.clear();
  ioErrorStop({IoFailureKind::Write, name_, record});
}

void OutputFile::fail() { failAfter(buffer_.data(), flushed_, 0); }

}  // namespace plumex::records
