#pragma once
// Overlapped reads and writes on a pipe that end by a deadline, or when a stop event is set.

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

namespace platform::os {

enum class PipeIo { done, failed, stopped, timed_out };

class PipeOperation {
 public:
  // `stop` may be null.
  PipeOperation(HANDLE pipe, HANDLE stop);
  ~PipeOperation();
  PipeOperation(const PipeOperation&) = delete;
  PipeOperation& operator=(const PipeOperation&) = delete;

  // Server side: waits for a client (no time limit; only `stop` ends it).
  PipeIo accept();
  // The whole text, within `wait`.
  PipeIo write(std::string_view text, std::chrono::milliseconds wait);
  // Up to the first '\n', or `longest` bytes, or the end of the pipe, within `wait`. `received`
  // holds what came, all of it.
  PipeIo read_line(std::string& received, std::size_t longest, std::chrono::milliseconds wait);
  // Until the other end closes, within `wait`; anything more it sends is dropped.
  PipeIo drain(std::chrono::milliseconds wait);

 private:
  PipeIo finish(BOOL started, DWORD wait_ms, DWORD& bytes);

  HANDLE pipe_;
  HANDLE stop_;
  OVERLAPPED overlapped_{};
};

}  // namespace platform::os
