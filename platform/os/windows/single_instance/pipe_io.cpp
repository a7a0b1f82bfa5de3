/*
 * Runs overlapped pipe calls one at a time, turning each into a wait that ends on completion, on
 * the stop event or when time runs out. The methods share one OVERLAPPED and its event: they reset
 * the event, start a call and let finish() collect the result, cancelling what is still pending.
 * Transfers loop with a deadline fixed at entry, so later rounds get only the time left.
 */
#include "platform/os/windows/single_instance/pipe_io.h"

#include <algorithm>

namespace platform::os {

namespace {

using Clock = std::chrono::steady_clock;

DWORD milliseconds_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline gives 0, which still collects an operation already complete. The cap stays
  // below INFINITE, so a huge wait cannot become an endless one.
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 0x7fffffff));
}

}  // namespace

PipeOperation::PipeOperation(HANDLE pipe, HANDLE stop) : pipe_(pipe), stop_(stop) {
  // If this fails the event stays null, and every public method then returns failed before
  // touching the pipe.
  overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

PipeOperation::~PipeOperation() {
  if (overlapped_.hEvent != nullptr)
    CloseHandle(overlapped_.hEvent);
}

PipeIo PipeOperation::finish(BOOL started, DWORD wait_ms, DWORD& bytes) {
  bytes = 0;
  if (started)
    return GetOverlappedResult(pipe_, &overlapped_, &bytes, FALSE) ? PipeIo::done : PipeIo::failed;
  if (GetLastError() != ERROR_IO_PENDING)
    return PipeIo::failed;
  // The lowest signalled index is reported, so an operation that completed wins over a stop set at
  // the same time.
  HANDLE waits[2] = {overlapped_.hEvent, stop_};
  const DWORD woke = WaitForMultipleObjects(stop_ != nullptr ? 2 : 1, waits, FALSE, wait_ms);
  if (woke == WAIT_OBJECT_0)
    return GetOverlappedResult(pipe_, &overlapped_, &bytes, FALSE) ? PipeIo::done : PipeIo::failed;
  // The buffer and the OVERLAPPED must outlive the operation: wait for the cancellation.
  CancelIoEx(pipe_, &overlapped_);
  GetOverlappedResult(pipe_, &overlapped_, &bytes, TRUE);
  return woke == WAIT_OBJECT_0 + 1 ? PipeIo::stopped : PipeIo::timed_out;
}

PipeIo PipeOperation::accept() {
  if (overlapped_.hEvent == nullptr)
    return PipeIo::failed;
  ResetEvent(overlapped_.hEvent);
  if (ConnectNamedPipe(pipe_, &overlapped_))
    return PipeIo::done;
  if (GetLastError() == ERROR_PIPE_CONNECTED)  // came between the pipe's creation and now
    return PipeIo::done;
  DWORD bytes = 0;
  // The last error is still ConnectNamedPipe's, which finish() needs to tell a pending connection
  // from a failure.
  return finish(FALSE, INFINITE, bytes);
}

PipeIo PipeOperation::write(std::string_view text, std::chrono::milliseconds wait) {
  if (overlapped_.hEvent == nullptr)
    return PipeIo::failed;
  const Clock::time_point deadline = Clock::now() + wait;
  while (!text.empty()) {
    ResetEvent(overlapped_.hEvent);
    DWORD bytes = 0;
    const BOOL started =
        WriteFile(pipe_, text.data(), static_cast<DWORD>(text.size()), nullptr, &overlapped_);
    if (PipeIo io = finish(started, milliseconds_left(deadline), bytes); io != PipeIo::done)
      return io;
    // A write may take only part: if 60 of 100 bytes went, the next round offers 40.
    text.remove_prefix(std::min<std::size_t>(bytes, text.size()));
  }
  return PipeIo::done;
}

PipeIo PipeOperation::read_line(std::string& received, std::size_t longest,
                                std::chrono::milliseconds wait) {
  if (overlapped_.hEvent == nullptr)
    return PipeIo::failed;
  const Clock::time_point deadline = Clock::now() + wait;
  char buffer[64];
  while (received.find('\n') == std::string::npos && received.size() < longest) {
    ResetEvent(overlapped_.hEvent);
    DWORD bytes = 0;
    // With `longest` 100 and 64 bytes received this asks for 36, so `received` never outgrows the
    // limit.
    const DWORD asked = static_cast<DWORD>(std::min(sizeof buffer, longest - received.size()));
    const BOOL started = ReadFile(pipe_, buffer, asked, nullptr, &overlapped_);
    PipeIo io = finish(started, milliseconds_left(deadline), bytes);
    // So done does not promise a '\n' in `received`.
    if (io == PipeIo::failed && GetLastError() == ERROR_BROKEN_PIPE)
      return PipeIo::done;  // the other end has said all it will
    if (io != PipeIo::done)
      return io;
    received.append(buffer, bytes);
  }
  return PipeIo::done;
}

PipeIo PipeOperation::drain(std::chrono::milliseconds wait) {
  if (overlapped_.hEvent == nullptr)
    return PipeIo::failed;
  const Clock::time_point deadline = Clock::now() + wait;
  char buffer[64];
  for (;;) {
    ResetEvent(overlapped_.hEvent);
    DWORD bytes = 0;
    const BOOL started = ReadFile(pipe_, buffer, sizeof buffer, nullptr, &overlapped_);
    PipeIo io = finish(started, milliseconds_left(deadline), bytes);
    // Here a broken pipe is the expected end: the other side has closed.
    if (io == PipeIo::failed)
      return GetLastError() == ERROR_BROKEN_PIPE ? PipeIo::done : PipeIo::failed;
    if (io != PipeIo::done)
      return io;
  }
}

}  // namespace platform::os
