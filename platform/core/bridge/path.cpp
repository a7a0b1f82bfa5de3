/*
 * Works on paths purely as text and offers the operations as commands. The constructor registers a
 * handler for each command, which reads its arguments, passes on an argument error, and otherwise
 * wraps the text function's result in JSON. Both join and resolve only build a string and leave
 * the clean-up to normalize, while extname builds on basename. The two injected hooks are used by
 * resolve and resolve_directory alone.
 */
#include "platform/core/bridge/path.h"

#include <algorithm>

namespace platform::bridge {
namespace posix_path {
namespace {

// The end of `path` once trailing slashes are dropped; 0 when it is all slashes (or empty).
size_t end_without_slashes(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/')
    --end;
  return end;
}

}  // namespace

bool is_absolute(std::string_view path) {
  return path.starts_with('/');
}

std::string normalize(std::string_view path) {
  if (path.empty())
    return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.ends_with('/');
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // After a trailing slash pos equals the size, and the extra round finds an empty part that is
  // dropped.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos)
      next = path.size();
    const std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      // A ".." removes the last real part but never cancels an earlier "..": "a/../../b" becomes
      // "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);  // above the start of a relative path; "/.." is "/"
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      out += '/';
    out += parts[i];
  }
  if (out.empty())
    out.push_back('.');  // not `out = "."`: GCC 12 warns falsely there (-Wrestrict)
  // The slash also follows a bare ".", so "a/../" gives "./"; the root is left out because it
  // would become "//".
  if (trailing && out != "/")
    out += '/';
  return out;
}

// A later absolute part does not restart the path: {"a", "/b"} becomes "a//b" and then "a/b".
// Empty parts are skipped before a separator is added, so {"", "a"} stays relative.
std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty())
      continue;
    if (!joined.empty())
      joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  // Reads from the right and stops at the first absolute part: {"/a", "/b", "c"} gives "c", then
  // "/b/c", and "/a" is not looked at.
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty())
      continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = is_absolute(*it);
  }
  if (!absolute) {
    // A current directory that is not absolute is replaced by "/", so the result is absolute in
    // every case.
    const std::string base = is_absolute(cwd) ? std::string(cwd) : std::string("/");
    resolved = resolved.empty() ? base : base + "/" + resolved;
  }
  std::string out = normalize(resolved);
  // normalize keeps a trailing slash, so it is dropped here, except when the whole result is "/".
  if (out.size() > 1 && out.ends_with('/'))
    out.pop_back();
  return out;
}

std::string basename(std::string_view path, std::string_view ext) {
  const size_t end = end_without_slashes(path);
  if (end == 0)
    return "";
  // end is at least 1 here, so end - 1 cannot wrap. For "a/b/" end is 3, the slash is found at 1
  // and the name is "b".
  const size_t slash = path.rfind('/', end - 1);
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = path.substr(start, end - start);
  // The name must be longer than the extension, so basename(".txt", ".txt") stays ".txt" instead
  // of becoming empty.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string dirname(std::string_view path) {
  if (path.empty())
    return ".";
  const size_t end = end_without_slashes(path);
  if (end == 0)
    return "/";
  const size_t slash = path.rfind('/', end - 1);
  if (slash == std::string_view::npos)
    return ".";
  // Drops repeated slashes before the last name, so "a//b" gives "a". For "/a" nothing is left,
  // which means the root.
  const size_t cut = end_without_slashes(path.substr(0, slash));
  if (cut == 0)
    return "/";
  return std::string(path.substr(0, cut));
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos)
    return "";
  // A name that is dots up to its last dot (".profile", "..") has no extension.
  if (std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                  [](char c) { return c == '.'; })) {
    // With the only dot at index 0 the range is empty and all_of is true, which is how ".profile"
    // ends up here.
    return "";
  }
  return name.substr(dot);
}

}  // namespace posix_path

namespace {

// One item that is not a string refuses the whole list. An empty list is accepted: join then
// answers "." and resolve the current directory.
Result<std::vector<std::string>> paths_arg(const Invocation& invocation) {
  auto it = invocation.args.find("paths");
  const auto error = [&] {
    return make_error(invocation.command + ": \"paths\" is not a list of strings",
                      ErrorCode::bad_argument);
  };
  if (it == invocation.args.end() || !it->is_array())
    return error();
  std::vector<std::string> out;
  for (const Json& item : *it) {
    if (!item.is_string())
      return error();
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

PathFamily::PathFamily(ResolveDirectory resolve_directory, CurrentDirectory cwd)
    : resolve_directory_(std::move(resolve_directory)), cwd_(std::move(cwd)) {
  using Unary = std::string (*)(std::string_view);
  const std::pair<std::string_view, Unary> unary[] = {{"dirname", posix_path::dirname},
                                                      {"extname", posix_path::extname},
                                                      {"normalize", posix_path::normalize}};
  // These three functions share one signature, so a loop registers them; each handler copies the
  // function pointer and does not depend on the local array.
  for (const auto& [name, fn] : unary) {
    on(name, [fn](const Args& args) -> CommandResult {
      auto path = args.string("path");
      if (!path)
        return path.error();
      return Json(fn(*path));
    });
  }
  on("is_absolute", [](const Args& args) -> CommandResult {
    auto path = args.string("path");
    if (!path)
      return path.error();
    return Json(posix_path::is_absolute(*path));
  });
  on("basename", [](const Args& args) -> CommandResult {
    auto path = args.string("path");
    if (!path)
      return path.error();
    auto ext = args.optional_string("ext");
    if (!ext)
      return ext.error();
    return Json(posix_path::basename(*path, ext->value_or("")));
  });
  on("join", [](const Args& args) -> CommandResult {
    auto paths = paths_arg(args.invocation());
    if (!paths)
      return paths.error();
    return Json(posix_path::join(*paths));
  });
  // The handler captures this, so the object must stay at the address where it was constructed for
  // as long as the handler can run.
  on("resolve", [this](const Args& args) -> CommandResult {
    auto paths = paths_arg(args.invocation());
    if (!paths)
      return paths.error();
    return Json(posix_path::resolve(*paths, cwd_ ? cwd_() : std::string("/")));
  });
  on("resolve_directory", [this](const Args& args) -> CommandResult {
    auto directory = args.json().find("directory");
    if (directory == args.json().end())
      return args.arg_error("directory", "is missing");
    if (!resolve_directory_)
      return args.error("unknown path");
    auto base = resolve_directory_(*directory);
    // Only the hook's message is passed on, not its error code.
    if (!base)
      return args.error(base.error().message);
    auto path = args.optional_string("path");
    if (!path)
      return path.error();
    // Without a path the base goes back exactly as the hook gave it. With one, join normalizes the
    // whole, and even an absolute path lands below the base: "/base" and "/x" give "/base/x".
    if (!*path)
      return Json(std::move(base).value());
    return Json(posix_path::join({*base, **path}));
  });
}

// Builds a temporary without hooks just to read its command names. This works because the
// constructor registers the same commands either way and the handlers test the hooks only when
// called.
access::ComponentDescription PathFamily::component() {
  return {"core:path", PathFamily().commands(), access::DefaultSet{true, {}, {}}, {}};
}

}  // namespace platform::bridge
