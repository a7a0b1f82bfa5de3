/*
 * Classifies bytes with one 256-entry table computed at compile time, in which a bit marks
 * membership in one set, so a test costs a load and a mask. The encoders ask that table which
 * bytes to escape, while the letter, digit and hex tests use arithmetic. None of it depends on the
 * locale.
 */
#pragma once
// Byte classes and percent-encode sets as lookup tables. Bytes at or above 0x80 are in every
// percent-encode set, so UTF-8 input is percent-encoded byte by byte.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url::detail {

// The eight flags fill a uint8_t, so a ninth set would need a wider table entry.
enum : uint8_t {
  kC0Set = 1 << 0,
  kFragmentSet = 1 << 1,
  kQuerySet = 1 << 2,
  kSpecialQuerySet = 1 << 3,
  kPathSet = 1 << 4,
  kUserinfoSet = 1 << 5,
  kForbiddenHost = 1 << 6,
  kForbiddenDomain = 1 << 7,
};

constexpr std::array<uint8_t, 256> make_char_table() {
  std::array<uint8_t, 256> t{};
  auto add = [&t](std::string_view chars, uint8_t bits) {
    for (char c : chars) {
      t[static_cast<unsigned char>(c)] |= bits;
    }
  };
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b > 0x7e) {
      t[b] |= kC0Set | kFragmentSet | kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet;
    }
    if (b < 0x20 || b == 0x7f) {
      t[b] |= kForbiddenDomain;
    }
  }
  add(" \"<>`", kFragmentSet);
  add(" \"#<>", kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet);
  add("'", kSpecialQuerySet);
  add("?^`{}", kPathSet | kUserinfoSet);
  add("/:;=@[\\]|", kUserinfoSet);
  std::string_view forbidden_host("\t\n\r #/:<>?@[\\]^|", 16);
  add(forbidden_host, kForbiddenHost | kForbiddenDomain);
  // NUL is set by index because a plain literal passed to add() would end at it.
  t[0] |= kForbiddenHost | kForbiddenDomain;
  add("%", kForbiddenDomain);
  return t;
}

inline constexpr std::array<uint8_t, 256> kCharTable = make_char_table();

inline bool in_set(char c, uint8_t set) {
  return (kCharTable[static_cast<unsigned char>(c)] & set) != 0;
}

inline bool is_ascii_alpha(char c) {
  // Setting bit 0x20 folds case, and values below 'a' wrap to large unsigned ones: '@' becomes
  // 0x60, then 255, and fails the test.
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}
inline bool is_ascii_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}
inline bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
}
inline char ascii_lower(char c) {
  return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c | 0x20) : c;
}
// The caller must have checked is_ascii_hex() first, as other bytes give meaningless numbers. 'F'
// folds to 'f' and yields 15.
inline int hex_value(char c) {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

inline void append_percent_encoded(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  const char enc[3] = {'%', kHex[b >> 4], kHex[b & 15]};
  out.append(enc, 3);
}

// Appends `in` to `out`, percent-encoding the bytes in `set`.
inline void append_encoded(std::string& out, std::string_view in, uint8_t set) {
  // Start of the bytes not yet copied, so unescaped stretches are appended in one piece.
  size_t run = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in_set(in[i], set)) {
      out.append(in.data() + run, i - run);
      append_percent_encoded(out, in[i]);
      run = i + 1;
    }
  }
  out.append(in.data() + run, in.size() - run);
}

}  // namespace platform::url::detail
