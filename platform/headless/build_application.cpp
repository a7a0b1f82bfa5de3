#include "platform/headless/headless_backend.h"

// The shell on the headless back-end, for a build with TESSAMO_BACKEND=headless.
namespace platform {
Result<std::unique_ptr<Application>> build_application(Builder builder, Context context) {
  auto shell = make_shell(std::move(builder), std::move(context),
                          std::make_unique<headless::HeadlessBackend>());
  if (!shell)
    return shell.error();
  return std::unique_ptr<Application>(std::move(*shell));
}
}  // namespace platform
