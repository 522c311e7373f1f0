/*
 * Writes a file, or a folder of files, so that the target is replaced whole or not at all.
 * WholeFile and WholeFolder first refuse a target they may not replace, then remove this target's
 * temporaries left by dead writers, then create a temporary beside it that stays flock-locked
 * through the open descriptor for the object's life. The caller writes into that temporary, and
 * commit() checks the content and renames it over the target. Destroying an object without commit
 * removes its temporary.
 */
#include "tooling/whole_files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "tooling/failure.hpp"

namespace plumex::tooling {
namespace {

namespace fs = std::filesystem;

// A temporary is first made as ".NAME.new-XXXXXX", locked, and then renamed to
// ".NAME.part-XXXXXX": a ".part-" temporary anyone can see is already locked,
// so a writer that finds it unlocked knows its own writer is gone. A ".new-"
// one is judged by its age instead (it lives for microseconds).
constexpr std::string_view kNew = ".new-", kPart = ".part-";
constexpr std::size_t kSuffix = 6;  // the XXXXXX of mkstemp and mkdtemp
// A ".new-" temporary is unlocked between its creation and its writer's flock, so it is taken as
// abandoned only when it is also older than this.
constexpr auto kNewAbandonedAfter = std::chrono::minutes(1);

std::string errnoText() { return std::strerror(errno); }

fs::path folderOf(const fs::path& target) {
  const fs::path parent = target.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The target's name without a trailing slash ("out/" names the folder out).
fs::path normalTarget(fs::path target) {
  if (!target.has_filename()) target = target.parent_path();
  return target;
}

// For example, target "a/maps.csv" with stage ".part-" and suffix "Ab12Cd" gives
// "a/.maps.csv.part-Ab12Cd".
fs::path temporaryPath(const fs::path& target, std::string_view stage, std::string_view suffix) {
  std::string name = ".";
  name += target.filename().string();
  name += stage;
  name += suffix;
  return target.parent_path() / name;
}

// This is a non-blocking exclusive flock. It returns false when another open file description
// holds the lock or when flock fails.
bool lockHeld(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// Makes the temporary (a file or a folder) under its ".new-" name, locks it and
// gives it its ".part-" name; returns the locked descriptor.
int makeLockedTemporary(const fs::path& target, bool folder, fs::path& made) {
  // mkdtemp and mkostemp fill in the XXXXXX in place, so afterwards pattern holds the created
  // name.
  std::string pattern = temporaryPath(target, kNew, "XXXXXX").string();
  int fd = -1;
  if (folder) {
    if (::mkdtemp(pattern.data()) != nullptr) fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  }
  // errno is captured before close can change it.
  if (fd < 0 || !lockHeld(fd)) {
    const std::string why = errnoText();
    if (fd >= 0) ::close(fd);
    ioFailure("cannot write " + target.string() + ": cannot make a temporary " + (folder ? "folder" : "file") + " in " +
              folderOf(target).string() + ": " + why);
  }
  // The ".part-" name reuses the six characters that mkstemp or mkdtemp chose.
  made = temporaryPath(target, kPart, std::string_view(pattern).substr(pattern.size() - kSuffix));
  // The lock belongs to the open descriptor, so it survives the rename; while this writer lives,
  // the ".part-" name is never seen unlocked.
  if (::rename(pattern.c_str(), made.c_str()) != 0) {
    const std::string why = errnoText();
    ::close(fd);
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    ioFailure("cannot write " + target.string() + ": " + why);
  }
  return fd;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// What stands at `target`, for the refusals.
std::string standing(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::regular: return "a file";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::symlink: return "a symbolic link";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::character:
    case fs::file_type::block: return "a device";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
  }
}

// symlink_status does not follow links, so a symbolic link at the target is refused rather than
// written through. An error from the status query is not a refusal.
void refuseUnlessRegularOrAbsent(const fs::path& target) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec || status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular) return;
  usageFailure(target.string() + ": not replaced: it is " + standing(status) + ", not a file plumex wrote");
}

// Only the first line is read. A missing or unreadable marker gives an empty line, which matches
// no non-empty kind.
std::string readMarker(const fs::path& folder) {
  std::ifstream in(folder / RESULTSMARKER, std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

// Writes `bytes` to the open descriptor, all of them.
bool writeAll(int fd, std::string_view bytes) {
  // write may accept fewer bytes than asked, so the loop resumes after the part written. It
  // retries after EINTR, and a return of 0 counts as a failure so the loop cannot spin.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void writeFileAt(const fs::path& path, std::string_view bytes, const fs::path& shown) {
  // For a WholeFile the path already exists from mkostemp and keeps its mode. A file written into
  // a WholeFolder is created here with 0644 less the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ioFailure("cannot write " + shown.string() + ": " + errnoText());
  const bool written = writeAll(fd, bytes);
  // errno is taken before close, so the reason reported is that of the failed write.
  const std::string why = errnoText();
  if (::close(fd) != 0 || !written) ioFailure("cannot write " + shown.string() + ": " + why);
}

void writeStreamAt(const fs::path& path, const std::function<void(std::ostream&)>& write, const fs::path& shown) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // errno is cleared so that a stream failure without a system error shows no stale reason.
  errno = 0;
  if (out) write(out);
  if (out) out.close();
  if (!out) ioFailure("cannot write " + shown.string() + (errno != 0 ? ": " + errnoText() : std::string()));
}

// Reads at most `count` bytes at `offset` (a negative offset counts from the end).
std::string bytesAt(const fs::path& file, std::uintmax_t size, long offset, std::size_t count) {
  std::ifstream in(file, std::ios::binary);
  // A negative offset is clamped to the file's start; for a 100-byte file, -256 gives start 0, and
  // the read returns all 100 bytes.
  const std::uintmax_t start = offset >= 0
                                   ? static_cast<std::uintmax_t>(offset)
                                   : size - std::min<std::uintmax_t>(size, static_cast<std::uintmax_t>(-offset));
  in.seekg(static_cast<std::streamoff>(start));
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // gcount shrinks the string to the bytes actually read, so a short file gives a shorter string
  // instead of trailing NULs.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

// The extension is compared case-sensitively, so "map.PNG" gets Content::any and is not checked.
Content contentOfName(const fs::path& name) {
  const std::string extension = name.extension().string();
  if (extension == ".png") return Content::png;
  if (extension == ".svg") return Content::svg;
  if (extension == ".pdf") return Content::pdf;
  return Content::any;
}

// Checks the start and end of a written file against its format's markers to catch a truncated
// write. A mismatch is reported as a failed write (status 4) under the shown path.
void checkContent(const fs::path& file, Content content, const fs::path& shown) {
  if (content == Content::any) return;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) ioFailure("cannot write " + shown.string() + ": " + ec.message());
  const auto incomplete = [&](const char* format, const std::string& why) {
    ioFailure("cannot write " + shown.string() + ": the " + format + " file is incomplete (" + why + ")");
  };
  if (size == 0) incomplete(content == Content::png ? "PNG" : content == Content::svg ? "SVG" : "PDF", "empty");
  switch (content) {
    case Content::png: {
      // A complete PNG starts with the eight-byte signature and ends with the empty IEND chunk,
      // which is twelve bytes including its CRC.
      static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
      static constexpr std::string_view kEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
      if (bytesAt(file, size, 0, 8) != kSignature) incomplete("PNG", "no PNG signature");
      if (bytesAt(file, size, -12, 12) != kEnd) incomplete("PNG", "no end chunk");
      break;
    }
    case Content::svg: {
      // Only the last 256 bytes are read, and trailing whitespace is dropped before looking for
      // the closing tag.
      std::string tail = bytesAt(file, size, -256, 256);
      while (!tail.empty() && std::strchr(" \t\r\n", tail.back()) != nullptr) tail.pop_back();
      if (!tail.ends_with("</svg>")) incomplete("SVG", "no closing </svg>");
      break;
    }
    case Content::pdf: {
      if (bytesAt(file, size, 0, 5) != "%PDF-") incomplete("PDF", "no PDF header");
      // "%%EOF" may stand anywhere in the last 1024 bytes.
      if (bytesAt(file, size, -1024, 1024).find("%%EOF") == std::string::npos) incomplete("PDF", "no %%EOF");
      break;
    }
    case Content::any: break;
  }
}

// Matches ".TARGET.part-XXXXXX" or ".TARGET.new-XXXXXX" by exact length, so the temporaries of a
// longer name that starts with TARGET are not taken. For target "maps", ".maps2.part-Ab12Cd" is
// one byte too long.
bool isTemporaryName(std::string_view name, std::string_view targetName) {
  if (name.size() != 1 + targetName.size() + kPart.size() + kSuffix || name[0] != '.' ||
      name.substr(1, targetName.size()) != targetName) {
    return name.size() == 1 + targetName.size() + kNew.size() + kSuffix && name[0] == '.' &&
           name.substr(1, targetName.size()) == targetName && name.substr(1 + targetName.size(), kNew.size()) == kNew;
  }
  return name.substr(1 + targetName.size(), kPart.size()) == kPart;
}

void removeAbandonedTemporaries(const fs::path& given) {
  const fs::path target = normalTarget(given);
  const std::string targetName = target.filename().string();
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folderOf(target), ec)) {
    const std::string name = entry.path().filename().string();
    if (!isTemporaryName(name, targetName)) continue;
    // O_NOFOLLOW stops a symbolic link with a temporary's name from being followed, and O_NONBLOCK
    // stops a FIFO with such a name from blocking the open.
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Getting the lock means no live writer holds it, because a writer locks its temporary before
    // naming it ".part-".
    bool abandoned = lockHeld(fd);
    if (abandoned && name.find(kNew) != std::string::npos) {
      struct stat st {};
      abandoned =
          ::fstat(fd, &st) == 0 &&
          std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) > kNewAbandonedAfter;
    }
    // The entry is removed while this descriptor still holds its lock.
    if (abandoned) removeQuietly(entry.path());
    ::close(fd);
  }
}

void checkReplaceableFile(const fs::path& target) { refuseUnlessRegularOrAbsent(normalTarget(target)); }

// ---- WholeFile ----

WholeFile::WholeFile(fs::path target, Content content) : target_(normalTarget(std::move(target))), content_(content) {
  // Refusing first means nothing is created beside a target that may not be replaced.
  refuseUnlessRegularOrAbsent(target_);
  removeAbandonedTemporaries(target_);
  lock_ = makeLockedTemporary(target_, false, temporary_);
}

WholeFile::~WholeFile() {
  // The target is left as it was. After a commit, nothing remains under the temporary's name.
  if (!committed_) removeQuietly(temporary_);
  if (lock_ >= 0) ::close(lock_);
}

void WholeFile::commit() {
  // The content and the target are both checked again here, since the target may have changed
  // since construction.
  checkContent(temporary_, content_, target_);
  refuseUnlessRegularOrAbsent(target_);
  // The temporary was made with mode 0600; a finished file gets the mode a new
  // file of the user's would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(lock_, 0666 & ~mask);
  // On failure committed_ stays false, and the destructor removes the temporary.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0)
    ioFailure("cannot write " + target_.string() + ": " + errnoText());
  committed_ = true;
}

void writeWholeFile(const fs::path& target, std::string_view bytes, Content content) {
  // Any throw lets the destructor remove the temporary, so the target is untouched.
  WholeFile file(target, content);
  writeFileAt(file.path(), bytes, file.target());
  file.commit();
}

void writeWholeFileWith(const fs::path& target, const std::function<void(std::ostream&)>& write) {
  WholeFile file(target);
  writeStreamAt(file.path(), write, file.target());
  file.commit();
}

// ---- WholeFolder ----

void checkReplaceableFolder(const fs::path& given, std::string_view kind) {
  const fs::path target = normalTarget(given);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (status.type() == fs::file_type::not_found) return;
  if (status.type() != fs::file_type::directory) {
    usageFailure(target.string() + ": not replaced: it is " + standing(status) + ", not a folder of " +
                 std::string(kind));
  }
  // An existing folder is replaced only when the first line of its marker names this same kind.
  if (readMarker(target) != kind) {
    usageFailure(target.string() + ": not replaced: the folder is not one of " + std::string(kind) + " (it has no " +
                 RESULTSMARKER + " of them); name another folder or remove it");
  }
}

WholeFolder::WholeFolder(fs::path target, std::string kind)
    : target_(normalTarget(std::move(target))), kind_(std::move(kind)) {
  checkReplaceableFolder(target_, kind_);
  removeAbandonedTemporaries(target_);
  lock_ = makeLockedTemporary(target_, true, temporary_);
}

WholeFolder::~WholeFolder() {
  if (!committed_) removeQuietly(temporary_);
  if (lock_ >= 0) ::close(lock_);
}

// Names handed out here are remembered, so that commit can require each file to exist and check
// its content; the caller writes the file itself.
fs::path WholeFolder::pathOf(const std::string& name) {
  handedOut_.push_back(name);
  return temporary_ / name;
}

// The file's format, judged by its extension, is checked as soon as it is written.
void WholeFolder::write(const std::string& name, std::string_view bytes) {
  writeFileAt(temporary_ / name, bytes, target_ / name);
  checkContent(temporary_ / name, contentOfName(name), target_ / name);
}

void WholeFolder::writeWith(const std::string& name, const std::function<void(std::ostream&)>& write) {
  writeStreamAt(temporary_ / name, write, target_ / name);
}

void WholeFolder::commit() {
  for (const std::string& name : handedOut_) {
    std::error_code ec;
    if (!fs::exists(temporary_ / name, ec))
      ioFailure("cannot write " + (target_ / name).string() + ": it was not made");
    checkContent(temporary_ / name, contentOfName(name), target_ / name);
  }
  // The marker is written only after every handed-out file has passed its checks.
  writeFileAt(temporary_ / RESULTSMARKER, kind_ + "\n", target_ / RESULTSMARKER);
  // The umask can only be read by setting it, so it is set to 0 and restored at once. The folder
  // then gets 0777 less the umask instead of mkdtemp's 0700.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(lock_, 0777 & ~mask);
  // The target is checked again just before the rename, in case something was put there since
  // construction.
  checkReplaceableFolder(target_, kind_);
  std::error_code ec;
  const bool replacing = fs::exists(fs::symlink_status(target_, ec));
  // The earlier folder and the new one change names in one step; what was the
  // earlier folder is then removed under the temporary name, where a kill
  // leaves it for the next writer to remove. File systems without the exchange
  // get two renames, the earlier folder put back when the second fails.
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                  replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
    // EINVAL or ENOSYS mean the renameat2 flag is unsupported, which leads to the two-rename path;
    // any other error is a failed write.
    if (errno != EINVAL && errno != ENOSYS) ioFailure("cannot write " + target_.string() + ": " + errnoText());
    // The earlier folder is parked under ".TARGET.old-" with the same six characters as the
    // temporary.
    const fs::path old =
        temporaryPath(target_, ".old-", temporary_.string().substr(temporary_.string().size() - kSuffix));
    if (replacing && ::rename(target_.c_str(), old.c_str()) != 0)
      ioFailure("cannot write " + target_.string() + ": " + errnoText());
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      const std::string why = errnoText();
      // If this rename fails as well, the first reason is still the one reported.
      if (replacing) ::rename(old.c_str(), target_.c_str());
      ioFailure("cannot write " + target_.string() + ": " + why);
    }
    committed_ = true;
    if (replacing) removeQuietly(old);
    return;
  }
  // After an exchange, the earlier folder sits under the temporary's ".part-" name, unlocked. If
  // it is not removed here, the cleanup of the next writer of this target takes it.
  committed_ = true;
  if (replacing) removeQuietly(temporary_);
}

}  // namespace plumex::tooling
