/*
 * Turns a pattern into a flat list of tokens once, then tests whole texts against that list,
 * working in code points on both sides. The pattern is decoded strictly, so a malformed byte fails
 * compilation, while the text being matched is decoded leniently and always yields something to
 * compare. Matching only reads the tokens and keeps its position in local variables, so one
 * compiled pattern can serve many calls.
 */
#include "platform/core/access/glob.h"

#include <algorithm>
#include <optional>

namespace platform::access {
namespace {

// Decodes one UTF-8 sequence at `pos`; std::nullopt for a malformed one.
std::optional<char32_t> decode_at(std::string_view text, size_t& pos) {
  // Plain char may be signed, in which case a byte such as 0xC3 would be negative and pass the
  // ASCII test below.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size())
    return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms: C0 AF decodes to 0x2F, which is below 0x80. Rejecting
  // surrogates keeps them free for decode_lossy. pos moves only on success, so the caller can step
  // over a bad byte itself.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  pos += length;
  return value;
}

// Labels and addresses come from the engine and are UTF-8; a stray byte still has to be
// matchable by wildcards, so it becomes a code point that no valid pattern spells out.
std::u32string decode_lossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    if (auto c = decode_at(text, pos)) {
      out.push_back(*c);
    } else {
      // Byte 0xFF becomes 0xDCFF, for example. Consuming one byte at a time means that "?" matches
      // each stray byte separately.
      out.push_back(0xDC00 | static_cast<unsigned char>(text[pos]));
      ++pos;
    }
  }
  return out;
}

Error pattern_error(std::string_view pattern, std::string_view reason) {
  return make_error("invalid glob pattern \"" + std::string(pattern) +
                    "\": " + std::string(reason));
}

}  // namespace

bool Glob::Token::accepts(char32_t c) const {
  switch (kind) {
    case Kind::literal:
      return c == literal;
    case Kind::any_one:
      return true;
    case Kind::any_run:
      return false;
    case Kind::klass:
      break;
  }
  const bool in = std::any_of(ranges.begin(), ranges.end(),
                              [c](const Range& r) { return c >= r.first && c <= r.last; });
  return in != negated;
}

Result<Glob> Glob::compile(std::string_view pattern) {
  std::u32string chars;
  for (size_t pos = 0; pos < pattern.size();) {
    auto c = decode_at(pattern, pos);
    if (!c)
      return pattern_error(pattern, "not valid UTF-8");
    chars.push_back(*c);
  }

  Glob glob;
  glob.text_ = std::string(pattern);
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    Token token{};
    if (c == U'*') {
      // "**" means the same as "*"; keeping one token keeps matching linear.
      if (!glob.tokens_.empty() && glob.tokens_.back().kind == Token::Kind::any_run)
        continue;
      token.kind = Token::Kind::any_run;
    } else if (c == U'?') {
      token.kind = Token::Kind::any_one;
    } else if (c == U'\\') {
      if (++i == chars.size())
        return pattern_error(pattern, "ends with an unescaped \"\\\"");
      token.kind = Token::Kind::literal;
      token.literal = chars[i];
    } else if (c == U'[') {
      token.kind = Token::Kind::klass;
      size_t j = i + 1;
      if (j < chars.size() && (chars[j] == U'!' || chars[j] == U'^')) {
        token.negated = true;
        ++j;
      }
      bool closed = false;
      // A "]" in first place is a member, so "[]a]" accepts "]" or "a", while "[]" runs off the
      // end and is reported as unclosed.
      for (bool first = true; j < chars.size(); first = false) {
        char32_t lo = chars[j];
        if (lo == U']' && !first) {
          closed = true;
          break;
        }
        if (lo == U'\\') {
          if (++j == chars.size())
            break;
          lo = chars[j];
        }
        ++j;
        char32_t hi = lo;
        // A "-" just before the closing "]" is an ordinary member: "[a-]" accepts "a" or "-".
        if (j + 1 < chars.size() && chars[j] == U'-' && chars[j + 1] != U']') {
          j += 1;
          hi = chars[j];
          if (hi == U'\\') {
            if (++j == chars.size())
              break;
            hi = chars[j];
          }
          ++j;
          if (hi < lo)
            return pattern_error(pattern, "reversed range in \"[...]\"");
        }
        token.ranges.push_back({lo, hi});
      }
      if (!closed)
        return pattern_error(pattern, "unclosed \"[\"");
      // Leaves i on the closing "]", which the loop's own increment then passes.
      i = j;
    } else {
      token.kind = Token::Kind::literal;
      token.literal = c;
    }
    glob.tokens_.push_back(std::move(token));
  }
  return glob;
}

bool Glob::has_wildcards() const {
  return std::any_of(tokens_.begin(), tokens_.end(),
                     [](const Token& t) { return t.kind != Token::Kind::literal; });
}

// For "a*b" against "aXbb", the "*" first absorbs nothing, then "X", and "b" matches at index 2.
// One character is left over, so the search returns to the "*", lets it absorb one more, and "b"
// matches at index 3, the end.
bool Glob::matches(std::string_view text) const {
  const std::u32string subject = decode_lossy(text);
  const size_t n = subject.size();
  const size_t m = tokens_.size();
  // Backtracking only to the latest "*" suffices: each "*" can absorb what an earlier one would.
  size_t p = 0;
  size_t s = 0;
  size_t star = std::u32string::npos;
  size_t resume = 0;
  while (s < n) {
    if (p < m && tokens_[p].kind == Token::Kind::any_run) {
      star = p++;
      resume = s;
    } else if (p < m && tokens_[p].accepts(subject[s])) {
      ++p;
      ++s;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  // The text is used up, so only "*" tokens may remain, each matching an empty run: "main*"
  // matches "main", but "main?" does not.
  while (p < m && tokens_[p].kind == Token::Kind::any_run)
    ++p;
  return p == m;
}

}  // namespace platform::access
