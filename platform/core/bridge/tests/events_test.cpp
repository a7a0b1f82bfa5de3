/*
 * Checks how an EventRegistry routes named events to subscriptions, and how EventPlugin offers
 * that registry to pages as JSON commands. The registry hands a delivery to the function given to
 * its constructor; the fixture's function copies it into a list that the tests compare and empty.
 * The plug-in fixture extends the registry fixture, so a command sent through the plug-in can be
 * checked against the registry and that list. The held-event test makes its own registry with a
 * clock it moves by hand, so expiry is tested without waiting.
 */
#include "platform/core/bridge/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/bridge/tests/fake_app.h"

namespace platform::bridge {
namespace {

using testing_support::Answer;
using testing_support::FakeApp;

// An owned copy of one Delivery. The web view and frame say where the subscription was made, not
// where the event was aimed. The defaulted comparison lets a test check whole deliveries, order
// included, in one step.
struct Delivered {
  std::string webview;
  uint64_t frame;
  uint64_t event_id;
  uint64_t handler;
  std::string event;
  Json payload;
  friend bool operator==(const Delivered&, const Delivered&) = default;
};

// gtest builds a new fixture for each test, so subscription ids start at 1 again and no
// subscription leaks from one test into another.
class EventsTest : public testing::Test {
 protected:
  EventsTest()
      : registry([this](const Delivery& d) {
          // The names become strings of their own, so the record does not depend on anything the
          // Delivery refers to once the callback has returned.
          delivered.push_back({std::string(d.webview), d.frame, d.event_id, d.handler,
                               std::string(d.event), d.payload});
        }) {}

  // Returns the new subscription's id, or 0 when listening failed; ids start at 1, so 0 cannot be
  // mistaken for one. The check is an EXPECT because gtest's ASSERT macros need a function that
  // returns void.
  uint64_t listen(std::string event, EventTarget target, uint64_t handler, std::string webview,
                  uint64_t frame = 0) {
    auto id =
        registry.listen(std::move(event), std::move(target), handler, std::move(webview), frame);
    EXPECT_TRUE(id.ok()) << id.error().message;
    return id.ok() ? *id : 0;
  }

  // The handler ids that received the last events, in order.
  std::vector<uint64_t> handlers() {
    std::vector<uint64_t> out;
    for (const auto& d : delivered)
      out.push_back(d.handler);
    // Emptying the list makes the next call report only later deliveries, so a test calls this
    // after each emit that it wants to check on its own.
    delivered.clear();
    return out;
  }

  // Declared before the registry whose callback writes to it, so it is built first and destroyed
  // last.
  std::vector<Delivered> delivered;
  EventRegistry registry;
};

TEST_F(EventsTest, DeliveryFollowsTheTargetWhicheverWebViewTheSubscriptionWasMadeIn) {
  // Handler ids name the subscriptions: <web view it was made in> for <target>.
  listen("quick:toggle", EventTarget::any(), 1, "main");             // main, any
  listen("quick:toggle", EventTarget::window("quick"), 2, "main");   // main, quick
  listen("quick:toggle", EventTarget::window("quick"), 3, "quick");  // quick, quick
  listen("quick:toggle", EventTarget::window("main"), 4, "quick");   // quick, main
  listen("quick:toggle", {EventTarget::Kind::webview, "quick"}, 5, "quick");
  listen("quick:toggle", {EventTarget::Kind::webview_window, "quick"}, 6, "main");
  listen("other", EventTarget::any(), 7, "quick");         // another event
  listen("quick:toggle", EventTarget::any(), 8, "quick");  // quick, any

  ASSERT_TRUE(registry.emit_to("quick", "quick:toggle", nullptr).ok());
  // Handlers 1 and 8 listen for any target; 2, 3, 5 and 6 name "quick" as window, webview or
  // webview window, and a plain label matches all three kinds. Handler 4 was made in "quick" but
  // is aimed at "main", so it is left out. The order is that of subscribing.
  EXPECT_EQ(handlers(), (std::vector<uint64_t>{1, 2, 3, 5, 6, 8}));
  ASSERT_TRUE(registry.emit_to("main", "quick:toggle", nullptr).ok());
  EXPECT_EQ(handlers(), (std::vector<uint64_t>{1, 4, 8}));
  ASSERT_TRUE(registry.emit_to("nobody", "quick:toggle", nullptr).ok());
  // A label that no subscription names still reaches those made for any target.
  EXPECT_EQ(handlers(), (std::vector<uint64_t>{1, 8}));
  // To all: every subscription of the name, whatever its target.
  ASSERT_TRUE(registry.emit("quick:toggle", nullptr).ok());
  EXPECT_EQ(handlers(), (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 8}));
  // Emitting to the "any" target is accepted as well as emitting to a label.
  ASSERT_TRUE(registry.emit_to(EventTarget::any(), "other", nullptr).ok());
  EXPECT_EQ(handlers(), (std::vector<uint64_t>{7}));
}

TEST_F(EventsTest, DeliveryCarriesWebViewIdsNameAndPayload) {
  const uint64_t a = listen("oauth://url", EventTarget::any(), 41, "main", 7);
  const uint64_t b = listen("oauth://url", EventTarget::window("main"), 42, "quick", 9);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  const Json payload = {{"url", "http://127.0.0.1:1/?code=x"}, {"n", {1, 2}}};
  ASSERT_TRUE(registry.emit_to("main", "oauth://url", payload).ok());
  // The second subscription was made in "quick", frame 9, for window "main". The delivery carries
  // "quick" and 9, because that is where the handler has to be called, although the event was sent
  // to "main".
  EXPECT_EQ(delivered, (std::vector<Delivered>{{"main", 7, 1, 41, "oauth://url", payload},
                                               {"quick", 9, 2, 42, "oauth://url", payload}}));
}

TEST_F(EventsTest, UnlistenOnlyInTheFrameThatListenedAndForgettingAWebView) {
  const uint64_t a = listen("e", EventTarget::any(), 1, "main", 1);
  listen("e", EventTarget::any(), 2, "quick", 1);
  listen("e", EventTarget::any(), 3, "quick", 1);
  // A subscription is ended only by the web view, frame and id that belong together. These three
  // calls each get one of them wrong, and the emit that follows proves that nothing was removed.
  EXPECT_FALSE(registry.unlisten("quick", 1, a));  // another web view
  EXPECT_FALSE(registry.unlisten("main", 2, a));   // another frame of the same web view
  EXPECT_FALSE(registry.unlisten("main", 1, 99));
  ASSERT_TRUE(registry.emit("e", nullptr).ok());
  EXPECT_EQ(handlers(), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_TRUE(registry.unlisten("main", 1, a));
  // The id is already gone, so a second unlisten reports false instead of succeeding again.
  EXPECT_FALSE(registry.unlisten("main", 1, a));
  // Removes both subscriptions of "quick" in one call. Handler 1 was ended just before, so the
  // registry is now empty.
  registry.forget_webview("quick");
  ASSERT_TRUE(registry.emit("e", nullptr).ok());
  EXPECT_TRUE(handlers().empty());
  EXPECT_TRUE(registry.subscriptions().empty());
  // Ids are never reused, so a stale unlisten cannot end a newer subscription.
  EXPECT_EQ(listen("e", EventTarget::any(), 4, "main"), 4u);
}

TEST_F(EventsTest, ForgettingAFrameEndsOnlyItsSubscriptions) {
  listen("e", EventTarget::any(), 1, "main", 1);
  listen("e", EventTarget::any(), 2, "main", 2);
  listen("e", EventTarget::any(), 3, "quick", 1);
  // Web view and frame must both match: handler 2 shares only the web view and handler 3 only the
  // frame number, so both stay.
  registry.forget_frame("main", 1);
  ASSERT_TRUE(registry.emit("e", nullptr).ok());
  EXPECT_EQ(handlers(), (std::vector<uint64_t>{2, 3}));
}

// The callback removes and adds subscriptions while the registry is still delivering. Handler 1's
// delivery drops both original subscriptions and adds 101, yet handler 2 is still called, and its
// delivery swaps 101 for 102. The recipients are therefore settled before the first call. If new
// subscriptions were visited too, each delivery would add another and the emit would not end.
TEST(Events, ADeliveryMayChangeTheRegistry) {
  EventRegistry* self = nullptr;
  std::vector<uint64_t> got;
  EventRegistry registry([&](const Delivery& d) {
    got.push_back(d.handler);
    self->forget_webview("main");
    (void)self->listen("e", EventTarget::any(), 100 + d.handler, "main");
  });
  // Must be set before the first emit, since the callback reaches the registry through this
  // pointer. The lambda captured it by reference and so sees the value assigned here.
  self = &registry;
  (void)registry.listen("e", EventTarget::any(), 1, "main");
  (void)registry.listen("e", EventTarget::any(), 2, "main");
  ASSERT_TRUE(registry.emit("e", nullptr).ok());
  EXPECT_EQ(got, (std::vector<uint64_t>{1, 2}));
}

// The page that listens may still be loading when the event is sent.
TEST(HeldEvents, WaitForTheFirstSubscriptionThatFitsAndNoLonger) {
  using namespace std::chrono_literals;
  // The registry reads this variable through the clock function, so adding to it is all it takes
  // to let time pass.
  auto now = std::chrono::steady_clock::time_point{};
  std::vector<std::pair<uint64_t, Json>> got;  // handler, payload
  EventRegistry registry([&](const Delivery& d) { got.emplace_back(d.handler, d.payload); },
                         [&] { return now; });

  // Nobody listens yet, so the event is kept for five seconds. Holding counts as success, not as
  // an error.
  ASSERT_TRUE(registry.emit_to_or_hold("quick", "quick:toggle", 1, 5s).ok());
  ASSERT_TRUE(registry.emit_to_or_hold("quick", "quick:toggle", 2, 5s).ok());
  EXPECT_TRUE(got.empty());
  // Subscriptions that do not fit get nothing and release nothing.
  ASSERT_TRUE(registry.listen("quick:toggle", EventTarget::window("main"), 10, "main").ok());
  ASSERT_TRUE(registry.listen("other", EventTarget::any(), 11, "main").ok());
  EXPECT_TRUE(got.empty());
  // Four of the five seconds are used up, so both events are still there for the next
  // subscription.
  now += 4s;
  // The first that fits gets both, once, in order; the next one gets neither.
  ASSERT_TRUE(registry.listen("quick:toggle", EventTarget::any(), 12, "main").ok());
  ASSERT_TRUE(registry.listen("quick:toggle", EventTarget::window("quick"), 13, "main").ok());
  // The deliveries happen inside listen itself; there is no emit between the subscription and this
  // check.
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, Json>>{{12, 1}, {12, 2}}));
  got.clear();

  // Heard already: delivered at once to every subscription that fits, not held.
  ASSERT_TRUE(registry.emit_to_or_hold("quick", "quick:toggle", 3, 5s).ok());
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, Json>>{{12, 3}, {13, 3}}));
  got.clear();
  // Handler 14 fits the event just sent. Had that event been held as well as delivered, it would
  // arrive here.
  ASSERT_TRUE(registry.listen("quick:toggle", EventTarget::any(), 14, "quick").ok());
  EXPECT_TRUE(got.empty());

  // Past its hold an event is gone.
  registry.forget_webview("main");
  // Both web views must be forgotten: "main" holds handlers 10 to 13 and "quick" holds 14. While
  // one that fits remained, the next event would be delivered at once and not held.
  registry.forget_webview("quick");
  ASSERT_TRUE(registry.emit_to_or_hold("quick", "quick:toggle", 4, 5s).ok());
  // Exactly the length of the hold: an event held for five seconds is already gone at five
  // seconds, not only after them.
  now += 5s;
  ASSERT_TRUE(registry.listen("quick:toggle", EventTarget::any(), 15, "main").ok());
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(registry.emit_to_or_hold("quick", "bad name", 5, 5s).ok());
}

TEST_F(EventsTest, EventNamesAreChecked) {
  for (const char* good : {"quick:toggle", "oauth://url", "oauth://invalid-url", "a_b", "X9"}) {
    EXPECT_TRUE(check_event_name(good).ok()) << good;
  }
  // The fifth name ends in a UTF-8 "é", so a letter outside ASCII does not pass as a letter here.
  for (const char* bad : {"", "with space", "dot.ted", "semi;colon", "caf\xc3\xa9", "a\nb"}) {
    EXPECT_FALSE(check_event_name(bad).ok()) << bad;
    // The registry applies the same name check on its own when listening and emitting, so calling
    // it directly does not bypass the rule.
    EXPECT_FALSE(registry.listen(bad, EventTarget::any(), 1, "main").ok()) << bad;
    EXPECT_FALSE(registry.emit(bad, nullptr).ok()) << bad;
    EXPECT_FALSE(registry.emit_to("main", bad, nullptr).ok()) << bad;
  }
  EXPECT_TRUE(registry.subscriptions().empty());
}

// Reads targets from their JSON form and writes them back; the two directions must agree exactly,
// including the absence of a label for "Any".
TEST(EventTargets, ReadAndWritten) {
  const struct {
    Json json;
    EventTarget target;
  } good[] = {
      {Json{{"kind", "Any"}}, EventTarget::any()},
      {Json{{"kind", "Window"}, {"label", "quick"}}, EventTarget::window("quick")},
      {Json{{"kind", "Webview"}, {"label", "w"}}, {EventTarget::Kind::webview, "w"}},
      {Json{{"kind", "WebviewWindow"}, {"label", "w"}}, {EventTarget::Kind::webview_window, "w"}},
  };
  for (const auto& c : good) {
    auto target = EventTarget::from_json(c.json);
    ASSERT_TRUE(target.ok()) << c.json.dump();
    EXPECT_EQ(*target, c.target);
    EXPECT_EQ(target->to_json(), c.json);
  }
  // A bare string is short for a window target with that label.
  auto label = EventTarget::from_json("main");
  ASSERT_TRUE(label.ok());
  EXPECT_EQ(*label, EventTarget::window("main"));
  // Kinds are case-sensitive, so "any" is refused, and a "Window" needs a label that is a string.
  for (const Json& bad : {Json(3), Json::object(), Json{{"kind", "any"}}, Json{{"kind", "Window"}},
                          Json{{"kind", "Window"}, {"label", 1}}, Json::array()}) {
    EXPECT_FALSE(EventTarget::from_json(bad).ok()) << bad.dump();
  }
}

// The plug-in as the page reaches it: subscriptions belong to the web view the engine names.
class EventPluginTest : public EventsTest {
 protected:
  // Sends one command as if from the given web view and frame and returns the collected answer.
  // The Reply writes into the local Answer through a pointer, so the command has to reply before
  // handle_command returns; the count of exactly one call checks that. A true return means only
  // that the command is known, as errors come through the answer.
  Answer run(std::string_view command, Json args, std::string webview = "main",
             uint64_t frame = 5) {
    Caller caller{webview, webview, "https://app.example/", "https://app.example", true};
    caller.frame_id = frame;
    Invocation invocation{"plugin:event|" + std::string(command), std::move(args),
                          std::move(caller)};
    Answer answer;
    Reply reply = answer.reply();
    EXPECT_TRUE(plugin.handle_command(app, command, invocation, reply));
    EXPECT_EQ(answer.calls, 1);
    return answer;
  }

  FakeApp app;
  // Works on the fixture's registry, which as a base class member exists before the plug-in is
  // built.
  EventPlugin plugin{registry};
};

TEST_F(EventPluginTest, ListenEmitToAndUnlisten) {
  auto id = run("listen", Json{{"event", "quick:toggle"},
                               {"target", {{"kind", "Window"}, {"label", "quick"}}},
                               {"handler", 17}});
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(id.value(), 1);
  // Numbers from the page arrive as doubles.
  auto any = run("listen",
                 Json{{"event", "quick:toggle"}, {"target", {{"kind", "Any"}}}, {"handler", 18.0}},
                 "quick");
  ASSERT_TRUE(any.ok()) << any.error();
  // Subscriptions are looked up by id. The web view comes from the caller, as the arguments say
  // nothing about it.
  EXPECT_EQ(registry.subscriptions().at(2).webview, "quick");

  EXPECT_TRUE(run("emit_to", Json{{"target", {{"kind", "Window"}, {"label", "quick"}}},
                                  {"event", "quick:toggle"},
                                  {"payload", {{"a", 1}}}})
                  .ok());
  EXPECT_EQ(delivered, (std::vector<Delivered>{{"main", 5, 1, 17, "quick:toggle", {{"a", 1}}},
                                               {"quick", 5, 2, 18, "quick:toggle", {{"a", 1}}}}));
  delivered.clear();
  // Handler 17 is aimed at window "quick", so only handler 18 hears an event for "main". The
  // target is given as a bare label here.
  EXPECT_TRUE(run("emit_to", Json{{"target", "main"}, {"event", "quick:toggle"}}).ok());
  EXPECT_EQ(handlers(), std::vector<uint64_t>{18});

  // Another frame of the same web view (an embedded frame, say) cannot end it.
  EXPECT_TRUE(run("unlisten", Json{{"event", "quick:toggle"}, {"eventId", 1}}, "main", 6).ok());
  // The command above answered without an error although it ended nothing, so only the size of the
  // registry shows that the subscription survived.
  EXPECT_EQ(registry.subscriptions().size(), 2u);
  auto gone = run("unlisten", Json{{"event", "quick:toggle"}, {"eventId", 1}});
  ASSERT_TRUE(gone.ok());
  EXPECT_TRUE(gone.value().is_null());
  EXPECT_TRUE(run("emit", Json{{"event", "quick:toggle"}}).ok());
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].handler, 18u);
  // A payload that was left out is delivered as null.
  EXPECT_TRUE(delivered[0].payload.is_null());
  // Unlistening again, or another web view's subscription, is no error and changes nothing.
  EXPECT_TRUE(run("unlisten", Json{{"event", "quick:toggle"}, {"eventId", 1}}).ok());
  EXPECT_TRUE(run("unlisten", Json{{"event", "quick:toggle"}, {"eventId", 2}}).ok());
  EXPECT_EQ(registry.subscriptions().size(), 1u);
}

TEST_F(EventPluginTest, BadArgumentsAreAnsweredWithTheirError) {
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"listen", Json{{"target", {{"kind", "Any"}}}, {"handler", 1}},
       "plugin:event|listen: \"event\" is missing"},
      {"listen", Json{{"event", 5}, {"handler", 1}},
       "plugin:event|listen: \"event\" is not a string"},
      {"listen", Json{{"event", "e"}}, "plugin:event|listen: \"handler\" is missing"},
      {"listen", Json{{"event", "e"}, {"handler", -1}},
       "plugin:event|listen: \"handler\" is not a non-negative integer"},
      {"listen", Json{{"event", "e"}, {"handler", 1.5}},
       "plugin:event|listen: \"handler\" is not a non-negative integer"},
      {"listen", Json{{"event", "e"}, {"handler", "1"}},
       "plugin:event|listen: \"handler\" is not a non-negative integer"},
      {"listen", Json{{"event", "e"}, {"handler", 1}, {"target", {{"kind", "Moon"}}}},
       "plugin:event|listen: event target kind \"Moon\" is unknown"},
      {"listen", Json{{"event", "a b"}, {"handler", 1}},
       "plugin:event|listen: event name \"a b\" may hold only letters, digits and \"-\", \"/\", "
       "\":\", \"_\""},
      {"unlisten", Json{{"event", "e"}}, "plugin:event|unlisten: \"eventId\" is missing"},
      {"emit", Json{{"payload", 1}}, "plugin:event|emit: \"event\" is missing"},
      {"emit", Json{{"event", ""}}, "plugin:event|emit: event name is empty"},
      {"emit_to", Json{{"event", "e"}}, "plugin:event|emit_to: \"target\" is missing"},
      {"emit_to", Json{{"event", "e"}, {"target", 1}},
       "plugin:event|emit_to: event target is not an object or a label"},
  };
  // The answers carry the full command name in front of the reason. Only the first problem is
  // named: a listen without a target gets as far as the name check, while emit_to insists on its
  // target.
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.command, c.args).error(), c.error) << c.command << " " << c.args.dump();
  }
  // A refused command must leave no trace: no subscription and no delivery.
  EXPECT_TRUE(registry.subscriptions().empty());
  EXPECT_TRUE(delivered.empty());
}

TEST_F(EventPluginTest, UnknownCommandIsNotHandled) {
  Invocation invocation{"plugin:event|shout", Json::object(), {}};
  Answer answer;
  Reply reply = answer.reply();
  // False with the reply untouched tells the caller of handle_command that the answer is still
  // open.
  EXPECT_FALSE(plugin.handle_command(app, "shout", invocation, reply));
  EXPECT_EQ(answer.calls, 0);
}

}  // namespace
}  // namespace platform::bridge
