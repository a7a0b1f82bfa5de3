/*
 * Decides by a request's destination, or failing that by its scheme, whether it stops, and keeps a
 * bounded first-in, first-out set of refused addresses, compared without their fragments.
 */
#include "platform/gtk/webext/refused_addresses.h"

#include <string>

namespace platform::gtk::webext {

namespace {

std::string_view without_fragment(std::string_view uri) {
  return uri.substr(0, uri.find('#'));
}

bool network_scheme(std::string_view uri) {
  // The first colon ends the scheme, so "blob:https:..." counts as "blob" and is not a network
  // scheme.
  auto colon = uri.find(':');
  if (colon == std::string_view::npos)
    return false;
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return scheme == "http" || scheme == "https";
}

}  // namespace

bool stops_at_top_level(std::string_view uri, const char* fetch_dest) {
  if (fetch_dest == nullptr || *fetch_dest == '\0')
    return network_scheme(uri);
  return std::string_view(fetch_dest) == "document";
}

void RefusedAddresses::add(std::string_view uri) {
  std::string key(without_fragment(uri));
  // A known key keeps its old place in order_, so both containers hold the same keys, each once.
  if (!known_.insert(key).second)
    return;
  order_.push_back(std::move(key));
  while (order_.size() > capacity_) {
    known_.erase(order_.front());
    order_.pop_front();
  }
}

bool RefusedAddresses::contains(std::string_view uri) const {
  return known_.count(std::string(without_fragment(uri))) != 0;
}

}  // namespace platform::gtk::webext
