#pragma once
// What the web process knows of the addresses that the application refuses at the top level,
// and how it tells a top-level request from a frame's: by what the engine says the request is
// for (its Sec-Fetch-Dest), never by what the page claims.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace platform::gtk::webext {

// Whether a request to a refused address must not leave: the engine says it is for a top-level
// document ("document"), or says nothing of it on a network scheme. A frame's document, a
// subresource and a local scheme go on.
bool stops_at_top_level(std::string_view uri, const char* fetch_dest);

// The refused addresses heard of, without their fragment; the oldest is forgotten once there
// are `capacity` of them (the application tells again at the next navigation to it).
class RefusedAddresses {
 public:
  explicit RefusedAddresses(std::size_t capacity = 256) : capacity_(capacity) {}

  void add(std::string_view uri);
  bool contains(std::string_view uri) const;

 private:
  std::size_t capacity_;
  std::deque<std::string> order_;
  std::unordered_set<std::string> known_;
};

}  // namespace platform::gtk::webext
