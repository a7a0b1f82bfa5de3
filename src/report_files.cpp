#include "src/report_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace tessamo::files {

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr std::string_view kHiddenPrefix = "/.tessamo-saving-";

Outcome failure(int error) {
  Problem problem = Problem::other;
  switch (error) {
    case EEXIST:
      problem = Problem::taken;
      break;
    case EXDEV:
      problem = Problem::cross_device;
      break;
    case EROFS:
      problem = Problem::read_only;
      break;
    case EACCES:
    case EPERM:
      problem = Problem::no_permission;
      break;
    case ENOSPC:
    case EDQUOT:
      problem = Problem::no_space;
      break;
    case ENOENT:
    case ENOTDIR:
      problem = Problem::missing;
      break;
    default:
      break;
  }
  return {problem, std::error_code(error, std::generic_category()).message()};
}

Outcome unsupported(int error) {
  return {Problem::unsupported, std::error_code(error, std::generic_category()).message()};
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Copies everything from `in` to `out` and writes it through; 0 or the errno of the failure.
int copy_contents(int in, int out) {
  std::vector<char> buffer(64 * 1024);
  while (true) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (got == 0)
      break;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR)
          continue;
        return errno;
      }
      done += put;
    }
  }
  // A full disk may show only here (delayed allocation, network file systems).
  if (::fsync(out) != 0)
    return errno;
  return 0;
}

// Opens `from` for reading; its permission bits in `mode`.
int open_source(const std::string& from, mode_t& mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return -1;
  struct stat st;
  mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0600;
  return in;
}

// Fills the new file `out` (at `path`) from `in`; on failure removes it. Closes both.
Outcome fill_new_file(int in, int out, const std::string& path) {
  int error = copy_contents(in, out);
  ::close(in);
  if (::close(out) != 0 && error == 0)
    error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    return failure(error);
  }
  return {};
}

}  // namespace

bool has_entry(const std::string& path) {
  struct stat st;
  // lstat: a symbolic link is an entry of its own, even one pointing nowhere, and writing
  // through it would put the report somewhere else.
  return ::lstat(path.c_str(), &st) == 0;
}

Outcome make_folders(const std::string& path) {
  if (path.empty())
    return failure(ENOENT);
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST)
      return failure(errno);
    if (end == std::string::npos)
      break;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return failure(errno);
  if (!S_ISDIR(st.st_mode))
    return failure(ENOTDIR);
  return {};
}

std::optional<std::string> make_private_folder(const std::string& parent, std::string_view prefix) {
  std::string pattern = parent;
  if (pattern.empty() || pattern.back() != '/')
    pattern.push_back('/');
  pattern.append(prefix).append("XXXXXX");
  if (!::mkdtemp(pattern.data()))  // mode 0700
    return std::nullopt;
  return pattern;
}

void remove_private_folder(const std::string& folder) {
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..")
        ::unlink((folder + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

void remove_file(const std::string& path) {
  ::unlink(path.c_str());
}

Outcome link_exclusively(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    // EPERM: the file system makes no hard links (the file is our own, so it is not a matter
    // of permission; a folder we may not write gives EACCES or EROFS).
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK)
      return unsupported(errno);
    return failure(errno);
  }
  ::unlink(from.c_str());
  return {};
}

Outcome rename_exclusively(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
      return unsupported(errno);
    return failure(errno);
  }
  return {};
}

Outcome copy_exclusively(const std::string& from, const std::string& to) {
  mode_t mode = 0600;
  int in = open_source(from, mode);
  if (in < 0)
    return failure(errno);
  // O_EXCL: fails when anything is there, a dangling symbolic link included.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    int error = errno;
    ::close(in);
    return failure(error);
  }
  return fill_new_file(in, out, to);
}

HiddenCopy copy_to_hidden(const std::string& from, const std::string& folder) {
  mode_t mode = 0600;
  int in = open_source(from, mode);
  if (in < 0)
    return {{}, failure(errno)};
  std::string path = folder + std::string(kHiddenPrefix) + "XXXXXX";
  int out = ::mkostemp(path.data(), O_CLOEXEC);  // mode 0600
  if (out < 0) {
    int error = errno;
    ::close(in);
    return {{}, failure(error)};
  }
  ::fchmod(out, mode);
  Outcome filled = fill_new_file(in, out, path);
  if (!filled)
    return {{}, filled};
  return {path, {}};
}

Outcome copy_replacing(const std::string& from, const std::string& to) {
  HiddenCopy copy = copy_to_hidden(from, folder_of(to));
  if (!copy.outcome)
    return copy.outcome;
  if (::rename(copy.path.c_str(), to.c_str()) != 0) {
    Outcome failed = failure(errno);
    ::unlink(copy.path.c_str());
    return failed;
  }
  return {};
}

}  // namespace tessamo::files
