/*
 * Splits a request head into views of the caller's buffer, line by line. next_line cuts off one
 * line and moves the position on; parse_request_head feeds the first non-empty line to
 * parse_request_line and the later ones to parse_header_line until an empty line ends the head.
 * The results stay valid as long as the buffer does.
 */
#include "platform/plugins/oauth/http_head.h"

namespace platform::plugins::oauth {
namespace {

// The characters HTTP allows in a token, used here for methods and header names.
bool is_tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// Visible ASCII only: a request target is ASCII, and refusing raw bytes here keeps the captured
// address valid UTF-8.
bool is_target_char(unsigned char c) {
  return c >= 0x21 && c <= 0x7e;
}

// Field values: visible ASCII, space, tab and obs-text (bytes from 0x80).
bool is_value_char(unsigned char c) {
  return c == '\t' || (c >= 0x20 && c != 0x7f);
}

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// ASCII letters only, so the result does not depend on the locale.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads one line starting at `pos`. Returns false when no line end is in the buffer; a CR that is
// not followed by LF makes the line invalid.
enum class LineStatus { ok, incomplete, invalid };
// `pos` moves only on ok. For "GET / HTTP/1.1\r\nHost" from 0, the LF is at 15, the line is the
// first 14 bytes and `pos` becomes 16.
LineStatus next_line(std::string_view bytes, std::size_t& pos, std::string_view& line) {
  const std::size_t lf = bytes.find('\n', pos);
  if (lf == std::string_view::npos) {
    // A stray CR already seen can never become valid.
    if (bytes.find('\r', pos) != std::string_view::npos &&
        bytes.find('\r', pos) + 1 < bytes.size()) {
      return LineStatus::invalid;
    }
    // A CR as the very last byte ends up here too, since its LF may still be on the way.
    return LineStatus::incomplete;
  }
  std::size_t end = lf;
  if (end > pos && bytes[end - 1] == '\r')
    --end;
  line = bytes.substr(pos, end - pos);
  // One CR before the LF is already removed, so this catches a CR inside the line as well as
  // "\r\r\n".
  if (line.find('\r') != std::string_view::npos)
    return LineStatus::invalid;
  pos = lf + 1;
  return LineStatus::ok;
}

// Expects method, target and version with exactly one space between them. On false, `head` may
// already hold the parts read so far.
bool parse_request_line(std::string_view line, RequestHead& head) {
  std::size_t i = 0;
  while (i < line.size() && is_tchar(static_cast<unsigned char>(line[i])))
    ++i;
  if (i == 0 || i >= line.size() || line[i] != ' ')
    return false;
  head.method = line.substr(0, i);
  const std::size_t target_start = ++i;
  while (i < line.size() && is_target_char(static_cast<unsigned char>(line[i])))
    ++i;
  if (i == target_start || i >= line.size() || line[i] != ' ')
    return false;
  head.target = line.substr(target_start, i - target_start);
  const std::string_view version = line.substr(i + 1);
  // The fixed size allows a single minor digit: "HTTP/1.1" passes, "HTTP/1.10" and "HTTP/2" do
  // not.
  if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || version[7] < '0' ||
      version[7] > '9') {
    return false;
  }
  head.minor_version = version[7] - '0';
  return true;
}

bool parse_header_line(std::string_view line, Header& header) {
  std::size_t i = 0;
  while (i < line.size() && is_tchar(static_cast<unsigned char>(line[i])))
    ++i;
  // No space is allowed between the name and the colon.
  if (i == 0 || i >= line.size() || line[i] != ':')
    return false;
  header.name = line.substr(0, i);
  std::string_view value = line.substr(i + 1);
  for (char c : value) {
    if (!is_value_char(static_cast<unsigned char>(c)))
      return false;
  }
  // Trims the ends only; spaces inside the value stay, and an empty value is accepted. "Host:  a "
  // gives the name "Host" and the value "a".
  while (!value.empty() && is_space(value.front()))
    value.remove_prefix(1);
  while (!value.empty() && is_space(value.back()))
    value.remove_suffix(1);
  header.value = value;
  return true;
}

}  // namespace

// The pointer leads into this head's own array, so it must not outlive the head.
const Header* RequestHead::find(std::string_view name) const {
  for (std::size_t i = 0; i < header_count; ++i) {
    if (headers[i].name == name)
      return &headers[i];
  }
  return nullptr;
}

const Header* RequestHead::find_ignoring_case(std::string_view name) const {
  for (std::size_t i = 0; i < header_count; ++i) {
    const std::string_view candidate = headers[i].name;
    if (candidate.size() != name.size())
      continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      same = lower(candidate[k]) == lower(name[k]);
    }
    if (same)
      return &headers[i];
  }
  return nullptr;
}

HeadStatus parse_request_head(std::string_view bytes, RequestHead& head) {
  // Clears what an earlier parse left, so a reused head cannot show old headers.
  head = RequestHead{};
  std::size_t pos = 0;
  std::string_view line;

  // Empty lines before the request line are tolerated.
  for (;;) {
    switch (next_line(bytes, pos, line)) {
      case LineStatus::incomplete:
        // Tell garbage from a request line that is still arriving.
        for (std::size_t i = pos; i < bytes.size(); ++i) {
          const unsigned char c = static_cast<unsigned char>(bytes[i]);
          if (c != '\r' && c != ' ' && !is_target_char(c))
            return HeadStatus::invalid;
        }
        return HeadStatus::incomplete;
      case LineStatus::invalid:
        return HeadStatus::invalid;
      case LineStatus::ok:
        break;
    }
    if (!line.empty())
      break;
  }
  if (!parse_request_line(line, head))
    return HeadStatus::invalid;

  for (;;) {
    switch (next_line(bytes, pos, line)) {
      case LineStatus::incomplete:
        return HeadStatus::incomplete;
      case LineStatus::invalid:
        return HeadStatus::invalid;
      case LineStatus::ok:
        break;
    }
    if (line.empty()) {
      // `pos` is just past the empty line's LF, so the length also counts empty lines skipped at
      // the start.
      head.length = pos;
      return HeadStatus::complete;
    }
    if (is_space(line.front()))
      return HeadStatus::invalid;  // obsolete line folding
    // Tested after the check for the empty line, so a head with exactly kMaxHeaders headers still
    // completes; one more stops here before it could be written past the array.
    if (head.header_count == kMaxHeaders)
      return HeadStatus::too_many_headers;
    // Filled in place, but counted only once it has parsed, so the find methods do not see a
    // half-read header.
    if (!parse_header_line(line, head.headers[head.header_count]))
      return HeadStatus::invalid;
    ++head.header_count;
  }
}

std::string_view describe(HeadStatus status) {
  switch (status) {
    case HeadStatus::complete:
      return "complete";
    case HeadStatus::incomplete:
      return "the request head did not arrive whole";
    case HeadStatus::invalid:
      return "not an HTTP/1.x request head";
    case HeadStatus::too_many_headers:
      return "too many headers";
  }
  return "unknown";
}

}  // namespace platform::plugins::oauth
