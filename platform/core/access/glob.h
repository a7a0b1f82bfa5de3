#pragma once
// Glob patterns for window labels, web view labels and addresses, compiled once and matched
// against the whole text. "*" matches any run of characters ("/" included), "?" one character,
// "[abc]", "[a-z]" and "[!a-z]" (or "[^a-z]") one character of (or not of) a class, and "\"
// takes the next character literally. Characters are Unicode code points of UTF-8 text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform::access {

class Glob {
 public:
  // Fails for an unclosed or empty class, a reversed range, a trailing "\" or text that is not
  // UTF-8; the error names the pattern.
  static Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }
  bool has_wildcards() const;

  friend bool operator==(const Glob& a, const Glob& b) { return a.text_ == b.text_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind : uint8_t { literal, any_one, any_run, klass } kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
    bool accepts(char32_t c) const;
  };

  Glob() = default;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace platform::access
