#pragma once
// Debian's chromium, headless, in a profile of its own, as the system browser in the plug-ins'
// end-to-end tests. It runs in a process group of its own, which goes when the object does.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

inline constexpr const char* kChromium = "/usr/bin/chromium";

inline bool have_chromium() {
  return ::access(kChromium, X_OK) == 0;
}

inline std::vector<std::string> chromium_flags(const std::string& profile) {
  std::vector<std::string> flags = {
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + profile,
  };
  if (geteuid() == 0)
    flags.push_back("--no-sandbox");  // chromium refuses root otherwise
  return flags;
}

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plugins-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs chromium with `arguments` after the common flags; its output goes to log_path().
class Chromium {
 public:
  explicit Chromium(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {kChromium};
    for (auto& flag : chromium_flags(profile_.path() + "/profile"))
      all.push_back(flag);
    for (auto& argument : arguments)
      all.push_back(argument);
    std::vector<char*> argv;
    for (auto& a : all)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log = log_path();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execv(kChromium, argv.data());
      _exit(127);
    }
    if (pid_ > 0) {
      setpgid(pid_, pid_);
      group_ = pid_;  // a group id is its first process's id
    }
  }
  ~Chromium() { stop(); }
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  std::string log_path() const { return profile_.path() + "/chromium.log"; }

  // Waits for chromium to end by itself; the exit status, or -1.
  int wait(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        kill_group();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  void stop() {
    if (pid_ <= 0)
      return;
    kill_group();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  void kill_group() {
    if (group_ > 0)
      kill(-group_, SIGKILL);
  }

  TempDir profile_;
  pid_t pid_ = -1;
  pid_t group_ = -1;
};

}  // namespace platform::testing
