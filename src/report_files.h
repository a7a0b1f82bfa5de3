#pragma once
// The file-system steps of saving a report, one function each: every call to the operating
// system that the report downloads make is here. None of them replaces an existing file unless
// its name says so.

#include <optional>
#include <string>
#include <string_view>

namespace tessamo::files {

// Why a step failed, in the terms the user is told.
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

// The folder and every missing folder above it, as `mkdir -p` makes them (mode 0755 less the
// umask). An existing folder, or a symbolic link to one, is fine.
Outcome make_folders(const std::string& path);

// A new folder only this user can enter, inside `parent`, named `prefix` and six random
// characters; nothing when `parent` cannot hold one.
std::optional<std::string> make_private_folder(const std::string& parent, std::string_view prefix);

// Removes the files in `folder` and then the folder itself.
void remove_private_folder(const std::string& folder);

void remove_file(const std::string& path);

// `from` moved to `to` only if nothing has that name: a hard link, then `from` unlinked.
// taken: something is there; cross_device; unsupported: no hard links on this file system.
Outcome link_exclusively(const std::string& from, const std::string& to);

// The same with renameat2(RENAME_NOREPLACE); unsupported where the file system has no such
// rename.
Outcome rename_exclusively(const std::string& from, const std::string& to);

// A copy of `from` created as `to` only if nothing has that name, written through to the disk;
// if the copy fails it is removed again. `from` stays.
Outcome copy_exclusively(const std::string& from, const std::string& to);

// A copy of `from` under a new hidden name in `folder`, written through to the disk, with the
// same permissions; removed again if the copy fails.
struct HiddenCopy {
  std::string path;
  Outcome outcome;
};
HiddenCopy copy_to_hidden(const std::string& from, const std::string& folder);

// `from` copied to `to`, which may exist and is then replaced as a whole (the user chose it): a
// hidden copy beside it, renamed over it. Nothing half-written is left at `to`.
Outcome copy_replacing(const std::string& from, const std::string& to);

}  // namespace tessamo::files
