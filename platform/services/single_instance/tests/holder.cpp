// Claims the place named on the command line and says what became of it on standard output:
// "first", "own", "handed_over" or "error: ...". A first instance then serves later starts
// (with --serve, reporting "hand-over" or "action NAME" for each, and "refused: ..." for each
// request it refused) or holds the place without answering. --action=NAME asks a running
// instance for that action; --offer=NAME offers it to later starts.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/services/single_instance/single_instance.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: instance-holder IDENTIFIER DISPLAY BUS|- SOCKET_BASE|- [--serve]\n");
    return 2;
  }
  platform::services::InstancePlace place;
  place.identifier = argv[1];
  place.display = argv[2];
  place.bus_address = std::strcmp(argv[3], "-") == 0 ? "" : argv[3];
  place.socket_base = std::strcmp(argv[4], "-") == 0 ? "" : argv[4];
  bool serve = false;
  for (int i = 5; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--serve")
      serve = true;
    else if (arg.starts_with("--action="))
      place.action = arg.substr(9);
    else if (arg.starts_with("--offer="))
      place.actions.push_back(arg.substr(8));
  }
  auto claim = platform::services::claim_single_instance(place);
  if (!claim) {
    std::printf("error: %s\n", claim.error().message.c_str());
    return 1;
  }
  if (claim->handed_over()) {
    std::printf("handed_over\n");
    return 0;
  }
  std::printf(claim->serves_later_starts() ? "first\n" : "own\n");
  std::fflush(stdout);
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
  if (serve) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
  }
  for (;;)
    pause();
}
