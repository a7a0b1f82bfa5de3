#include "src/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessamo {
namespace {

struct LineCase {
  std::vector<std::string> arguments;
  CommandLine::Action action;
  bool quick;
  std::string error = {};
};

class CommandLineParse : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineParse, ReadsTheOptionsAndNamesWhatItDoesNotKnow) {
  const LineCase& c = GetParam();
  const CommandLine line = parse_command_line(c.arguments);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.quick, c.quick);
  EXPECT_EQ(line.error, c.error);
}

using Action = CommandLine::Action;
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineParse,
    testing::Values(LineCase{{}, Action::run, false}, LineCase{{"--quick"}, Action::run, true},
                    LineCase{{"--quick", "--quick"}, Action::run, true},
                    LineCase{{"--quick", "--help"}, Action::help, true},
                    LineCase{{"--Quick"}, Action::usage_error, false, "unknown option: --Quick"},
                    LineCase{
                        {"--quick=1"}, Action::usage_error, false, "unknown option: --quick=1"},
                    LineCase{{"quick"}, Action::usage_error, false, "unexpected argument: quick"}));

TEST(CommandLineHelp, ListsQuick) {
  EXPECT_NE(help_text().find("  --quick       show the quick dictation bar"), std::string::npos)
      << help_text();
}

}  // namespace
}  // namespace tessamo
