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
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos)
      next = path.size();
    const std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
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
  if (trailing && out != "/")
    out += '/';
  return out;
}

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
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty())
      continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = is_absolute(*it);
  }
  if (!absolute) {
    const std::string base = is_absolute(cwd) ? std::string(cwd) : std::string("/");
    resolved = resolved.empty() ? base : base + "/" + resolved;
  }
  std::string out = normalize(resolved);
  if (out.size() > 1 && out.ends_with('/'))
    out.pop_back();
  return out;
}

std::string basename(std::string_view path, std::string_view ext) {
  const size_t end = end_without_slashes(path);
  if (end == 0)
    return "";
  const size_t slash = path.rfind('/', end - 1);
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = path.substr(start, end - start);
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
    return "";
  }
  return name.substr(dot);
}

}  // namespace posix_path

namespace {

Result<std::vector<std::string>> paths_arg(const Invocation& invocation) {
  auto it = invocation.args.find("paths");
  const auto error = [&] {
    return make_error(invocation.command + ": \"paths\" is not a list of strings");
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

bool PathFamily::handle(App& /*app*/, std::string_view command, const Invocation& invocation,
                        Reply& reply) {
  using Unary = std::string (*)(std::string_view);
  const struct {
    std::string_view name;
    Unary fn;
  } unary[] = {{"dirname", posix_path::dirname},
               {"extname", posix_path::extname},
               {"normalize", posix_path::normalize}};
  for (const auto& [name, fn] : unary) {
    if (command != name)
      continue;
    auto path = string_arg(invocation, "path");
    reply(path ? CommandResult(Json(fn(*path))) : CommandResult(path.error()));
    return true;
  }

  if (command == "basename" || command == "is_absolute") {
    auto path = string_arg(invocation, "path");
    if (!path) {
      reply(path.error());
    } else if (command == "is_absolute") {
      reply(Json(posix_path::is_absolute(*path)));
    } else {
      std::string ext;
      if (invocation.args.contains("ext") && !invocation.args["ext"].is_null()) {
        auto read = string_arg(invocation, "ext");
        if (!read) {
          reply(read.error());
          return true;
        }
        ext = std::move(read).value();
      }
      reply(Json(posix_path::basename(*path, ext)));
    }
    return true;
  }

  if (command == "join" || command == "resolve") {
    auto paths = paths_arg(invocation);
    if (!paths) {
      reply(paths.error());
    } else if (command == "join") {
      reply(Json(posix_path::join(*paths)));
    } else {
      reply(Json(posix_path::resolve(*paths, cwd_ ? cwd_() : std::string("/"))));
    }
    return true;
  }

  if (command == "resolve_directory") {
    auto directory = invocation.args.find("directory");
    if (directory == invocation.args.end()) {
      reply(make_error(invocation.command + ": \"directory\" is missing"));
      return true;
    }
    if (!resolve_directory_) {
      reply(make_error(invocation.command + ": unknown path"));
      return true;
    }
    auto base = resolve_directory_(*directory);
    if (!base) {
      reply(make_error(invocation.command + ": " + base.error().message));
      return true;
    }
    std::string resolved = std::move(base).value();
    if (auto path = invocation.args.find("path");
        path != invocation.args.end() && !path->is_null()) {
      if (!path->is_string()) {
        reply(make_error(invocation.command + ": \"path\" is not a string"));
        return true;
      }
      resolved = posix_path::join({resolved, path->get<std::string>()});
    }
    reply(Json(std::move(resolved)));
    return true;
  }
  return false;
}

}  // namespace platform::bridge
