// Claims the place of the identifier on the command line and says what became of it on standard
// output: "first", "own", "handed_over" or "error: ...". A first instance then runs a message
// loop and reports "hand-over" or "action NAME" for each later start, "refused: ..." for each
// request it refused, until it is killed. --action=NAME asks a running instance for that action;
// --offer=NAME offers it to later starts.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/os/tests/instance_holder.h"
#include "platform/os/windows/single_instance/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: instance-holder IDENTIFIER [--action=NAME] [--offer=NAME]...\n");
    return 2;
  }
  platform::os::InstancePlace place;
  place.identifier = argv[1];
  for (int i = 2; i < argc; ++i) {
    platform::os::read_request_argument(argv[i], place);
  }
  auto claim = platform::os::claim_single_instance(place);
  if (std::optional<int> status = platform::os::report_ending(claim))
    return *status;
  platform::os::report_hand_overs(*claim);
  std::printf(claim->serves_later_starts() ? "first\n" : "own\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
