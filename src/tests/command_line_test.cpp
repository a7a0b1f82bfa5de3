#include "src/lib/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessamo {
namespace {

struct LineCase {
  std::vector<const char*> arguments;
  std::optional<bool> quick;  // nullopt: refused
  std::string error = {};
};

class CommandLineParse : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineParse, ReadsTheOptionsAndNamesWhatItDoesNotKnow) {
  const LineCase& c = GetParam();
  auto line = parse_command_line(c.arguments);
  if (c.quick) {
    ASSERT_TRUE(line.ok()) << line.error().message;
    EXPECT_EQ(line->quick, *c.quick);
  } else {
    ASSERT_FALSE(line.ok());
    EXPECT_EQ(line.error().message, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineParse,
    testing::Values(LineCase{{}, false}, LineCase{{"--quick"}, true},
                    LineCase{{"--quick", "--quick"}, true},
                    LineCase{{"--Quick"}, std::nullopt,
                             "unknown argument \"--Quick\" (the shell takes --quick)"},
                    LineCase{{"--quick=1"}, std::nullopt,
                             "unknown argument \"--quick=1\" (the shell takes --quick)"},
                    LineCase{{"quick"}, std::nullopt,
                             "unknown argument \"quick\" (the shell takes --quick)"},
                    LineCase{{"--quick", ""}, std::nullopt,
                             "unknown argument \"\" (the shell takes --quick)"}));

}  // namespace
}  // namespace tessamo
