// The single instance's hand-over lines, as both systems' servers read what a later start (or
// any other local process) writes to them.

#include "platform/os/common/hand_over_lines.h"

#include <gtest/gtest.h>

namespace platform::os {
namespace {

// An empty action is not a refusal: "activate" is accepted with "", while a refused line gives
// nullopt.
struct RequestCase {
  const char* name;
  std::string line;
  std::optional<std::string> action;  // what the server acts on; nullopt: refused
};

TEST(HandOverLines, ReadsOnlyTheRequestsItOffers) {
  const std::vector<std::string> offered = {"new-report", "dictate"};
  const RequestCase cases[] = {
      {"activate", "activate\n", ""},
      {"offered_action", "action dictate\n", "dictate"},
      {"action_not_offered", "action delete-all\n", std::nullopt},
      {"action_without_newline", "action dictate", std::nullopt},
      {"action_with_trailing_text", "action dictate\nactivate\n", std::nullopt},
      {"activate_without_newline", "activate", std::nullopt},
      {"activate_with_carriage_return", "activate\r\n", std::nullopt},
      {"empty_action", "action \n", std::nullopt},
      {"unknown_verb", "quit\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_request(c.line, offered), c.action);
  }
  // The line is well formed, so the empty offer alone makes the server refuse it.
  EXPECT_EQ(read_request("action dictate\n", {}), std::nullopt) << "nothing offered";
}

TEST(HandOverLines, WhatAStartSendsIsWhatTheServerReads) {
  const std::vector<std::string> offered = {"new-report"};
  EXPECT_EQ(request_line(""), "activate\n");
  EXPECT_EQ(request_line("new-report"), "action new-report\n");
  // Both forms must survive the round trip: "" goes out as "activate\n" and comes back as an empty
  // action, not as nullopt.
  for (const std::string& action : {std::string(), std::string("new-report")})
    EXPECT_EQ(read_request(request_line(action), offered), action);
  // The newline counts towards the limit: 7 + 10 + 1 = 18 bytes here.
  EXPECT_LE(request_line("new-report").size(), kLongestRequest);
}

TEST(HandOverLines, ShowsARefusedRequestAsPrintableTextOfBoundedLength) {
  EXPECT_EQ(shown_request("action \x1b[2Jx\n"), "action ?[2Jx?");
  // The length is given because a plain literal would end at the zero byte.
  EXPECT_EQ(shown_request(std::string("a\0b", 3)), "a?b");
  // Replacement goes byte by byte, so one two-byte UTF-8 character shows as two marks.
  EXPECT_EQ(shown_request("\xc3\xa9"), "??");
  // Cutting shows only while kLongestRequest is below 200.
  EXPECT_EQ(shown_request(std::string(200, 'x')), std::string(kLongestRequest, 'x'));
}

}  // namespace
}  // namespace platform::os
