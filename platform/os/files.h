#pragma once
// The file-system steps that must never replace what is there: each a function, each answered
// in terms a user can be told. Part of the seam to the operating system (platform/os/posix:
// open with O_EXCL, link, renameat2, mkdtemp).

#include <optional>
#include <string>
#include <string_view>

namespace platform::os::files {

// Why a step failed.
enum class Problem {
  none,
  taken,         // something has that name
  cross_device,  // source and destination are on different file systems
  unsupported,   // the file system cannot do this step (hard links, exclusive renames)
  read_only,
  no_permission,
  no_space,
  missing,  // a folder of the path is not there (or is not a folder)
  other,
};

struct Outcome {
  Problem problem = Problem::none;
  std::string detail;  // the system's own words, for a problem
  explicit operator bool() const { return problem == Problem::none; }
};

// Whether anything at all is at `path`, a symbolic link (even one pointing nowhere) included.
// A probe that fails counts as nothing there.
bool has_entry(const std::string& path);

// The folder and every missing folder above it, as `mkdir -p` makes them (readable by others,
// as the system's defaults allow). An existing folder, or a link to one, is fine.
Outcome make_folders(const std::string& path);

// A new folder only this user can enter, inside `parent`, named `prefix` and a few random
// characters; nothing when `parent` cannot hold one.
std::optional<std::string> make_private_folder(const std::string& parent, std::string_view prefix);

// Removes the files in `folder` and then the folder itself.
void remove_private_folder(const std::string& folder);

void remove_file(const std::string& path);

// `from` moved to `to` only if nothing has that name: a hard link, then `from` removed.
// taken: something is there; cross_device; unsupported: no hard links on this file system.
Outcome link_exclusively(const std::string& from, const std::string& to);

// The same with a rename that refuses to replace; unsupported where the file system has none.
Outcome rename_exclusively(const std::string& from, const std::string& to);

// A copy of `from` created as `to` only if nothing has that name, written through to the disk;
// if the copy fails it is removed again. `from` stays.
Outcome copy_exclusively(const std::string& from, const std::string& to);

// A copy of `from` under a new hidden name in `folder` (`prefix` and a few random characters),
// written through to the disk, with the same permissions; removed again if the copy fails.
struct HiddenCopy {
  std::string path;
  Outcome outcome;
};
HiddenCopy copy_to_hidden(const std::string& from, const std::string& folder,
                          std::string_view prefix);

// `from` copied to `to`, which may exist and is then replaced as a whole (the user chose it): a
// hidden copy beside it (named with `prefix`), renamed over it. Nothing half-written is left at
// `to`.
Outcome copy_replacing(const std::string& from, const std::string& to, std::string_view prefix);

}  // namespace platform::os::files
