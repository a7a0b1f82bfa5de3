#include "platform/core/bridge/router.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/access/resolve.h"
#include "platform/core/bridge/args.h"
#include "platform/core/bridge/tests/fake_app.h"

namespace platform::bridge {
namespace {

using testing_support::Answer;
using testing_support::FakeApp;

// The gaps matter to the tests: "hide" is described here but granted by no capability, so it is
// refused, while "warp" is not described at all and is reported as not known.
constexpr std::string_view kCatalogue = R"({
  "core:window": {"permissions": [
    {"identifier": "allow-title", "commands": {"allow": ["title"], "deny": []}},
    {"identifier": "allow-fly", "commands": {"allow": ["fly"], "deny": []}},
    {"identifier": "allow-hide", "commands": {"allow": ["hide"], "deny": []}}]},
  "core:menu": {"permissions": [
    {"identifier": "allow-new", "commands": {"allow": ["new"], "deny": []}}]},
  "opener": {"permissions": [
    {"identifier": "allow-open-url", "commands": {"allow": ["open_url"], "deny": []}}]},
  "absent": {"permissions": [
    {"identifier": "allow-x", "commands": {"allow": ["x"], "deny": []}}]}
})";
// Applies to the window "main" only, so a caller labelled "quick" holds none of these grants. The
// object form gives the opener grant a scope with one allow entry; the plain string grants carry
// no scope.
constexpr std::string_view kCapabilities[] = {
    R"({"identifier": "c", "windows": ["main"], "permissions": [
        "core:window:allow-title", "core:window:allow-fly", "core:menu:allow-new",
        "absent:allow-x",
        {"identifier": "opener:allow-open-url", "allow": [{"url": "https://x.example/*"}]}]})"};

// The enabled list has to name the capability's identifier, "c". The check is an EXPECT because
// gtest's ASSERT macros work only in functions returning void.
std::shared_ptr<const access::CommandAccessTable> table() {
  std::vector<std::string> enabled{"c"};
  auto built = access::resolve_json(kCatalogue, kCapabilities, enabled);
  EXPECT_TRUE(built.ok()) << built.error().message;
  return *built;
}

// Answers with what it was asked, so a test sees the command part, arguments and scope.
class EchoFamily final : public CommandFamily {
 public:
  // Holds accepted commands in call order. "fly" returns before it is recorded, so an empty list
  // means no command was accepted.
  std::vector<std::string> seen;
  bool handle(App&, std::string_view command, const Invocation& invocation, Reply& reply) override {
    if (command == "fly")
      return false;  // granted, but this family has no such command
    seen.emplace_back(command);
    reply(Json{{"command", command},
               {"args", invocation.args},
               {"scoped", invocation.scope != nullptr},
               {"scope", invocation.scope ? Json(invocation.scope->allow) : Json()}});
    return true;
  }
};

// Answers with the number of allow entries in its scope: 1 under the capability above, 0 if no
// scope arrives.
class OpenerPlugin final : public Plugin {
 public:
  bool handle_command(App&, std::string_view command, const Invocation& invocation,
                      Reply& reply) override {
    if (command != "open_url")
      return false;
    reply(Json(invocation.scope ? invocation.scope->allow.size() : 0));
    return true;
  }
};

// Filled in member order: both labels, address, origin, local. The frame id and main_frame keep
// their defaults, 0 and false.
Caller main_local() {
  return {"main", "main", "https://app.example/", "https://app.example", true};
}

class RouterTest : public testing::Test {
 protected:
  RouterTest() : router(table()) {
    auto family = std::make_unique<EchoFamily>();
    // Taken before the move, which leaves the unique_ptr empty. The router then owns the family,
    // so the pointer is of no use once a test replaces "window".
    echo = family.get();
    router.add_family("window", std::move(family));
    router.add_family("menu", std::make_unique<UnavailableFamily>("menu"));
    // Unlike a family, the plug-in is not handed over in a unique_ptr: it stays a member of the
    // fixture.
    router.add_plugin("opener", opener);
    router.set_command_handler([this](App&, const Invocation& invocation, Reply& reply) {
      if (invocation.command != "show_main")
        return false;
      ++show_main_runs;
      reply(Json(nullptr));
      return true;
    });
  }

  // The count is checked as soon as dispatch() returns, so this suits only commands that reply
  // synchronously; a later reply would leave it at 0 and fail.
  Answer call(std::string command, Json args = Json::object(), Caller caller = main_local()) {
    Answer answer;
    router.dispatch(app, Invocation{std::move(command), std::move(args), std::move(caller)},
                    answer.reply());
    EXPECT_EQ(answer.calls, 1);
    return answer;
  }

  FakeApp app;
  Router router;
  EchoFamily* echo = nullptr;
  OpenerPlugin opener;
  int show_main_runs = 0;
};

// The handler sees "title", without "plugin:window|", and the arguments unchanged. No scope
// arrives because the grant is a plain string.
TEST_F(RouterTest, RoutesComponentCommandsByTheirCommandPart) {
  auto answer = call("plugin:window|title", Json{{"k", 1}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["command"], "title");
  EXPECT_EQ(answer.value()["args"], (Json{{"k", 1}}));
  EXPECT_EQ(answer.value()["scoped"], false);
}

TEST_F(RouterTest, RefusalsAnswerWithoutRunningAnything) {
  // Local content, so the window label alone causes this refusal.
  Caller quick{"quick", "quick", "https://app.example/quick", "https://app.example", true};
  auto answer = call("plugin:window|title", Json::object(), quick);
  EXPECT_EQ(answer.error(), "plugin:window|title not allowed on window \"quick\"");
  // Granted nowhere: the family never sees it.
  EXPECT_EQ(call("plugin:window|hide").error(),
            "plugin:window|hide not allowed on window \"main\"");
  // Has the labels of the permitted window but is not local, which is enough to refuse a bare
  // command. The message then names the frame's address instead of the window.
  Caller remote{"main", "main", "https://evil.example/", "https://evil.example", false};
  EXPECT_EQ(call("show_main", Json::object(), remote).error(),
            "show_main not allowed for remote content (\"https://evil.example/\")");
  EXPECT_TRUE(echo->seen.empty());
  EXPECT_EQ(show_main_runs, 0);
}

// The 1 is the size of the allow list, which shows that the scope reached the plug-in. The fake
// does not match the url argument against it.
TEST_F(RouterTest, PluginGetsTheScopeOfItsGrant) {
  auto answer = call("plugin:opener|open_url", Json{{"url", "https://x.example/a"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), 1);
}

// "show_main" is in no catalogue entry, yet it runs: a local caller needs no grant for a bare
// name.
TEST_F(RouterTest, BareNamesGoToTheCommandHandler) {
  EXPECT_TRUE(call("show_main").ok());
  EXPECT_EQ(show_main_runs, 1);
  // Names are compared exactly, so neither a capital letter nor "-" in place of "_" matches, and
  // the run count stays at 1.
  EXPECT_EQ(call("Show_main").error(), "Command Show_main not found");
  EXPECT_EQ(call("show-main").error(), "Command show-main not found");
  EXPECT_EQ(show_main_runs, 1);
}

TEST_F(RouterTest, WithoutACommandHandlerBareNamesAreNotFound) {
  // A second router, since the fixture's already has a handler; call() would use that one.
  Router bare(table());
  Answer answer;
  bare.dispatch(app, Invocation{"show_main", Json::object(), main_local()}, answer.reply());
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error(), "Command show_main not found");
}

TEST_F(RouterTest, UnknownComponentsAndCommandsGetClearErrors) {
  EXPECT_EQ(call("plugin:absent|x").error(),
            "plugin:absent|x: no component \"absent\" is registered");
  // The access table lets "fly" through and the family then returns false. "warp" differs in that
  // the table has no such command, hence the other wording.
  EXPECT_EQ(call("plugin:window|fly").error(),
            "plugin:window|fly: component \"window\" has no command \"fly\"");
  EXPECT_EQ(call("plugin:window|warp").error(), "plugin:window|warp is not a known command");
  EXPECT_EQ(call("plugin:menu|new").error(), "plugin:menu|new is not available yet");
}

TEST_F(RouterTest, MalformedMessagesAreAnsweredAndTheNextOneStillWorks) {
  Answer bad;
  // The name is a number, so there is no command to route; the error must still reach the reply.
  router.dispatch_message(app, "{\"cmd\": 1}", main_local(), bad.reply());
  EXPECT_EQ(bad.calls, 1);
  EXPECT_EQ(bad.error(), "command name (\"cmd\") is not a string");

  // A fresh Answer starts its own count, while the router is the one that just met the bad
  // message.
  Answer good;
  router.dispatch_message(app, R"({"cmd": "plugin:window|title", "args": {"x": true}})",
                          main_local(), good.reply());
  EXPECT_EQ(good.calls, 1);
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good.value()["args"], (Json{{"x", true}}));
}

// Each way of not doing a command carries its code beside the text, for a page to branch on.
TEST_F(RouterTest, EveryErrorCarriesTheCodeOfWhyItWasNotDone) {
  Caller remote{"main", "main", "https://evil.example/", "https://evil.example", false};
  // "not_allowed" covers a missing grant as well as a remote caller, and "unknown_command" covers
  // four different gaps. The menu command is known and has a family, so being unavailable counts
  // as "failed".
  struct Case {
    std::string command;
    Caller caller;
    std::string code;
  } cases[] = {
      {"plugin:window|hide", main_local(), "not_allowed"},  // granted nowhere
      {"show_main", remote, "not_allowed"},
      {"plugin:window|warp", main_local(), "unknown_command"},  // in no family's description
      {"plugin:absent|x", main_local(), "unknown_command"},     // granted, not registered
      {"plugin:window|fly", main_local(), "unknown_command"},   // granted, not handled
      {"Show_main", main_local(), "unknown_command"},
      {"plugin:menu|new", main_local(), "failed"},
  };
  for (const Case& c : cases) {
    // All cases share one expectation, so the trace tells which command failed.
    SCOPED_TRACE(c.command);
    EXPECT_EQ(call(c.command, Json::object(), c.caller).code(), c.code);
  }
  // A successful answer has an empty code.
  EXPECT_EQ(call("plugin:window|title").code(), "");

  Answer bad;
  router.dispatch_message(app, "{\"cmd\": 1}", main_local(), bad.reply());
  EXPECT_EQ(bad.code(), "bad_argument");
}

// The argument reader's errors are bad arguments; a handler's own are failures unless it says.
TEST(ArgsCodes, ReadersReportBadArgumentsAndHandlersFailures) {
  // Each value is wrong for its reader below: "s" is a number, "n" is digits in a string and is
  // not converted, and "i" has a fraction, so it is no id.
  Invocation invocation{"plugin:x|y", Json{{"s", 1}, {"n", "1"}, {"i", 1.5}}, main_local()};
  Args args(invocation);
  EXPECT_EQ(args.string("s").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.string("absent").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.number("n").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.id("i").error().code, ErrorCode::bad_argument);
  // Optional does not excuse a wrong type: the value 1 is present and is not taken as true.
  EXPECT_EQ(args.optional_boolean("s").error().code, ErrorCode::bad_argument);
  EXPECT_EQ(args.error("the window is gone").code, ErrorCode::failed);
  EXPECT_EQ(args.error("the window is gone").message, "plugin:x|y: the window is gone");
}

TEST_F(RouterTest, LaterRegistrationReplaces) {
  // The grant for "title" is unchanged, so only the replaced family can account for the different
  // answer.
  router.add_family("window", std::make_unique<UnavailableFamily>("window"));
  EXPECT_EQ(call("plugin:window|title").error(), "plugin:window|title is not available yet");
}

TEST(CoreFamilies, NamesOnTheBridge) {
  // The two iterators come from separate calls, so core_family_names() has to refer to the same
  // sequence each time. The comparison also fixes the order.
  const std::vector<std::string_view> names(core_family_names().begin(), core_family_names().end());
  EXPECT_EQ(names, (std::vector<std::string_view>{"app", "event", "image", "menu", "path",
                                                  "resources", "tray", "webview", "window"}));
  EXPECT_TRUE(is_core_family_name("window"));
  EXPECT_FALSE(is_core_family_name("opener"));
}

}  // namespace
}  // namespace platform::bridge
