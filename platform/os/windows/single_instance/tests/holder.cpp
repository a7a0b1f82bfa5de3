// Claims the place of the identifier on the command line and says what became of it on standard
// output: "first", "own", "handed_over" or "error: ...". A first instance then runs a message
// loop and reports "hand-over" or "action NAME" for each later start, "refused: ..." for each
// request it refused, until it is killed. --action=NAME asks a running instance for that action;
// --offer=NAME offers it to later starts.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/os/windows/single_instance/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: instance-holder IDENTIFIER [--action=NAME] [--offer=NAME]...\n");
    return 2;
  }
  platform::os::InstancePlace place;
  place.identifier = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--action="))
      place.action = arg.substr(9);
    else if (arg.starts_with("--offer="))
      place.actions.push_back(arg.substr(8));
  }
  auto claim = platform::os::claim_single_instance(place);
  if (!claim) {
    std::printf("error: %s\n", claim.error().message.c_str());
    return 1;
  }
  if (claim->handed_over()) {
    std::printf("handed_over\n");
    return 0;
  }
  claim->on_hand_over([](const std::string& action) {
    if (action.empty())
      std::printf("hand-over\n");
    else
      std::printf("action %s\n", action.c_str());
    std::fflush(stdout);
  });
  claim->on_diagnostic([](const std::string& text) {
    std::printf("refused: %s\n", text.c_str());
    std::fflush(stdout);
  });
  std::printf(claim->serves_later_starts() ? "first\n" : "own\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
