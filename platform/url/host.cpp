/*
 * Turns the host text of a URL into its normalized form plus a typed value. parse_host picks the
 * route: brackets lead to the IPv6 parser, opaque hosts are checked and escaped, and other hosts
 * are percent-decoded, then lower-cased or passed through ICU. The resulting domain is tested for
 * a numeric last label, which makes it an IPv4 address that replaces the text just written.
 * Results are appended to the caller's string, so the code remembers where the host starts, and
 * errors travel back as Failure values that failure_text words.
 */
#include "platform/url/host.h"

#include <unicode/uidna.h>
#include <unicode/utypes.h>
#include <unicode/uvernum.h>

#include <memory>

#include "platform/base/utf8.h"
#include "platform/url/chars.h"
#include "platform/url/url.h"

namespace platform::url::detail {

namespace {

// Labels that ICU reports for rules the URL parser switches off: hyphen placement
// (CheckHyphens) and DNS lengths (VerifyDnsLength).
constexpr uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Lets unique_ptr release the handle through ICU's own close function.
struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The UTS #46 processor is immutable once opened and ICU allows concurrent use, so one
// instance serves every thread.
const UIDNA* idna_processor() {
  // Initialization of a function-local static runs once even when threads race for it. A failed
  // open is remembered as null, so later calls fail too instead of retrying.
  static const std::unique_ptr<UIDNA, IdnaCloser> processor = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return processor.get();
}

}  // namespace

namespace {

#if U_ICU_VERSION_MAJOR_NUM < 76
// ICU before 76 carries IDNA data of Unicode 15.0. Unicode 15.1 and 16.0 turned a few
// disallowed code points into mapped or ignored ones; applying those first gives ICU the text
// that the newer mapping step would have produced. Code points assigned after Unicode 15.0 still
// fail, as ICU does not know them.
constexpr uint32_t kIgnore = 0xffffffffu;

// Returns the replacement for a code point, kIgnore to drop it, or the code point itself when
// nothing applies. kIgnore lies far above the Unicode range, so it cannot clash with a real
// result.
uint32_t newer_idna_mapping(uint32_t cp) {
  if ((cp >= 0x10a0 && cp <= 0x10c5) || cp == 0x10c7 || cp == 0x10cd) {
    return cp + 0x1c60;  // Georgian capitals to their Nuskhuri lower case
  }
  if ((cp >= 0x206a && cp <= 0x206f) || (cp >= 0x1d173 && cp <= 0x1d17a))
    return kIgnore;
  switch (cp) {
    case 0x04c0:
      return 0x04cf;
    case 0x1e9e:
      return 0x00df;
    case 0x2132:
      return 0x214e;
    case 0x2183:
      return 0x2184;
    case 0x2f868:
      return 0x36fc;
    case 0x2f874:
      return 0x5f53;
    case 0x2f91f:
      return 0x243ab;
    case 0x2f95f:
      return 0x7aee;
    case 0x2f9bf:
      return 0x45d7;
    case 0x115f:
    case 0x1160:
    case 0x17b4:
    case 0x17b5:
    case 0x180e:
    case 0x3164:
    case 0xffa0:
      return kIgnore;
    default:
      return cp;
  }
}

// Picks the shortest UTF-8 form and spreads the bits over it, six to a continuation byte. For
// example, 0x214e becomes e2 85 8e.
void append_utf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

// `domain` is well-formed UTF-8. Returns false when nothing changes.
bool apply_newer_idna_mappings(std::string_view domain, std::string& out) {
  bool changed = false;
  size_t i = 0;
  while (i < domain.size()) {
    const auto b = static_cast<unsigned char>(domain[i]);
    // The lead byte alone gives the sequence length. Reading the following bytes without a bounds
    // check relies on the input being valid UTF-8, which parse_host verifies before it calls
    // idna_to_ascii.
    const size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1fu) : len == 3 ? (b & 0x0fu) : (b & 0x07u);
    for (size_t k = 1; k < len; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(domain[i + k]) & 0x3fu);
    }
    const uint32_t mapped = newer_idna_mapping(cp);
    if (mapped == cp) {
      // Unchanged code points are copied too, so `out` is a complete text once one mapping has
      // applied.
      out.append(domain.substr(i, len));
    } else {
      changed = true;
      if (mapped != kIgnore)
        append_utf8(mapped, out);
    }
    i += len;
  }
  return changed;
}
#endif

// Domain to ASCII for a domain with non-ASCII code points, through ICU's UTS #46.
Failure idna_to_ascii(std::string_view domain, std::string& out) {
#if U_ICU_VERSION_MAJOR_NUM < 76
  // Declared at function scope because `domain` may become a view of it and is read until the end.
  std::string remapped;
  if (apply_newer_idna_mappings(domain, remapped))
    domain = remapped;
#endif
  const UIDNA* idna = idna_processor();
  if (idna == nullptr)
    return Failure::kIdna;
  // Typical names fit the stack buffer. A longer result costs a second pass with a heap buffer of
  // the length that ICU reported.
  char stack[256];
  std::unique_ptr<char[]> heap;
  char* dest = stack;
  int32_t capacity = sizeof(stack);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t len = uidna_nameToASCII_UTF8(
        idna, domain.data(), static_cast<int32_t>(domain.size()), dest, capacity, &info, &status);
    // An overflow also counts as a failure in U_FAILURE, so it has to be handled before that test.
    // On the second attempt it falls through and is reported as kIdna.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      capacity = len + 1;
      heap = std::make_unique<char[]>(static_cast<size_t>(capacity));
      dest = heap.get();
      continue;
    }
    if (U_FAILURE(status))
      return Failure::kIdna;
    // ICU reports faults in the name itself through info.errors while `status` still says success,
    // so both need checking.
    const uint32_t errors = info.errors & ~kIgnoredIdnaErrors;
    // Equality, not a bit test: a name with a Bidi error and some other error is reported as
    // kIdna.
    if (errors == UIDNA_ERROR_BIDI)
      return Failure::kIdnaBidi;
    if (errors != 0)
      return Failure::kIdna;
    // A name made up of ignored code points, such as soft hyphens, maps to nothing. The
    // empty-label error is masked out above, so this case is caught here.
    if (len == 0)
      return Failure::kEmptyHost;
    out.append(dest, static_cast<size_t>(len));
    return Failure::kNone;
  }
  return Failure::kIdna;
}

// The last label, ignoring one trailing dot, is all digits or "0x" followed by hex digits.
bool ends_in_number(std::string_view s) {
  // One dot is removed, so "1.2.3.4." still ends in a number, while "a.." keeps an empty last
  // label and does not.
  if (!s.empty() && s.back() == '.')
    s.remove_suffix(1);
  const size_t dot = s.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  if (last.empty())
    return false;
  bool digits = true;
  for (char c : last) {
    if (!is_ascii_digit(c)) {
      digits = false;
      break;
    }
  }
  if (digits)
    return true;
  // A bare "0x" passes as well, since the loop then has nothing to reject; parse_ipv4_number reads
  // it as 0.
  if (last.size() >= 2 && last[0] == '0' && (last[1] | 0x20) == 'x') {
    for (char c : last.substr(2)) {
      if (!is_ascii_hex(c))
        return false;
    }
    return true;
  }
  return false;
}

// An IPv4 number: decimal, 0x-hex or 0-octal. Values past 2^32 saturate; any of them fails later.
bool parse_ipv4_number(std::string_view s, uint64_t& value) {
  if (s.empty())
    return false;
  unsigned radix = 10;
  // The prefix selects the radix. "0x10" is 16, "010" is 8, and a single "0" stays decimal because
  // the octal branch needs two characters.
  if (s.size() >= 2 && s[0] == '0' && (s[1] | 0x20) == 'x') {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  value = 0;
  for (char c : s) {
    unsigned d = 0;
    if (radix == 16) {
      if (!is_ascii_hex(c))
        return false;
      d = static_cast<unsigned>(hex_value(c));
    } else {
      if (!is_ascii_digit(c))
        return false;
      d = static_cast<unsigned>(c - '0');
      if (d >= radix)
        return false;
    }
    // Growth stops once the value reaches 2^40, so the 64-bit number cannot overflow, yet it stays
    // above the largest limit in parse_ipv4, 2^32. Later digits are still validated.
    if (value < (uint64_t{1} << 40))
      value = value * radix + d;
  }
  return true;
}

// Accepts one to four dot-separated numbers, where the last one fills the bytes that the others
// leave over. "1.2.3" therefore gives 1.2.0.3. An empty part, as in "1..2", fails.
Failure parse_ipv4(std::string_view s, uint32_t& address) {
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  if (!s.empty() && s.back() == '.')
    s.remove_suffix(1);
  size_t start = 0;
  while (true) {
    const size_t dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Checked before parsing, because a fifth part would be written past the end of `numbers`.
    if (count == 4)
      return Failure::kInvalidIPv4;
    if (!parse_ipv4_number(part, numbers[count]))
      return Failure::kInvalidIPv4;
    ++count;
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255)
      return Failure::kInvalidIPv4;
  }
  // With `count` parts the last has 5 - count bytes to fill: four parts allow values below 2^8,
  // two below 2^24, and one below 2^32.
  const uint64_t limit = uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit)
    return Failure::kInvalidIPv4;
  uint64_t ipv4 = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) {
    // Leading parts go to the top bytes: the first is shifted by 24 bits, the second by 16, the
    // third by 8.
    ipv4 += numbers[i] << (8 * (3 - i));
  }
  address = static_cast<uint32_t>(ipv4);
  return Failure::kNone;
}

// Fills pieces from the left, notes where "::" stood, and at the end moves the pieces after it to
// the right. `piece` is the next index to write, and `compress` is the index just after the gap,
// or -1 without one.
Failure parse_ipv6(std::string_view in, std::array<uint16_t, 8>& address) {
  address = {};
  size_t piece = 0;
  int compress = -1;
  size_t p = 0;
  const size_t n = in.size();
  // Returns -1 past the end, so looking ahead needs no separate bounds check.
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return Failure::kInvalidIPv6;
    p += 2;
    ++piece;
    compress = static_cast<int>(piece);
  }
  while (at(p) != -1) {
    // Keeps the writes to `address` in range, since `piece` may reach 8 with input still left.
    if (piece == 8)
      return Failure::kInvalidIPv6;
    // The colon after a piece was consumed at the bottom of the loop, so one here is the second of
    // a "::". A second gap would make the length of both ambiguous and is refused.
    if (at(p) == ':') {
      if (compress != -1)
        return Failure::kInvalidIPv6;
      ++p;
      ++piece;
      compress = static_cast<int>(piece);
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    // At most four digits are taken. A fifth is then neither a colon nor the end, and fails below.
    while (length < 4 && p < n && is_ascii_hex(in[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0)
        return Failure::kInvalidIPv6;
      // The digits just read as hex were the first decimal number of an embedded IPv4 address, so
      // the position goes back to read them again. The address takes two pieces, hence the limit
      // of 6 on `piece`.
      p -= length;
      if (piece > 6)
        return Failure::kInvalidIPv6;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return Failure::kInvalidIPv6;
          }
        }
        if (p >= n || !is_ascii_digit(in[p]))
          return Failure::kInvalidIPv6;
        while (p < n && is_ascii_digit(in[p])) {
          const int number = in[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A leading zero is refused: a further digit after 0 fails, while a lone 0 is fine.
            return Failure::kInvalidIPv6;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255)
            return Failure::kInvalidIPv6;
          ++p;
        }
        // Two numbers share a piece, the first in the high byte: 192.168 becomes 0xc0a8. `piece`
        // advances after the second and fourth number.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      if (numbers_seen != 4)
        return Failure::kInvalidIPv6;
      // The inner loop ran to the end of the input, so an embedded IPv4 address can only come
      // last.
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", fails here. In "1::" another colon follows, and the
      // next round handles it.
      if (at(p) == -1)
        return Failure::kInvalidIPv6;
    } else if (at(p) != -1) {
      return Failure::kInvalidIPv6;
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Pieces after the gap are swapped to the end, last one first, and zeros take their place. For
    // "::1", `compress` is 1 and `piece` is 2, so one swap moves the 1 from index 1 to index 7.
    int swaps = static_cast<int>(piece) - compress;
    int index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(address[static_cast<size_t>(index)],
                address[static_cast<size_t>(compress + swaps - 1)]);
      --index;
      --swaps;
    }
  } else if (piece != 8) {
    return Failure::kInvalidIPv6;
  }
  return Failure::kNone;
}

// Digits come out lowest first and are then reversed. Ten characters hold the largest 32-bit
// value, and the do-while makes 0 print as "0".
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

// The views refer to string literals, so they stay valid for the life of the program.
std::string_view failure_text(Failure f) {
  switch (f) {
    case Failure::kNone:
      return "no error";
    case Failure::kNoBase:
      return "relative URL without a base";
    case Failure::kOpaqueBase:
      return "relative URL against a base with an opaque path";
    case Failure::kEmptyHost:
      return "empty host";
    case Failure::kCredentialsWithoutHost:
      return "credentials without a host";
    case Failure::kInvalidPort:
      return "port is not a number";
    case Failure::kPortOutOfRange:
      return "port out of range";
    case Failure::kUnclosedIPv6:
      return "unclosed IPv6 address";
    case Failure::kInvalidIPv6:
      return "invalid IPv6 address";
    case Failure::kInvalidIPv4:
      return "invalid IPv4 address";
    case Failure::kForbiddenHostCodePoint:
      return "forbidden code point in host";
    case Failure::kForbiddenDomainCodePoint:
      return "forbidden code point in domain";
    case Failure::kInvalidDomainEncoding:
      return "host is not valid UTF-8 after percent-decoding";
    case Failure::kIdna:
      return "domain rejected by IDNA processing";
    case Failure::kIdnaBidi:
      return "domain breaks the IDNA Bidi rule";
  }
  return "unknown error";
}

void serialize_ipv4(uint32_t address, std::string& out) {
  for (int i = 3; i >= 0; --i) {
    append_decimal((address >> (8 * i)) & 0xff, out);
    if (i != 0)
      out.push_back('.');
  }
}

void serialize_ipv6(const std::array<uint16_t, 8>& pieces, std::string& out) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1;
  // Starting at 1 means that a lone zero piece does not qualify, and the strict comparisons keep
  // the earlier of two equally long runs.
  int longest = 1;
  int found = -1;
  int size = 0;
  for (int i = 0; i < 8; ++i) {
    if (pieces[static_cast<size_t>(i)] != 0) {
      if (size > longest) {
        compress = found;
        longest = size;
      }
      found = -1;
      size = 0;
    } else {
      if (found == -1)
        found = i;
      ++size;
    }
  }
  // A run that reaches the last piece is not closed inside the loop, so it is compared here.
  if (size > longest)
    compress = found;

  static constexpr char kHex[] = "0123456789abcdef";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    const uint16_t v = pieces[static_cast<size_t>(i)];
    if (ignore0 && v == 0)
      continue;
    ignore0 = false;
    if (compress == i) {
      // The piece before the gap already wrote its colon, so one more completes the "::"; at index
      // 0 both are needed. 1,0,0,0,0,0,0,1 prints as "1::1".
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 15u;
      // Leading zeros are skipped, but the last digit is written even if zero: 0x00a0 prints as
      // "a0" and 0 as "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7)
      out.push_back(':');
  }
}

Failure parse_host(std::string_view input, bool is_opaque, std::string& out, ParsedHost& host) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']')
      return Failure::kUnclosedIPv6;
    // The address is written straight into `host`, so after a failure `host.ipv6` may be partly
    // filled while `host.kind` is unchanged.
    const Failure f = parse_ipv6(input.substr(1, input.size() - 2), host.ipv6);
    if (f != Failure::kNone)
      return f;
    host.kind = static_cast<uint8_t>(HostKind::kIPv6);
    out.push_back('[');
    serialize_ipv6(host.ipv6, out);
    out.push_back(']');
    return Failure::kNone;
  }

  if (is_opaque) {
    for (char c : input) {
      if (in_set(c, kForbiddenHost))
        return Failure::kForbiddenHostCodePoint;
    }
    // An opaque host may be empty, unlike the domain case below. A '%' is in neither set used
    // here, so existing escapes pass through as they are.
    host.kind = static_cast<uint8_t>(input.empty() ? HostKind::kEmpty : HostKind::kOpaque);
    append_encoded(out, input, kC0Set);
    return Failure::kNone;
  }

  if (input.empty())
    return Failure::kEmptyHost;

  // Most hosts are plain ASCII without '%': lower-case them straight into the output.
  const size_t start = out.size();
  bool ascii = true;
  bool has_percent = false;
  for (char c : input) {
    if (static_cast<unsigned char>(c) >= 0x80)
      ascii = false;
    if (c == '%')
      has_percent = true;
  }
  std::string decoded;
  std::string_view domain = input;
  if (has_percent) {
    decoded.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
      // A '%' without two hex digits after it is kept, and the forbidden-domain check then rejects
      // it. Decoding happens once: "%2541" becomes "%41", which fails for the same reason.
      if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex(input[i + 1]) &&
          is_ascii_hex(input[i + 2])) {
        decoded.push_back(
            static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
        i += 2;
      } else {
        decoded.push_back(input[i]);
      }
    }
    domain = decoded;
    // Decoding can turn pure ASCII input into other bytes, as "%C3%A9" does, so the earlier answer
    // no longer holds.
    ascii = true;
    for (char c : domain) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
  }

  if (ascii) {
    out.reserve(out.size() + domain.size());
    for (char c : domain) {
      if (in_set(c, kForbiddenDomain))
        return Failure::kForbiddenDomainCodePoint;
      out.push_back(ascii_lower(c));
    }
  } else {
    if (!utf8::is_valid(domain))
      return Failure::kInvalidDomainEncoding;
    const Failure f = idna_to_ascii(domain, out);
    if (f != Failure::kNone)
      return f;
    // ICU's mapping can itself produce forbidden characters, for instance a plain '%' from its
    // full-width form, so the check has to run on the output.
    for (size_t i = start; i < out.size(); ++i) {
      if (in_set(out[i], kForbiddenDomain))
        return Failure::kForbiddenDomainCodePoint;
    }
  }

  // A view into `out`, valid only until `out` changes; parse_ipv4 has finished with it before the
  // resize below.
  const std::string_view ascii_domain(out.data() + start, out.size() - start);
  if (ends_in_number(ascii_domain)) {
    uint32_t address = 0;
    // Once the last label looks numeric, there is no falling back to a domain: "a.1" is an error.
    const Failure f = parse_ipv4(ascii_domain, address);
    if (f != Failure::kNone)
      return f;
    out.resize(start);
    serialize_ipv4(address, out);
    host.kind = static_cast<uint8_t>(HostKind::kIPv4);
    host.ipv4 = address;
    return Failure::kNone;
  }
  host.kind = static_cast<uint8_t>(HostKind::kDomain);
  return Failure::kNone;
}

}  // namespace platform::url::detail
