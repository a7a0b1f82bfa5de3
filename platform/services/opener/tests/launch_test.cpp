// The opener's commands with a real default handler: a .desktop entry in a temporary XDG data
// folder whose program records every address it is given, and a private D-Bus session with a
// stand-in file manager for "reveal_item_in_dir".

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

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

#include "platform/core/access/scope.h"
#include "platform/services/oauth/tests/chromium.h"
#include "platform/services/oauth/tests/recording_app.h"
#include "platform/services/opener/opener_plugin.h"

namespace platform::services {
namespace {

using platform::testing::RecordingApp;
using platform::testing::TempDir;

// The temporary stream closes at the end of its statement, so another process can read the whole
// text once this returns.
void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// A file that cannot be opened reads as empty text, which lets opened() poll before the recorder
// has created its file.
std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A session bus of the test's own, and an object on it that answers as the file manager does.
class FileManagerStandIn {
 public:
  // With --fork the started process exits once it has printed, so pclose returns while the bus
  // keeps running. The daemon prints its address first and its process id second; the id is kept
  // because the destructor has to stop the daemon itself. If the program cannot be run, the first
  // fgets finds no line and the result is false.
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
    // Cuts the line end. For a line of nothing but line ends, npos + 1 wraps to 0 and the whole
    // text goes, which the last check then reports as a failure.
    address_.erase(address_.find_last_not_of("\r\n") + 1);
    if (fgets(line, sizeof line, daemon))
      pid_ = std::atoi(line);
    pclose(daemon);
    return pid_ > 0 && !address_.empty();
  }
  // The object is unregistered while bus_ still holds the connection, and the daemon is stopped
  // last, after the steps that go through the bus. Each step tests its own member, so an instance
  // whose start() failed or whose serve() was never called can be destroyed too.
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
    // Only begins the request: on_bus and on_name are called from the main context later, so the
    // caller has to iterate it until owns_name() is true.
    owner_ = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1",
                            G_BUS_NAME_OWNER_FLAGS_NONE, &on_bus, &on_name, nullptr, this, nullptr);
  }
  bool owns_name() const { return owned_; }
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  // Called once the connection exists and before the name is requested, so the object is already
  // in place when callers can find the name.
  static void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
    auto* self = static_cast<FileManagerStandIn*>(data);
    static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
    // A reference of its own, released in the destructor, which needs the connection to unregister
    // the object.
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
      // The iterator is allocated here and freed below, while the "&s" strings only borrow from
      // `parameters`; shown_ therefore stores copies.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      while (g_variant_iter_next(uris, "&s", &uri))
        self->shown_.push_back(uri);
      g_variant_iter_free(uris);
    }
    // The caller waits for this empty answer. It is sent after the addresses are recorded, so a
    // test that has its reply can read shown() at once.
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

// The folder and the bus are shared by the whole suite, while each test gets a new app_ and
// plugin_. The recorder's file is shared as well, so a test that counts its lines removes it
// first.
class Opener : public ::testing::Test {
 protected:
  // GIO reads the XDG folders and the bus address once per process, so they are set up once,
  // before the first test touches GIO.
  static void SetUpTestSuite() {
    home_ = new TempDir();
    const std::string root = home_->path();
    const std::string recorder = root + "/record.sh";
    // Appends one line per argument; the quotes keep an argument with spaces on a single line.
    write_file(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + root +
                             "/opened.txt'; done\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    // "%u" hands the program one address per start. The schemes listed here leave out
    // x-no-handler, which the launch failure test depends on.
    write_file(root + "/data/applications/recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                   " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;"
                   "x-scheme-handler/mailto;text/plain;\nNoDisplay=true\n");
    write_file(root + "/config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=recorder.desktop\n"
               "x-scheme-handler/http=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n"
               "text/plain=recorder.desktop\n");
    // An empty folder takes the place of the system-wide ones, so handlers installed on the
    // machine cannot be chosen instead of the recorder.
    std::filesystem::create_directories(root + "/none");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/none").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/none").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    file_manager_ = new FileManagerStandIn();
    // When dbus-daemon cannot be run, the variable stays as it was and the reveal test skips
    // itself on the empty address.
    if (file_manager_->start()) {
      setenv("DBUS_SESSION_BUS_ADDRESS", file_manager_->address().c_str(), 1);
    }
  }
  static void TearDownTestSuite() {
    delete file_manager_;
    delete home_;
  }

  static std::string opened_file() { return home_->path() + "/opened.txt"; }

  // Runs a command and the main context until it answers.
  CommandResult run(std::string_view command, Json args,
                    const access::Scope* scope = &default_scope()) {
    Invocation invocation;
    invocation.command = "plugin:opener|" + std::string(command);
    invocation.args = std::move(args);
    invocation.scope = scope;
    std::optional<CommandResult> answer;
    int answers = 0;
    Reply reply = [&](CommandResult result) {
      ++answers;
      answer.emplace(std::move(result));
    };
    EXPECT_TRUE(plugin_.handle_command(app_, command, invocation, reply));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The reply may come within handle_command or later from the main context. Iterating without
    // blocking and sleeping 1 ms between rounds keeps the deadline in force even when no event
    // arrives.
    while (!answer && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      if (!answer)
        g_usleep(1000);
    }
    // Catches a command that has answered twice by now as well as one that timed out with no
    // answer.
    EXPECT_EQ(answers, 1);
    if (!answer)
      return make_error("no answer");
    return std::move(*answer);
  }

  // Waits until the recorder has written `count` lines; returns them.
  static std::vector<std::string> opened(std::size_t count) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The recorder is a separate process and can write after the command has been answered, so the
    // whole file is read again each round. Lines beyond `count` are returned too, and on a timeout
    // the caller gets what there is, so its comparison shows what was recorded.
    do {
      lines.clear();
      std::istringstream text(read_file(opened_file()));
      for (std::string line; std::getline(text, line);)
        lines.push_back(line);
      if (lines.size() >= count)
        break;
      g_usleep(5000);
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
  }

  // The x-no-handler entry lets that address through the scope, so that it fails only at the
  // launch. The object is static because run() takes its address as a default argument.
  static const access::Scope& default_scope() {
    static const access::Scope scope{
        {Json{{"url", "https://doi.org/*"}}, Json{{"url", "https://www.linkedin.com/in/*"}},
         Json{{"url", "x-no-handler:*"}}},
        {}};
    return scope;
  }

  static inline TempDir* home_ = nullptr;
  static inline FileManagerStandIn* file_manager_ = nullptr;
  RecordingApp app_;
  OpenerPlugin plugin_{true};
};

TEST_F(Opener, AllowedAddressGoesToTheDefaultHandlerAndOnlyIt) {
  std::filesystem::remove(opened_file());
  // Each case fails for its own reason: in the second, "doi.org" is the user name and evil.example
  // the host; the third has the right host but a path outside "/in/"; mailto: is refused because
  // default_scope() lacks it, though component() offers it in a permission. A refused address that
  // was handed over all the same would turn up among the lines compared at the end.
  const std::vector<std::pair<Json, std::string>> refused = {
      {{{"url", "https://evil.example/"}}, "not allowed by the URL scope"},
      {{{"url", "https://doi.org@evil.example/"}}, "user info"},
      {{{"url", "https://www.linkedin.com/company/x"}}, "not allowed by the URL scope"},
      {{{"url", "https://doi.org/10.1/x"}, {"with", "firefox"}}, "chosen program"},
      {{{"url", "mailto:a@example.com"}}, "not allowed by the URL scope"},
      {{{"url", 5}}, "`url` must be a text"},
      {Json::object(), "`url` must be a text"},
  };
  for (const auto& [args, reason] : refused) {
    CommandResult answer = run("open_url", args);
    ASSERT_FALSE(answer.ok()) << args.dump();
    EXPECT_NE(answer.error().message.find(reason), std::string::npos) << answer.error().message;
  }
  CommandResult unscoped = run("open_url", {{"url", "https://doi.org/10.1/x"}}, nullptr);
  EXPECT_FALSE(unscoped.ok());  // no scope, nothing granted

  // The "*" of the entry also spans the query and the fragment, and both must reach the handler
  // intact.
  CommandResult opened_url = run("open_url", {{"url", "https://doi.org/10.1/x?a=1&b=2#c"}});
  ASSERT_TRUE(opened_url.ok()) << opened_url.error().message;
  EXPECT_TRUE(opened_url->is_null());
  // `with` set to null names no program.
  ASSERT_TRUE(run("open_url", {{"url", "https://www.linkedin.com/in/x"}, {"with", nullptr}}).ok());
  // The handler gets the address in the serialized form that was checked.
  ASSERT_TRUE(run("open_url", {{"url", "HTTPS://DOI.org/10.1002/x<1::y>2"}}).ok());

  // In the third address parsing has lowered the case of scheme and host and encoded "<" and ">"
  // as %3C and %3E, while "::" stays as it is.
  const auto lines = opened(3);
  EXPECT_EQ(lines, (std::vector<std::string>{"https://doi.org/10.1/x?a=1&b=2#c",
                                             "https://www.linkedin.com/in/x",
                                             "https://doi.org/10.1002/x%3C1::y%3E2"}));
}

// The scope admits this address, so the error has to come back through the launcher's callback.
// Its wording is the system's, so the test asks only that there is one.
TEST_F(Opener, LaunchFailureIsTheAnswer) {
  CommandResult answer = run("open_url", {{"url", "x-no-handler:thing"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_FALSE(answer.error().message.empty());
}

TEST_F(Opener, OpenPathUsesTheDefaultApplication) {
  std::filesystem::remove(opened_file());
  const std::string note = home_->path() + "/notes.txt";
  write_file(note, "text\n");
  EXPECT_FALSE(run("open_path", {{"path", "notes.txt"}}).ok());  // relative
  EXPECT_FALSE(run("open_path", {{"path", note}, {"with", "gedit"}}).ok());
  CommandResult answer = run("open_path", {{"path", note}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  // Both refused calls came earlier, so a single line also shows that neither reached the
  // recorder.
  const auto lines = opened(1);
  ASSERT_EQ(lines.size(), 1u);
  // Searches for the path within the line, since the program may be given a file address instead
  // of a bare path.
  EXPECT_NE(lines[0].find(note), std::string::npos) << lines[0];
}

TEST_F(Opener, RevealAsksTheFileManager) {
  if (file_manager_->address().empty())
    GTEST_SKIP() << "dbus-daemon is not installed";
  file_manager_->serve();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!file_manager_->owns_name() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  ASSERT_TRUE(file_manager_->owns_name());
  // The space in the name makes the encoding matter: the file manager must be given
  // "report%20one.pdf", which is why the expected text below comes from g_file_get_uri.
  const std::string item = home_->path() + "/report one.pdf";
  write_file(item, "%PDF");
  // run() iterates the same main context that dispatches on_call, so the request and its answer
  // are both served on this thread. A launcher that blocked here until the file manager replied
  // would never get its answer.
  CommandResult answer = run("reveal_item_in_dir", {{"path", item}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  ASSERT_EQ(file_manager_->shown().size(), 1u);
  GFile* file = g_file_new_for_path(item.c_str());
  char* uri = g_file_get_uri(file);
  EXPECT_EQ(file_manager_->shown()[0], uri);
  g_free(uri);
  g_object_unref(file);
}

TEST_F(Opener, InterceptionScriptOnlyWhenSwitchedOn) {
  const std::string_view script = OpenerPlugin::link_interception_script();
  EXPECT_NE(script.find("plugin:opener|open_url"), std::string_view::npos);
  EXPECT_EQ(OpenerPlugin(true).frame_scripts(), std::vector<std::string>{std::string(script)});
  EXPECT_TRUE(OpenerPlugin(false).frame_scripts().empty());
  RecordingApp app;
  Invocation invocation;
  Reply reply = [](CommandResult) {};
  // A name that was not registered is reported as false, leaving the command unhandled; the reply
  // does nothing and is there because the parameter needs an object to refer to.
  EXPECT_FALSE(plugin_.handle_command(app, "open_it", invocation, reply));
}

}  // namespace
}  // namespace platform::services
