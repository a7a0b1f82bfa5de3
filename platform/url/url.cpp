#include "platform/url/url.h"

#include <utility>

#include "platform/base/utf8.h"
#include "platform/url/chars.h"
#include "platform/url/host.h"

namespace platform::url {

using detail::Failure;

namespace {

enum SchemeType : uint8_t { kOther = 0, kHttp, kHttps, kWs, kWss, kFtp, kFile };

constexpr int default_port(uint8_t type) {
  switch (type) {
    case kHttp:
    case kWs:
      return 80;
    case kHttps:
    case kWss:
      return 443;
    case kFtp:
      return 21;
    default:
      return -1;
  }
}

uint8_t classify_scheme(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "ws" ? kWs : kOther;
    case 3:
      return s == "wss" ? kWss : s == "ftp" ? kFtp : kOther;
    case 4:
      return s == "http" ? kHttp : s == "file" ? kFile : kOther;
    case 5:
      return s == "https" ? kHttps : kOther;
    default:
      return kOther;
  }
}

using detail::is_ascii_alpha;

bool is_scheme_char(char c) {
  return is_ascii_alpha(c) || detail::is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
    return false;
  if (s.size() == 2)
    return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_lower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size())
    return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (detail::ascii_lower(s[i]) != lower[i])
      return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) {
  return s == "." || equals_lower(s, "%2e");
}

bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return equals_lower(s, ".%2e") || equals_lower(s, "%2e.");
    case 6:
      return equals_lower(s, "%2e%2e");
    default:
      return false;
  }
}

// Trims C0 controls and spaces at both ends, drops tabs and newlines, and repairs ill-formed
// UTF-8. Returns `raw` itself when nothing needs to change.
std::string_view prepare_input(std::string_view raw, std::string& storage) {
  size_t begin = 0;
  size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20)
    --end;
  std::string_view in = raw.substr(begin, end - begin);
  bool has_tab_or_newline = false;
  bool non_ascii = false;
  for (char c : in) {
    has_tab_or_newline |= (c == '\t' || c == '\n' || c == '\r');
    non_ascii |= static_cast<unsigned char>(c) >= 0x80;
  }
  if (has_tab_or_newline) {
    std::string stripped;
    stripped.reserve(in.size());
    for (char c : in) {
      if (c != '\t' && c != '\n' && c != '\r')
        stripped.push_back(c);
    }
    storage = std::move(stripped);
    in = storage;
  }
  if (non_ascii && !utf8::is_valid(in)) {
    std::string repaired;
    repaired.reserve(in.size() + 8);
    utf8::append_lossy(in, repaired);
    storage = std::move(repaired);
    in = storage;
  }
  return in;
}

void append_decimal(uint32_t v, std::string& out) {
  char buf[10];
  size_t len = 0;
  do {
    buf[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (len > 0)
    out.push_back(buf[--len]);
}

}  // namespace

// Runs the basic URL parser, writing the serialization straight into the result's href as the
// components are found, in the order the serializer would write them.
class Parser {
 public:
  Parser(std::string_view input, const Url* base, Url& url)
      : in_(input), base_(base), u_(url), out_(url.href_) {}

  Failure run() {
    out_.reserve(in_.size() + (base_ != nullptr ? base_->href_.size() : 0) + 8);
    const size_t n = in_.size();
    if (n > 0 && is_ascii_alpha(in_[0])) {
      size_t i = 1;
      while (i < n && is_scheme_char(in_[i]))
        ++i;
      if (i < n && in_[i] == ':') {
        for (size_t k = 0; k < i; ++k)
          out_.push_back(detail::ascii_lower(in_[k]));
        u_.scheme_type_ = classify_scheme(out_);
        out_.push_back(':');
        u_.protocol_end_ = static_cast<uint32_t>(i + 1);
        p_ = i + 1;
        return finish(after_scheme());
      }
    }
    return finish(no_scheme());
  }

 private:
  int at(size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : -1; }
  bool special() const { return u_.scheme_type_ != kOther; }
  uint32_t size() const { return static_cast<uint32_t>(out_.size()); }
  bool is_slash(int c) const { return c == '/' || (c == '\\' && special()); }

  Failure after_scheme() {
    if (u_.scheme_type_ == kFile)
      return file_state();
    if (special()) {
      if (base_ != nullptr && base_->scheme_type_ == u_.scheme_type_) {
        if (at(p_) == '/' && at(p_ + 1) == '/') {
          p_ += 2;
          return authority_after_slashes();
        }
        return relative_state();
      }
      return authority_after_slashes();
    }
    if (at(p_) == '/') {
      ++p_;
      if (at(p_) == '/') {
        ++p_;
        return authority();
      }
      u_.pathname_start_ = size();
      return path_state();
    }
    return opaque_path();
  }

  Failure no_scheme() {
    if (base_ == nullptr)
      return Failure::kNoBase;
    const int c = at(p_);
    if (base_->opaque_path_) {
      if (c != '#')
        return Failure::kOpaqueBase;
      const uint32_t end = base_->hash_start_ != Url::kAbsent
                               ? base_->hash_start_
                               : static_cast<uint32_t>(base_->href_.size());
      out_.assign(base_->href_, 0, end);
      u_.scheme_type_ = base_->scheme_type_;
      u_.protocol_end_ = base_->protocol_end_;
      u_.pathname_start_ = base_->pathname_start_;
      u_.search_start_ = base_->search_start_;
      u_.opaque_path_ = true;
      ++p_;
      return fragment_state();
    }
    if (base_->scheme_type_ != kFile)
      return relative_state();
    return file_state();
  }

  // The base's path, without query or fragment.
  std::string_view base_path() const {
    const uint32_t end = base_->search_start_ != Url::kAbsent ? base_->search_start_
                         : base_->hash_start_ != Url::kAbsent
                             ? base_->hash_start_
                             : static_cast<uint32_t>(base_->href_.size());
    return std::string_view(base_->href_)
        .substr(base_->pathname_start_, end - base_->pathname_start_);
  }

  void append_base_query() {
    if (base_->search_start_ == Url::kAbsent)
      return;
    const uint32_t end = base_->hash_start_ != Url::kAbsent
                             ? base_->hash_start_
                             : static_cast<uint32_t>(base_->href_.size());
    u_.search_start_ = size();
    out_.append(base_->href_, base_->search_start_, end - base_->search_start_);
  }

  // Copies the base's scheme.
  void copy_base_scheme() {
    out_.assign(base_->href_, 0, base_->protocol_end_);
    u_.scheme_type_ = base_->scheme_type_;
    u_.protocol_end_ = base_->protocol_end_;
  }

  // Copies the base's credentials, host and port; the scheme before them is the same, so the
  // offsets are the base's.
  void copy_base_authority() {
    u_.host_kind_ = base_->host_kind_;
    if (base_->host_kind_ != Url::kNoHost) {
      out_.append(base_->href_, base_->protocol_end_,
                  base_->pathname_start_ - base_->protocol_end_);
      u_.username_end_ = base_->username_end_;
      u_.host_start_ = base_->host_start_;
      u_.host_end_ = base_->host_end_;
      u_.port_ = base_->port_;
      u_.ipv4_ = base_->ipv4_;
      u_.ipv6_ = base_->ipv6_;
    }
    u_.pathname_start_ = size();
  }

  void set_empty_host() {
    u_.username_end_ = u_.host_start_ = u_.host_end_ = size();
    u_.host_kind_ = static_cast<uint8_t>(HostKind::kEmpty);
  }

  Failure relative_state() {
    copy_base_scheme();
    const int c = at(p_);
    if (is_slash(c)) {
      ++p_;
      return relative_slash();
    }
    copy_base_authority();
    out_.append(base_path());
    if (c == -1) {
      append_base_query();
      return Failure::kNone;
    }
    if (c == '?') {
      ++p_;
      return query_state();
    }
    if (c == '#') {
      append_base_query();
      ++p_;
      return fragment_state();
    }
    shorten();
    return path_state();
  }

  Failure relative_slash() {
    const int c = at(p_);
    if (is_slash(c)) {
      ++p_;
      if (special())
        return authority_after_slashes();
      return authority();
    }
    copy_base_authority();
    return path_state();
  }

  Failure authority_after_slashes() {
    while (at(p_) == '/' || at(p_) == '\\')
      ++p_;
    return authority();
  }

  Failure authority() {
    out_.append("//");
    const size_t n = in_.size();
    size_t end = p_;
    size_t last_at = std::string_view::npos;
    const bool sp = special();
    for (; end < n; ++end) {
      const char c = in_[end];
      if (c == '/' || c == '?' || c == '#' || (c == '\\' && sp))
        break;
      if (c == '@')
        last_at = end;
    }
    if (last_at != std::string_view::npos) {
      const std::string_view userinfo = in_.substr(p_, last_at - p_);
      const size_t colon = userinfo.find(':');
      detail::append_encoded(out_, userinfo.substr(0, colon), detail::kUserinfoSet);
      u_.username_end_ = size();
      if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
        out_.push_back(':');
        detail::append_encoded(out_, userinfo.substr(colon + 1), detail::kUserinfoSet);
      }
      if (size() > u_.protocol_end_ + 2)
        out_.push_back('@');
      p_ = last_at + 1;
      if (p_ == end)
        return Failure::kCredentialsWithoutHost;
    } else {
      u_.username_end_ = size();
    }
    u_.host_start_ = size();
    return host_state(end);
  }

  Failure host_state(size_t end) {
    size_t h = p_;
    bool inside_brackets = false;
    for (; h < end; ++h) {
      const char c = in_[h];
      if (c == ':' && !inside_brackets)
        break;
      if (c == '[')
        inside_brackets = true;
      if (c == ']')
        inside_brackets = false;
    }
    const std::string_view host = in_.substr(p_, h - p_);
    if (host.empty() && (h < end || special()))
      return Failure::kEmptyHost;
    detail::ParsedHost parsed;
    const Failure f = detail::parse_host(host, !special(), out_, parsed);
    if (f != Failure::kNone)
      return f;
    u_.host_kind_ = parsed.kind;
    u_.ipv4_ = parsed.ipv4;
    u_.ipv6_ = parsed.ipv6;
    u_.host_end_ = size();
    if (h < end) {
      uint32_t port = 0;
      for (size_t k = h + 1; k < end; ++k) {
        if (!detail::is_ascii_digit(in_[k]))
          return Failure::kInvalidPort;
        if (port <= 65535)
          port = port * 10 + static_cast<uint32_t>(in_[k] - '0');
      }
      if (port > 65535)
        return Failure::kPortOutOfRange;
      if (h + 1 < end && static_cast<int>(port) != default_port(u_.scheme_type_)) {
        out_.push_back(':');
        append_decimal(port, out_);
        u_.port_ = static_cast<int32_t>(port);
      }
    }
    u_.pathname_start_ = size();
    p_ = end;
    return path_start();
  }

  Failure path_start() {
    const int c = at(p_);
    if (special()) {
      if (c == '/' || c == '\\')
        ++p_;
      return path_state();
    }
    if (c == '?') {
      ++p_;
      return query_state();
    }
    if (c == '#') {
      ++p_;
      return fragment_state();
    }
    if (c != -1) {
      if (c == '/')
        ++p_;
      return path_state();
    }
    return Failure::kNone;
  }

  // Removes the path's last segment, except a lone normalized drive letter in a file URL.
  void shorten() {
    const uint32_t start = u_.pathname_start_;
    if (u_.scheme_type_ == kFile && out_.size() == start + 3 && is_ascii_alpha(out_[start + 1]) &&
        out_[start + 2] == ':') {
      return;
    }
    const size_t slash = out_.rfind('/');
    if (slash != std::string::npos && slash >= start)
      out_.resize(slash);
  }

  // Segments up to the end of the path; `first` already holds the start of the first one (a
  // drive letter that the file host state read).
  Failure path_state(std::string_view first = {}) {
    const size_t n = in_.size();
    const bool sp = special();
    int c = -1;
    while (true) {
      const size_t seg = out_.size();
      out_.push_back('/');
      out_.append(first);
      first = {};
      size_t run = p_;
      for (; p_ < n; ++p_) {
        const char ch = in_[p_];
        if (ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && sp))
          break;
        if (detail::in_set(ch, detail::kPathSet)) {
          out_.append(in_.data() + run, p_ - run);
          detail::append_percent_encoded(out_, ch);
          run = p_ + 1;
        }
      }
      out_.append(in_.data() + run, p_ - run);
      c = at(p_);
      const bool slash = c == '/' || (c == '\\' && sp);
      const std::string_view segment = std::string_view(out_).substr(seg + 1);
      if (segment.size() <= 6 && is_double_dot(segment)) {
        out_.resize(seg);
        shorten();
        if (!slash)
          out_.push_back('/');
      } else if (segment.size() <= 3 && is_single_dot(segment)) {
        out_.resize(seg);
        if (!slash)
          out_.push_back('/');
      } else if (u_.scheme_type_ == kFile && seg == u_.pathname_start_ &&
                 is_windows_drive_letter(segment)) {
        out_[seg + 2] = ':';
      }
      if (!slash)
        break;
      ++p_;
    }
    if (c == '?') {
      ++p_;
      return query_state();
    }
    if (c == '#') {
      ++p_;
      return fragment_state();
    }
    return Failure::kNone;
  }

  Failure opaque_path() {
    u_.opaque_path_ = true;
    u_.pathname_start_ = size();
    const size_t n = in_.size();
    for (; p_ < n; ++p_) {
      const char c = in_[p_];
      if (c == '?') {
        ++p_;
        return query_state();
      }
      if (c == '#') {
        ++p_;
        return fragment_state();
      }
      if (c == ' ') {
        const int next = at(p_ + 1);
        if (next == '?' || next == '#') {
          out_.append("%20");
        } else {
          out_.push_back(' ');
        }
      } else if (detail::in_set(c, detail::kC0Set)) {
        detail::append_percent_encoded(out_, c);
      } else {
        out_.push_back(c);
      }
    }
    return Failure::kNone;
  }

  Failure query_state() {
    u_.search_start_ = size();
    out_.push_back('?');
    const size_t hash = in_.find('#', p_);
    const size_t end = hash == std::string_view::npos ? in_.size() : hash;
    detail::append_encoded(out_, in_.substr(p_, end - p_),
                           special() ? detail::kSpecialQuerySet : detail::kQuerySet);
    p_ = end;
    if (hash != std::string_view::npos) {
      ++p_;
      return fragment_state();
    }
    return Failure::kNone;
  }

  Failure fragment_state() {
    u_.hash_start_ = size();
    out_.push_back('#');
    detail::append_encoded(out_, in_.substr(p_), detail::kFragmentSet);
    p_ = in_.size();
    return Failure::kNone;
  }

  Failure file_state() {
    if (out_.empty())
      out_.assign("file:");
    u_.scheme_type_ = kFile;
    u_.protocol_end_ = 5;
    const int c = at(p_);
    if (c == '/' || c == '\\') {
      ++p_;
      return file_slash();
    }
    if (base_ != nullptr && base_->scheme_type_ == kFile) {
      copy_base_authority();
      out_.append(base_path());
      if (c == -1) {
        append_base_query();
        return Failure::kNone;
      }
      if (c == '?') {
        ++p_;
        return query_state();
      }
      if (c == '#') {
        append_base_query();
        ++p_;
        return fragment_state();
      }
      if (!starts_with_windows_drive_letter(in_.substr(p_))) {
        shorten();
      } else {
        out_.resize(u_.pathname_start_);
      }
      return path_state();
    }
    out_.append("//");
    set_empty_host();
    u_.pathname_start_ = size();
    return path_state();
  }

  Failure file_slash() {
    const int c = at(p_);
    if (c == '/' || c == '\\') {
      ++p_;
      return file_host();
    }
    if (base_ != nullptr && base_->scheme_type_ == kFile) {
      copy_base_authority();
      const std::string_view path = base_path();
      if (!starts_with_windows_drive_letter(in_.substr(p_)) && path.size() >= 3 &&
          is_ascii_alpha(path[1]) && path[2] == ':' && (path.size() == 3 || path[3] == '/')) {
        out_.append(path.substr(0, 3));
      }
    } else {
      out_.append("//");
      set_empty_host();
      u_.pathname_start_ = size();
    }
    return path_state();
  }

  Failure file_host() {
    const size_t n = in_.size();
    size_t end = p_;
    while (end < n && in_[end] != '/' && in_[end] != '\\' && in_[end] != '?' && in_[end] != '#') {
      ++end;
    }
    const std::string_view buffer = in_.substr(p_, end - p_);
    out_.append("//");
    set_empty_host();
    p_ = end;
    if (is_windows_drive_letter(buffer)) {
      u_.pathname_start_ = size();
      return path_state(buffer);
    }
    if (!buffer.empty()) {
      detail::ParsedHost parsed;
      const Failure f = detail::parse_host(buffer, false, out_, parsed);
      if (f != Failure::kNone)
        return f;
      u_.host_kind_ = parsed.kind;
      u_.ipv4_ = parsed.ipv4;
      u_.ipv6_ = parsed.ipv6;
      if (parsed.kind == static_cast<uint8_t>(HostKind::kDomain) &&
          std::string_view(out_).substr(u_.host_start_) == "localhost") {
        out_.resize(u_.host_start_);
        u_.host_kind_ = static_cast<uint8_t>(HostKind::kEmpty);
      }
      u_.host_end_ = size();
    }
    u_.pathname_start_ = size();
    return path_start();
  }

  // Without a host, a path that starts with an empty segment gets "/." in front, so that the
  // serialization does not read back as a host.
  Failure finish(Failure f) {
    if (f != Failure::kNone)
      return f;
    if (u_.host_kind_ == Url::kNoHost) {
      u_.username_end_ = u_.host_start_ = u_.host_end_ = u_.protocol_end_;
      const uint32_t ps = u_.pathname_start_;
      if (!u_.opaque_path_ && out_.size() >= ps + 2 && out_[ps] == '/' && out_[ps + 1] == '/') {
        out_.insert(ps, "/.");
        u_.pathname_start_ += 2;
        if (u_.search_start_ != Url::kAbsent)
          u_.search_start_ += 2;
        if (u_.hash_start_ != Url::kAbsent)
          u_.hash_start_ += 2;
      }
    }
    return Failure::kNone;
  }

  std::string_view in_;
  size_t p_ = 0;
  const Url* base_;
  Url& u_;
  std::string& out_;
};

namespace {

platform::Result<Url> run_parser(std::string_view input, const Url* base, Url url) {
  std::string storage;
  const std::string_view in = prepare_input(input, storage);
  Parser parser(in, base, url);
  const Failure f = parser.run();
  if (f != Failure::kNone) {
    std::string message = "invalid URL: ";
    message.append(detail::failure_text(f));
    return platform::Error{std::move(message)};
  }
  return url;
}

}  // namespace

platform::Result<Url> Url::parse(std::string_view input) {
  return run_parser(input, nullptr, Url());
}

platform::Result<Url> Url::parse(std::string_view input, const Url& base) {
  return run_parser(input, &base, Url());
}

std::string Url::protocol() const {
  return href_.substr(0, protocol_end_);
}

std::string_view Url::scheme() const {
  return std::string_view(href_).substr(0, protocol_end_ - 1);
}

bool Url::is_special() const {
  return scheme_type_ != kOther;
}

std::string Url::username() const {
  if (host_kind_ == kNoHost)
    return {};
  return href_.substr(protocol_end_ + 2, username_end_ - (protocol_end_ + 2));
}

std::string Url::password() const {
  if (host_kind_ == kNoHost || username_end_ + 1 >= host_start_ || href_[username_end_] != ':') {
    return {};
  }
  return href_.substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

std::string Url::host() const {
  if (host_kind_ == kNoHost)
    return {};
  return href_.substr(host_start_, pathname_start_ - host_start_);
}

std::string Url::hostname() const {
  if (host_kind_ == kNoHost)
    return {};
  return href_.substr(host_start_, host_end_ - host_start_);
}

std::string Url::port() const {
  if (port_ < 0)
    return {};
  return std::to_string(port_);
}

std::optional<uint16_t> Url::port_number() const {
  if (port_ < 0)
    return std::nullopt;
  return static_cast<uint16_t>(port_);
}

std::string Url::pathname() const {
  const uint32_t end = search_start_ != kAbsent ? search_start_
                       : hash_start_ != kAbsent ? hash_start_
                                                : static_cast<uint32_t>(href_.size());
  return href_.substr(pathname_start_, end - pathname_start_);
}

std::optional<std::string_view> Url::query() const {
  if (search_start_ == kAbsent)
    return std::nullopt;
  const uint32_t end = hash_start_ != kAbsent ? hash_start_ : static_cast<uint32_t>(href_.size());
  return std::string_view(href_).substr(search_start_ + 1, end - search_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (hash_start_ == kAbsent)
    return std::nullopt;
  return std::string_view(href_).substr(hash_start_ + 1);
}

std::string_view Url::href_without_fragment() const {
  return std::string_view(href_).substr(0, hash_start_ != kAbsent ? hash_start_ : href_.size());
}

std::string Url::search() const {
  const auto q = query();
  if (!q || q->empty())
    return {};
  return "?" + std::string(*q);
}

std::string Url::hash() const {
  const auto f = fragment();
  if (!f || f->empty())
    return {};
  return "#" + std::string(*f);
}

std::optional<Host> Url::typed_host() const {
  switch (host_kind_) {
    case static_cast<uint8_t>(HostKind::kDomain):
      return Host::domain(hostname());
    case static_cast<uint8_t>(HostKind::kOpaque):
      return Host::opaque(hostname());
    case static_cast<uint8_t>(HostKind::kIPv4):
      return Host::ipv4(ipv4_);
    case static_cast<uint8_t>(HostKind::kIPv6):
      return Host::ipv6(ipv6_);
    case static_cast<uint8_t>(HostKind::kEmpty):
      return Host::empty();
    default:
      return std::nullopt;
  }
}

Origin Url::origin() const {
  switch (scheme_type_) {
    case kHttp:
    case kHttps:
    case kWs:
    case kWss:
    case kFtp:
      return Origin::tuple(std::string(scheme()), *typed_host(), port_number());
    case kFile:
      return Origin::opaque();
    default:
      break;
  }
  if (scheme() == "blob") {
    const auto inner = Url::parse(pathname());
    if (inner.ok() && (inner->scheme_type_ == kHttp || inner->scheme_type_ == kHttps ||
                       inner->scheme_type_ == kFile)) {
      return inner->origin();
    }
  }
  return Origin::opaque();
}

Host Host::domain(std::string ascii) {
  Host h;
  h.kind_ = HostKind::kDomain;
  h.text_ = std::move(ascii);
  return h;
}

Host Host::opaque(std::string text) {
  Host h;
  h.kind_ = HostKind::kOpaque;
  h.text_ = std::move(text);
  return h;
}

Host Host::ipv4(uint32_t address) {
  Host h;
  h.kind_ = HostKind::kIPv4;
  h.ipv4_ = address;
  return h;
}

Host Host::ipv6(const std::array<uint16_t, 8>& pieces) {
  Host h;
  h.kind_ = HostKind::kIPv6;
  h.ipv6_ = pieces;
  return h;
}

Host Host::empty() {
  return Host();
}

std::string Host::serialize() const {
  std::string out;
  switch (kind_) {
    case HostKind::kDomain:
    case HostKind::kOpaque:
      return text_;
    case HostKind::kIPv4:
      detail::serialize_ipv4(ipv4_, out);
      return out;
    case HostKind::kIPv6:
      out.push_back('[');
      detail::serialize_ipv6(ipv6_, out);
      out.push_back(']');
      return out;
    case HostKind::kEmpty:
      break;
  }
  return out;
}

bool operator==(const Host& a, const Host& b) {
  if (a.kind_ != b.kind_)
    return false;
  switch (a.kind_) {
    case HostKind::kDomain:
    case HostKind::kOpaque:
      return a.text_ == b.text_;
    case HostKind::kIPv4:
      return a.ipv4_ == b.ipv4_;
    case HostKind::kIPv6:
      return a.ipv6_ == b.ipv6_;
    case HostKind::kEmpty:
      return true;
  }
  return false;
}

Origin Origin::tuple(std::string scheme, Host host, std::optional<uint16_t> port) {
  Origin o;
  o.scheme_ = std::move(scheme);
  o.host_ = std::move(host);
  o.port_ = port;
  return o;
}

std::string Origin::serialize() const {
  if (!host_)
    return "null";
  std::string out = scheme_;
  out.append("://");
  out.append(host_->serialize());
  if (port_) {
    out.push_back(':');
    out.append(std::to_string(*port_));
  }
  return out;
}

bool operator==(const Origin& a, const Origin& b) {
  if (a.is_opaque() || b.is_opaque())
    return false;
  return a.scheme_ == b.scheme_ && *a.host_ == *b.host_ && a.port_ == b.port_;
}

}  // namespace platform::url
