// Files and folders written whole or not at all: the one way the command and
// its products put anything on disk.
//
// A file or folder is made under a temporary name beside its target
// (".NAME.part-XXXXXX"), checked when it is complete, and renamed into place in
// one step: a full disk, a failed write, a kill or a power cut part way leaves
// the earlier file or folder exactly as it was. The temporary is locked (flock)
// for as long as its writer lives, so that the next writer of the same target
// can tell what a writer killed outright left behind and remove it, and leave
// alone what another writer is still making.
//
// Nothing is replaced that plumex did not make: a file target must be a
// regular file (not a symbolic link, a folder or a device), and a folder target
// must be a results folder of the same kind, which carries the marker file
// .plumex-results naming its kind. Anything else is refused (status 2) before
// any work is done, with a message naming it.
//
// Every failure is a tooling::Failure naming the target: status 4 for a write
// that failed, 2 for a target that may not be replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace plumex::tooling {

/// What a complete file looks like, checked before it goes into place: the
/// figure libraries report no failure of their own, so a cut or empty file is
/// recognised by its ending.
enum class Content {
  any,  // anything, even empty
  png,  // the PNG signature first and the IEND chunk last
  svg,  // "</svg>" last, blanks after it allowed
  pdf,  // "%PDF-" first and "%%EOF" within the last 1 KiB
};

/// The content a file of this name must have: .png, .svg, .pdf by extension.
Content contentOfName(const std::filesystem::path& name);

/// Throws Failure (status 4) "SHOWN: incomplete FORMAT file (...)" when `file`
/// does not look complete.
void checkContent(const std::filesystem::path& file, Content content, const std::filesystem::path& shown);

/// A file made under a temporary name by any writer (a figure library, GDAL,
/// a stream) and put in place by commit(). Destroyed without a commit, the
/// temporary is removed and the target stays as it was.
class WholeFile {
 public:
  /// Refuses (status 2) a target that exists and is not a regular file; makes
  /// and locks the temporary (status 4 when it cannot).
  explicit WholeFile(std::filesystem::path target, Content content = Content::any);
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  /// Where to write: the temporary file (it exists, empty).
  const std::filesystem::path& path() const { return temporary_; }
  const std::filesystem::path& target() const { return target_; }

  /// Checks the content and renames the temporary into place.
  void commit();

 private:
  std::filesystem::path target_, temporary_;
  Content content_;
  int lock_ = -1;
  bool committed_ = false;
};

/// Throws Failure (status 2) when `target` exists and is not a regular file:
/// the check WholeFile makes, for a command that writes several files to make
/// it for all of them before any work.
void checkReplaceableFile(const std::filesystem::path& target);

/// Writes `bytes` as the file `target`, whole or not at all.
void writeWholeFile(const std::filesystem::path& target, std::string_view bytes, Content content = Content::any);

/// Writes the file `target` through `write`, whole or not at all; a stream
/// that has failed when `write` returns is a failed write.
void writeWholeFileWith(const std::filesystem::path& target, const std::function<void(std::ostream&)>& write);

/// A folder of results made under a temporary name and put in place of the
/// target by commit(): an earlier folder of the same kind is replaced in one
/// step (an exchange of names where the file system has it). Destroyed without
/// a commit, the temporary folder is removed and the target stays as it was.
class WholeFolder {
 public:
  /// `kind` names what the folder holds ("plumex mc results"): it goes into
  /// the marker file and the messages. Refuses (status 2) a target that exists
  /// and is not a folder with the marker of this kind.
  WholeFolder(std::filesystem::path target, std::string kind);
  ~WholeFolder();
  WholeFolder(const WholeFolder&) = delete;
  WholeFolder& operator=(const WholeFolder&) = delete;

  const std::filesystem::path& path() const { return temporary_; }
  const std::filesystem::path& target() const { return target_; }
  /// The temporary path of the file `name`, for writers that open files
  /// themselves; the file is checked by its name's content at commit.
  std::filesystem::path pathOf(const std::string& name);

  /// Writes the file `name` whole now (status 4 naming target/name on failure).
  void write(const std::string& name, std::string_view bytes);
  void writeWith(const std::string& name, const std::function<void(std::ostream&)>& write);

  /// Checks every file handed out by pathOf, writes the marker and puts the
  /// folder in place.
  void commit();

 private:
  std::filesystem::path target_, temporary_;
  std::string kind_;
  std::vector<std::string> handedOut_;
  int lock_ = -1;
  bool committed_ = false;
};

/// The marker file of a results folder.
inline constexpr const char* RESULTSMARKER = ".plumex-results";

/// Throws Failure (status 2) when `target` exists and is not a results folder
/// of `kind`: the check WholeFolder makes, for a command to make it before
/// any work.
void checkReplaceableFolder(const std::filesystem::path& target, std::string_view kind);

/// Removes the temporaries of `target` that no living writer holds: what
/// writers killed before they could clean up left behind.
void removeAbandonedTemporaries(const std::filesystem::path& target);

/// "Name of a temporary of target", exposed for the tests: true when `name`
/// is one of the names WholeFile and WholeFolder give the temporaries of a
/// target whose file name is `targetName`.
bool isTemporaryName(std::string_view name, std::string_view targetName);

}  // namespace plumex::tooling
