/*
 * Inspects or reads a file whole through stat, open and read, refusing anything but a regular file
 * within a size limit. checkRegularFile looks at the path only. readRegularFile calls it before
 * opening, checks the open descriptor again and reads with a bound, so the limit holds even for a
 * file that changes in between. Every failure is a ResultsError whose kind separates a missing or
 * wrong file, an oversized one, and a system error.
 */
#include "api/file_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plumex::detail {
namespace {

using Kind = ResultsError::Kind;

std::string mebibytes(std::uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
  // Sizes under one MiB are shown in bytes, since rounding would print 0 MiB; 64 << 20 bytes
  // prints as 64 MiB.
  if (bytes < (1 << 20)) std::snprintf(text, sizeof text, "%ju bytes", bytes);
  return text;
}

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// "a run record", "an input file".
std::string withArticle(std::string_view what) {
  // Only the first letter decides; an empty name gets "a".
  const bool vowel = !what.empty() && std::string_view("aeiouAEIOU").find(what.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(what);
}

void checkStatus(const struct stat& st, const std::string& path, std::string_view what, std::uintmax_t limit) {
  if (!S_ISREG(st.st_mode)) {
    throw ResultsError(Kind::unusable, path + ": is " + kindOf(st.st_mode) + ", not " + withArticle(what));
  }
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (size > limit) {
    throw ResultsError(Kind::refused, path + ": holds " + mebibytes(size) + ", more than the " + mebibytes(limit) +
                                          " " + withArticle(what) + " may hold");
  }
}

[[noreturn]] void missing(const std::string& path, std::string_view what, int error) {
  // A missing file, or a path through something that is not a folder, is unusable; any other errno
  // is a failure carrying the system's text.
  if (error == ENOENT || error == ENOTDIR) throw ResultsError(Kind::unusable, path + ": no such " + std::string(what));
  throw ResultsError(Kind::failed, "cannot read " + path + ": " + std::strerror(error));
}

// Closes the descriptor however the reading ends.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

void checkRegularFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit,
                      std::string_view shown) {
  const std::string name = shown.empty() ? path.string() : std::string(shown);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) missing(name, what, errno);
  checkStatus(st, name, what, limit);
}

std::string readRegularFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit,
                            std::string_view shown) {
  const std::string name = shown.empty() ? path.string() : std::string(shown);
  // Looked at before it is opened: opening a FIFO for reading blocks until a
  // writer comes.
  checkRegularFile(path, what, limit, name);
  struct stat st {};
  // O_NONBLOCK keeps the open from waiting if the path became a FIFO after the stat; O_CLOEXEC
  // keeps the descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) missing(name, what, errno);
  const Descriptor open{fd};
  if (::fstat(fd, &st) != 0) missing(name, what, errno);
  checkStatus(st, name, what, limit);  // it may have changed since it was looked at
  // The buffer starts at the size fstat reports, but reading goes on to end of file instead of
  // trusting that size.
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      // The buffer grows 64 KiB at a time but never past limit + 1 bytes, so one byte beyond the
      // limit proves the file too large; once that buffer is full, reading stops.
      if (bytes.size() >= limit + 1) break;
      bytes.resize(std::min<std::uintmax_t>(limit + 1, bytes.size() + 65536));  // a file that grows while read
    }
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ResultsError(Kind::failed, "cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  // Reached only when the file grew past the limit after fstat.
  if (have > limit) {
    throw ResultsError(Kind::refused,
                       name + ": holds more than the " + mebibytes(limit) + " " + withArticle(what) + " may hold");
  }
  return bytes;
}

}  // namespace plumex::detail
