#include "tooling/file_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tooling/failure.hpp"
#include "tooling/text.hpp"

namespace plumex::tooling {
namespace {

// A path as a message shows it: the names a file gives (a CSV file of an
// uncertainty file, the observations of a fit file) may hold any character.
std::string shown(const std::filesystem::path& path) { return printable(path.string(), 4096); }

std::string mebibytes(std::uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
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

// "a job file", "an uncertainty file".
std::string withArticle(std::string_view what) {
  const bool vowel = !what.empty() && std::string_view("aeiouAEIOU").find(what.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(what);
}

void checkStatus(const struct stat& st, const std::filesystem::path& path, std::string_view what, std::uintmax_t limit) {
  if (!S_ISREG(st.st_mode)) usageFailure(shown(path) + ": is " + kindOf(st.st_mode) + ", not " + withArticle(what));
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  if (size > limit) {
    refuse(shown(path) + ": holds " + mebibytes(size) + ", more than the " + mebibytes(limit) + " " +
           withArticle(what) + " may hold");
  }
}

[[noreturn]] void missing(const std::filesystem::path& path, std::string_view what) {
  if (errno == ENOENT || errno == ENOTDIR) usageFailure(shown(path) + ": no such " + std::string(what));
  ioFailure("cannot read " + shown(path) + ": " + std::strerror(errno));
}

}  // namespace

void checkRegularFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) missing(path, what);
  checkStatus(st, path, what, limit);
}

std::string readRegularFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit) {
  // Looked at before it is opened: opening a FIFO for reading blocks until a
  // writer comes.
  checkRegularFile(path, what, limit);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) missing(path, what);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    missing(path, what);
  }
  try {
    checkStatus(st, path, what, limit);  // it may have changed since it was looked at
  } catch (...) {
    ::close(fd);
    throw;
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() >= limit + 1) break;
      bytes.resize(std::min<std::uintmax_t>(limit + 1, bytes.size() + 65536));  // a file that grows while read
    }
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      ioFailure("cannot read " + shown(path) + ": " + why);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  if (have > limit) {
    refuse(shown(path) + ": holds more than the " + mebibytes(limit) + " " + withArticle(what) + " may hold");
  }
  return bytes;
}

std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  return text;
}

}  // namespace plumex::tooling
