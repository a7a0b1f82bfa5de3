#pragma once
// Errors as values: a Result<T> holds either a T or an Error with a text for the caller.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

// Why a command was not done, for a caller to branch on; the message says it in words. A page
// receives the name (error_code_name) beside the message text.
enum class ErrorCode {
  failed,           // the command ran and could not do what it was asked
  not_allowed,      // refused: the caller may not invoke it here
  unknown_command,  // no family, plug-in or handler has a command of that name
  bad_argument,     // the message or one of its arguments is malformed, missing or of a wrong type
};

constexpr std::string_view error_code_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::not_allowed:
      return "not_allowed";
    case ErrorCode::unknown_command:
      return "unknown_command";
    case ErrorCode::bad_argument:
      return "bad_argument";
    case ErrorCode::failed:
      break;
  }
  return "failed";
}

struct Error {
  std::string message;
  ErrorCode code = ErrorCode::failed;  // set where the error is made
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() {
  return Unit{};
}

inline Error make_error(std::string message, ErrorCode code = ErrorCode::failed) {
  return Error{std::move(message), code};
}

}  // namespace platform
