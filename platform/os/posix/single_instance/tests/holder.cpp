// Claims the place named on the command line and says what became of it on standard output:
// "first", "own", "handed_over" or "error: ...". A first instance then serves later starts
// (with --serve, reporting "hand-over" or "action NAME" for each, and "refused: ..." for each
// request it refused) or holds the place without answering. --action=NAME asks a running
// instance for that action; --offer=NAME offers it to later starts.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/os/posix/single_instance/single_instance.h"
#include "platform/os/tests/instance_holder.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: instance-holder IDENTIFIER DISPLAY BUS|- SOCKET_BASE|- [--serve]\n");
    return 2;
  }
  platform::os::InstancePlace place;
  place.identifier = argv[1];
  place.display = argv[2];
  place.bus_address = std::strcmp(argv[3], "-") == 0 ? "" : argv[3];
  place.socket_base = std::strcmp(argv[4], "-") == 0 ? "" : argv[4];
  bool serve = false;
  for (int i = 5; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--serve")
      serve = true;
    else
      platform::os::read_request_argument(arg, place);
  }
  auto claim = platform::os::claim_single_instance(place);
  if (std::optional<int> status = platform::os::report_ending(claim))
    return *status;
  std::printf(claim->serves_later_starts() ? "first\n" : "own\n");
  std::fflush(stdout);
  platform::os::report_hand_overs(*claim);
  if (serve) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
  }
  for (;;)
    pause();
}
