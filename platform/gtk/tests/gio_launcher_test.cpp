// The GIO launcher with a real default handler: a .desktop entry in a temporary XDG data folder
// whose program records every address it is given, and a private D-Bus session with a stand-in
// file manager for reveal_file.

#include "platform/gtk/gio_launcher.h"

#include <gio/gio.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform::gtk {
namespace {

void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A session bus of the test's own, and an object on it that answers as the file manager does.
class FileManagerStandIn {
 public:
  bool start() {
    FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!daemon)
      return false;
    char line[512];
    if (!fgets(line, sizeof line, daemon)) {
      pclose(daemon);
      return false;
    }
    address_ = line;
    address_.erase(address_.find_last_not_of("\r\n") + 1);
    if (fgets(line, sizeof line, daemon))
      pid_ = std::atoi(line);
    pclose(daemon);
    return pid_ > 0 && !address_.empty();
  }
  ~FileManagerStandIn() {
    if (registration_ != 0)
      g_dbus_connection_unregister_object(bus_, registration_);
    if (bus_)
      g_object_unref(bus_);
    if (owner_ != 0)
      g_bus_unown_name(owner_);
    if (info_)
      g_dbus_node_info_unref(info_);
    // GDBus lets go of registrations from the main context.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    if (pid_ > 0)
      kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

  // Owns org.freedesktop.FileManager1 on the session bus and records ShowItems calls.
  void serve() {
    static const char kInterface[] =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/>"
        "<arg type='s' direction='in'/></method></interface></node>";
    info_ = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    owner_ = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1",
                            G_BUS_NAME_OWNER_FLAGS_NONE, &on_bus, &on_name, nullptr, this, nullptr);
  }
  bool owns_name() const { return owned_; }
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  static void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
    auto* self = static_cast<FileManagerStandIn*>(data);
    static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
    self->bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
    self->registration_ = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                                            self->info_->interfaces[0], &vtable,
                                                            self, nullptr, nullptr);
  }
  static void on_name(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<FileManagerStandIn*>(data)->owned_ = true;
  }
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* call,
                      gpointer data) {
    auto* self = static_cast<FileManagerStandIn*>(data);
    if (std::string_view(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri))
        self->shown_.push_back(uri);
      g_variant_iter_free(uris);
    }
    g_dbus_method_invocation_return_value(call, nullptr);
  }

  std::string address_;
  int pid_ = 0;
  guint owner_ = 0;
  GDBusNodeInfo* info_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  bool owned_ = false;
  std::vector<std::string> shown_;
};

class GioLaunching : public ::testing::Test {
 protected:
  // GIO reads the XDG folders and the bus address once per process, so they are set up once,
  // before the first test touches GIO.
  static void SetUpTestSuite() {
    char* made = g_dir_make_tmp("gio-launcher-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = new std::string(made);
    g_free(made);
    const std::string recorder = *root_ + "/record.sh";
    // Beside the addresses, the one variable a launch may give back: set or not, and its value.
    write_file(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + *root_ +
                             "/opened.txt'; done\nprintf '%s\\n' \"${GDK_BACKEND-unset}\" >> '" +
                             *root_ + "/backend.txt'\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    write_file(*root_ + "/data/applications/recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                   " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;"
                   "x-scheme-handler/mailto;text/plain;\nNoDisplay=true\n");
    write_file(*root_ + "/config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=recorder.desktop\n"
               "x-scheme-handler/http=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n"
               "text/plain=recorder.desktop\n");
    std::filesystem::create_directories(*root_ + "/none");
    setenv("XDG_DATA_HOME", (*root_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*root_ + "/config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (*root_ + "/none").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (*root_ + "/none").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    file_manager_ = new FileManagerStandIn();
    ASSERT_TRUE(file_manager_->start()) << "dbus-daemon could not start a session bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", file_manager_->address().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete file_manager_;
    if (root_) {
      std::error_code ignored;
      std::filesystem::remove_all(*root_, ignored);
    }
    delete root_;
  }

  static std::string opened_file() { return *root_ + "/opened.txt"; }
  static std::string backend_file() { return *root_ + "/backend.txt"; }

  // Runs one hand-over and the main context until it answers.
  static Status run(void (DesktopLauncher::*step)(const std::string&, DesktopLauncher::Done),
                    const std::string& target, UserEnvironment user = {}) {
    GioLauncher launcher(std::move(user));
    std::optional<Status> answer;
    int answers = 0;
    (launcher.*step)(target, [&](Status status) {
      ++answers;
      answer.emplace(std::move(status));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!answer && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      if (!answer)
        g_usleep(1000);
    }
    EXPECT_EQ(answers, 1);
    if (!answer)
      return make_error("no answer");
    return std::move(*answer);
  }

  // Waits until the recorder has written `count` lines to `file`; returns them.
  static std::vector<std::string> opened(std::size_t count) {
    return lines_of(opened_file(), count);
  }
  static std::vector<std::string> lines_of(const std::string& file, std::size_t count) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      lines.clear();
      std::istringstream text(read_file(file));
      for (std::string line; std::getline(text, line);)
        lines.push_back(line);
      if (lines.size() >= count)
        break;
      g_usleep(5000);
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
  }

  static inline std::string* root_ = nullptr;
  static inline FileManagerStandIn* file_manager_ = nullptr;
};

TEST_F(GioLaunching, AddressGoesToTheDefaultHandlerAsGiven) {
  std::filesystem::remove(opened_file());
  const std::vector<std::string> addresses = {"https://doi.org/10.1/x?a=1&b=2#c",
                                              "https://doi.org/10.1002/x%3C1::y%3E2",
                                              "mailto:a@example.com"};
  for (const std::string& address : addresses) {
    Status answer = run(&DesktopLauncher::open_address, address);
    EXPECT_TRUE(answer) << address << ": " << answer.error().message;
  }
  EXPECT_EQ(opened(addresses.size()), addresses);
}

// The shell runs on X11 with GDK_BACKEND=x11 where the user's session said Wayland; what it
// starts for the user gets the user's own value, or none, back. Other variables are left alone.
TEST_F(GioLaunching, LaunchedProgramsGetTheUsersEnvironmentBack) {
  struct Case {
    const char* what;
    UserEnvironment user;
    const char* seen;
  };
  const Case cases[] = {
      {"the shell changed nothing", {}, "x11"},
      {"the user asked for Wayland", {{"GDK_BACKEND", "wayland"}}, "wayland"},
      {"the user had none", {{"GDK_BACKEND", std::nullopt}}, "unset"},
  };
  setenv("GDK_BACKEND", "x11", 1);
  for (const Case& c : cases) {
    std::filesystem::remove(backend_file());
    Status answer = run(&DesktopLauncher::open_address, "https://example.com/", c.user);
    ASSERT_TRUE(answer) << c.what << ": " << answer.error().message;
    EXPECT_EQ(lines_of(backend_file(), 1), std::vector<std::string>{c.seen}) << c.what;
    EXPECT_STREQ(g_getenv("GDK_BACKEND"), "x11") << c.what << ": the shell's own changed";
  }
  unsetenv("GDK_BACKEND");
}

TEST_F(GioLaunching, LaunchFailureIsTheAnswer) {
  Status answer = run(&DesktopLauncher::open_address, "x-no-handler:thing");
  ASSERT_FALSE(answer);
  EXPECT_FALSE(answer.error().message.empty());
}

TEST_F(GioLaunching, FileGoesToItsDefaultApplication) {
  std::filesystem::remove(opened_file());
  const std::string note = *root_ + "/notes one.txt";
  write_file(note, "text\n");
  Status answer = run(&DesktopLauncher::open_file, note);
  ASSERT_TRUE(answer) << answer.error().message;
  const auto lines = opened(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], note);  // GIO gives a handler of local files their path
}

TEST_F(GioLaunching, RevealAsksTheFileManager) {
  // Nobody owns the file manager's name yet: the bus's error is the answer.
  const std::string item = *root_ + "/report one.pdf";
  write_file(item, "%PDF");
  Status unanswered = run(&DesktopLauncher::reveal_file, item);
  ASSERT_FALSE(unanswered);
  EXPECT_NE(unanswered.error().message.find("FileManager1"), std::string::npos)
      << unanswered.error().message;

  file_manager_->serve();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!file_manager_->owns_name() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  ASSERT_TRUE(file_manager_->owns_name());
  Status answer = run(&DesktopLauncher::reveal_file, item);
  ASSERT_TRUE(answer) << answer.error().message;
  // The temporary folder's name has no character that a URI escapes.
  EXPECT_EQ(file_manager_->shown(),
            std::vector<std::string>{"file://" + *root_ + "/report%20one.pdf"});
}

}  // namespace
}  // namespace platform::gtk
