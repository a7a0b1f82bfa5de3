#include "platform/core/hotkey/route_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::hotkey {
namespace {

const Shortcut kQuick{Modifiers::control() | Modifiers::shift(), Code::kSpace};

// What one stand-in route does when asked.
enum class Does { cannot_open, refuses, binds, answers_later };

struct World {
  // One "target|level|message" entry per record. Any level other than warn is written as "info",
  // so an error record would show up as "info" too.
  std::vector<std::string> log;
  // Names in the order their open functions ran, including routes that then failed to open.
  std::vector<std::string> opened;
  std::map<std::string, std::vector<Shortcut>> bound;
  std::map<std::string, HotkeyBackend::Done> waiting;  // routes that answer later
  Logger logger{[this](const LogRecord& r) {
    log.push_back(std::string(r.target) + "|" + (r.level == LogLevel::warn ? "warn" : "info") +
                  "|" + std::string(r.message));
  }};
};

// A scripted back-end whose bindings live in the World and not in the object, so a test can still
// inspect them after the chain has destroyed its routes.
class StandIn final : public HotkeyBackend {
 public:
  StandIn(World& world, std::string name, Does does)
      : world_(world), name_(std::move(name)), does_(does) {}
  void bind(const Shortcut& shortcut, const std::string&, Done done) override {
    if (does_ == Does::refuses)
      return done(make_error(name_ + " says no"));
    if (does_ == Does::answers_later) {
      world_.waiting[name_] = [this, shortcut, done](Status status) {
        // The binding is recorded before done runs, so a chain that no longer wants the shortcut
        // can already unregister it from inside done.
        if (status)
          world_.bound[name_].push_back(shortcut);
        done(std::move(status));
      };
      return;
    }
    world_.bound[name_].push_back(shortcut);
    done(ok_status());
  }
  Status unregister(const Shortcut& shortcut) override {
    auto& list = world_.bound[name_];
    // std::erase returns how many entries it removed; zero means the shortcut was not held here,
    // which makes a needless unregister visible as an error.
    if (std::erase(list, shortcut) == 0)
      return make_error("not bound on " + name_);
    return ok_status();
  }
  Status unregister_all() override {
    world_.bound[name_].clear();
    return ok_status();
  }
  bool is_registered(const Shortcut& shortcut) const override {
    // find, unlike operator[], leaves no empty entry behind for a route that never bound anything.
    auto found = world_.bound.find(name_);
    return found != world_.bound.end() &&
           std::find(found->second.begin(), found->second.end(), shortcut) != found->second.end();
  }

 private:
  World& world_;
  std::string name_;
  Does does_;
};

// Turns a plan into candidates in the same order. No back-end is built here; that happens when the
// chain calls a candidate's open function.
std::vector<RouteChain::Candidate> routes(World& world,
                                          std::vector<std::pair<std::string, Does>> plan) {
  std::vector<RouteChain::Candidate> out;
  for (auto [name, does] : plan) {
    // Only the name "x11" gets the narrower reach, which is what the expected "while an X11 window
    // has the focus" log text depends on.
    Route route{name, name == "x11" ? Reach::x11_windows : Reach::everywhere};
    // name and does are captured by value because plan is gone once this function returns; the
    // World is captured by reference and outlives the chain.
    out.push_back({route, [&world, name, does]() -> Result<std::unique_ptr<HotkeyBackend>> {
                     // Noted before the outcome is decided, so a failed opening counts as an
                     // attempt.
                     world.opened.push_back(name);
                     if (does == Does::cannot_open)
                       return make_error(name + " is not here");
                     return std::unique_ptr<HotkeyBackend>(
                         std::make_unique<StandIn>(world, name, does));
                   }});
  }
  return out;
}

struct ChainCase {
  const char* what;
  std::vector<std::pair<std::string, Does>> plan;
  std::optional<std::string> route;  // the one that binds; nullopt: none does
  std::string error;                 // when none does
  std::vector<std::string> log;
};

class Chain : public testing::TestWithParam<ChainCase> {};

TEST_P(Chain, BindsThroughTheFirstRouteThatBindsAndLogsEveryStep) {
  const ChainCase& c = GetParam();
  World world;
  RouteChain chain(routes(world, c.plan), world.logger);
  std::optional<Status> answer;
  chain.bind(kQuick, "Quick", [&](Status status) { answer = std::move(status); });
  // No route in the table uses answers_later, so the answer must have arrived before bind
  // returned.
  ASSERT_TRUE(answer.has_value()) << c.what;
  EXPECT_EQ(world.log, c.log) << c.what;
  if (c.route) {
    ASSERT_TRUE(answer->ok()) << c.what << ": " << answer->error().message;
    ASSERT_TRUE(chain.route(kQuick).has_value());
    EXPECT_EQ(chain.route(kQuick)->name, *c.route);
    EXPECT_TRUE(chain.is_registered(kQuick));
    EXPECT_EQ(world.bound[*c.route], std::vector<Shortcut>{kQuick});
    // Only the routes up to the one that bound were opened.
    EXPECT_EQ(world.opened.back(), *c.route);
    ASSERT_TRUE(chain.unregister(kQuick).ok());
    EXPECT_TRUE(world.bound[*c.route].empty());
    EXPECT_FALSE(chain.is_registered(kQuick));
  } else {
    ASSERT_FALSE(answer->ok()) << c.what;
    EXPECT_EQ(answer->error().message, c.error);
    EXPECT_FALSE(chain.route(kQuick).has_value());
    EXPECT_FALSE(chain.is_registered(kQuick));
  }
}

// Shortcut text puts Control before Shift whatever order the modifiers were combined in, so kQuick
// reads "Control+Shift+Space".
const std::string kWarn = "hotkey|warn|Control+Shift+Space: route ";
const std::string kInfo = "hotkey|info|Control+Shift+Space: route ";

INSTANTIATE_TEST_SUITE_P(
    Routes, Chain,
    testing::Values(
        ChainCase{"the first binds",
                  {{"portal", Does::binds}, {"x11", Does::binds}},
                  "portal",
                  "",
                  {kInfo + "portal bound it (whatever has the focus)"}},
        ChainCase{"a refusal moves on",
                  {{"portal", Does::refuses}, {"kglobalaccel", Does::binds}, {"x11", Does::binds}},
                  "kglobalaccel",
                  "",
                  {kWarn + "portal failed: portal says no",
                   kInfo + "kglobalaccel bound it (whatever has the focus)"}},
        ChainCase{"a route that cannot open moves on",
                  {{"portal", Does::cannot_open},
                   {"kglobalaccel", Does::cannot_open},
                   {"x11", Does::binds}},
                  "x11",
                  "",
                  {kWarn + "portal failed: portal is not here",
                   kWarn + "kglobalaccel failed: kglobalaccel is not here",
                   kInfo + "x11 bound it (while an X11 window has the focus)"}},
        ChainCase{"none binds: every reason",
                  {{"portal", Does::refuses}, {"x11", Does::cannot_open}},
                  std::nullopt,
                  "portal says no; x11 is not here",
                  {kWarn + "portal failed: portal says no", kWarn + "x11 failed: x11 is not here"}},
        ChainCase{"one route alone: its own text",
                  {{"x11", Does::refuses}},
                  std::nullopt,
                  "x11 says no",
                  {kWarn + "x11 failed: x11 says no"}},
        ChainCase{
            "no route at all", {}, std::nullopt, "no way to bind system-wide shortcuts here", {}}),
    [](const testing::TestParamInfo<ChainCase>& param_info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "none
      // binds: every reason" becomes "none_binds__every_reason". Two descriptions that differ only
      // in punctuation would collide.
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The portal holds its answer back, then refuses: the chain must go on to x11 from inside that
// late callback and only then answer the caller.
TEST(ChainAnswer, ALateRefusalMovesOnAndALateBindingCounts) {
  World world;
  RouteChain chain(routes(world, {{"portal", Does::answers_later}, {"x11", Does::binds}}),
                   world.logger);
  std::optional<Status> answer;
  chain.bind(kQuick, "Quick", [&](Status status) { answer = std::move(status); });
  EXPECT_FALSE(answer.has_value());
  EXPECT_TRUE(chain.is_registered(kQuick));  // on its way: a second bind is refused
  std::optional<Status> second;
  chain.bind(kQuick, "Quick", [&](Status status) { second = std::move(status); });
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->ok());
  // A pending shortcut counts as registered but has no route yet, since none has bound it.
  EXPECT_FALSE(chain.route(kQuick).has_value());

  world.waiting.at("portal")(make_error("the portal bound nothing"));
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error().message;
  EXPECT_EQ(chain.route(kQuick), (Route{"x11", Reach::x11_windows}));
}

// Unregistering during the wait must win over a success that arrives later: the caller gets an
// error, the portal's binding is undone and x11 is left alone.
TEST(ChainAnswer, UnregisteredWhileTheRouteAnswersIsNotBoundAfterwards) {
  World world;
  RouteChain chain(routes(world, {{"portal", Does::answers_later}, {"x11", Does::binds}}),
                   world.logger);
  std::optional<Status> answer;
  chain.bind(kQuick, "Quick", [&](Status status) { answer = std::move(status); });
  ASSERT_TRUE(chain.unregister(kQuick).ok());
  EXPECT_FALSE(chain.is_registered(kQuick));
  world.waiting.at("portal")(ok_status());  // the portal bound it after all
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok());
  EXPECT_TRUE(world.bound["portal"].empty()) << "the late binding was not taken back";
  EXPECT_TRUE(world.bound["x11"].empty()) << "the next route was tried after all";
  EXPECT_FALSE(chain.route(kQuick).has_value());
}

// The inner scope destroys the chain while the World lives on, so the x11 list shows whether the
// destructor removed the binding.
TEST(ChainAnswer, TheChainTakesItsBindingsWithItWhenItGoes) {
  World world;
  {
    RouteChain chain(routes(world, {{"portal", Does::refuses}, {"x11", Does::binds}}),
                     world.logger);
    chain.bind(kQuick, "Quick", [](Status) {});
    ASSERT_EQ(world.bound["x11"], std::vector<Shortcut>{kQuick});
  }
  EXPECT_TRUE(world.bound["x11"].empty());
}

}  // namespace
}  // namespace platform::hotkey
