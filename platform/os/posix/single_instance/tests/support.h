#pragma once
// Shared by the single-instance tests: a private folder, the main loop, and holder processes.

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/posix/single_instance/single_instance.h"

namespace platform::os::testing {

// Per process: names in the abstract socket namespace are shared by every run on the machine.
inline const std::string kIdentifier = "org.example.instance_test.p" + std::to_string(getpid());

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/instance-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Claims on another thread while this one runs the main loop, as the running instance does.
inline Result<InstanceClaim> claim_while_serving(const InstancePlace& place) {
  std::atomic<bool> done = false;
  auto later = std::async(std::launch::async, [&] {
    auto result = claim_single_instance(place);
    done = true;
    g_main_context_wakeup(nullptr);
    return result;
  });
  while (!done)
    g_main_context_iteration(nullptr, TRUE);
  return later.get();
}

// The holder program in a process of its own; what it printed first is its outcome.
class Holder {
 public:
  Holder(const InstancePlace& place, bool serve) {
    int out[2];
    if (pipe(out) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::string bus = place.bus_address.empty() ? "-" : place.bus_address;
      std::string base = place.socket_base.empty() ? "-" : place.socket_base;
      std::vector<std::string> args = {INSTANCE_HOLDER,
                                       place.identifier,
                                       place.display,
                                       bus,
                                       base,
                                       serve ? "--serve" : "--hold"};
      for (const std::string& offered : place.actions)
        args.push_back("--offer=" + offered);
      std::vector<char*> argv;
      for (std::string& arg : args)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(INSTANCE_HOLDER, argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~Holder() {
    kill();
    if (out_ >= 0)
      close(out_);
  }
  // The next line it prints, "" after a minute or at its end.
  std::string line() {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
      ssize_t n = read(out_, &c, 1);
      if (n <= 0)
        break;
      if (c == '\n')
        return text;
      text += c;
    }
    return text;
  }
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace platform::os::testing
