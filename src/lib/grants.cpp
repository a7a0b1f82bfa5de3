#include "src/lib/grants.h"

namespace tessamo {

platform::Result<std::shared_ptr<const platform::access::CommandAccessTable>> build_grants(
    const std::vector<std::string>&) {
  return std::shared_ptr<const platform::access::CommandAccessTable>{};
}

}  // namespace tessamo
