/*
 * Binds a shortcut by offering it to one back-end after another until one accepts. bind creates an
 * Attempt and try_next hands it to a route; the answer arrives in answered, which records the
 * shortcut as bound, moves on to the next route or ends a cancelled attempt. All of this lives in
 * a shared State that the callbacks hold only weakly, so an answer that comes after the chain is
 * gone does nothing. Nothing here is locked, so calls and answers must come on the same thread.
 */
#include "platform/core/hotkey/route_chain.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace platform::hotkey {

namespace {

std::string reach_text(Reach reach) {
  return reach == Reach::everywhere ? "whatever has the focus"
                                    : "while an X11 window has the focus";
}

}  // namespace

struct RouteChain::State : std::enable_shared_from_this<State> {
  struct Slot {
    Candidate candidate;
    // Null until a shortcut first needs the route, and for good if opening it failed.
    std::unique_ptr<HotkeyBackend> backend;
    std::optional<std::string> open_error;  // opening is tried once
  };
  // One shortcut on its way through the routes.
  struct Attempt {
    Shortcut shortcut;
    std::string description;
    Done done;
    // The slot to try next; while a route is answering, that route is next - 1.
    size_t next = 0;
    std::vector<std::string> reasons;
    // Set by unregister. The attempt stays in pending until its route answers, because only then
    // is it known whether there is a binding to undo.
    bool cancelled = false;
  };
  struct Bound {
    Shortcut shortcut;
    // An index stays valid because slots is filled in the constructor and never changes size after
    // that.
    size_t slot;
  };

  State(std::vector<Candidate> candidates, const Logger& log) : logger(log) {
    for (auto& candidate : candidates)
      slots.push_back(Slot{std::move(candidate), nullptr, std::nullopt});
  }

  // Opens the route on first use and remembers either outcome, so later shortcuts get the same
  // back-end or the same error without another try.
  HotkeyBackend* open(size_t index, std::string& error) {
    Slot& slot = slots[index];
    if (!slot.backend && !slot.open_error) {
      auto opened = slot.candidate.open();
      if (opened)
        slot.backend = std::move(opened.value());
      else
        slot.open_error = opened.error().message;
    }
    if (slot.open_error)
      error = *slot.open_error;
    return slot.backend.get();
  }

  void failed(const std::shared_ptr<Attempt>& attempt, size_t index, const std::string& reason) {
    logger.warn(kLogTarget, attempt->shortcut.to_string() + ": route " +
                                slots[index].candidate.route.name + " failed: " + reason);
    attempt->reasons.push_back(reason);
  }

  // The attempt leaves pending before done runs, so that done can already bind the same shortcut
  // again.
  void finish(const std::shared_ptr<Attempt>& attempt, Status status) {
    std::erase(pending, attempt);
    attempt->done(std::move(status));
  }

  // Loops only past routes that cannot be opened; once a back-end has been asked, answered carries
  // on. If the first of three does not open and the second refuses, next goes from 0 to 2, and the
  // refusal calls this again for the third.
  void try_next(const std::shared_ptr<Attempt>& attempt) {
    while (attempt->next < slots.size()) {
      // Advanced before bind is called, since the answer may come from inside that call and would
      // otherwise try the same route again.
      const size_t index = attempt->next++;
      std::string error;
      HotkeyBackend* backend = open(index, error);
      if (!backend) {
        failed(attempt, index, error);
        continue;
      }
      backend->bind(attempt->shortcut, attempt->description,
                    [weak = weak_from_this(), attempt, index](Status status) {
                      if (auto self = weak.lock())
                        self->answered(attempt, index, std::move(status));
                    });
      return;
    }
    std::string joined;
    for (const std::string& reason : attempt->reasons)
      joined += (joined.empty() ? "" : "; ") + reason;
    // Reached when no route is left. Without any candidates there are no reasons to join, hence
    // the fixed text.
    finish(attempt,
           make_error(joined.empty() ? "no way to bind system-wide shortcuts here" : joined));
  }

  void answered(const std::shared_ptr<Attempt>& attempt, size_t index, Status status) {
    const std::string text = attempt->shortcut.to_string();
    // Looked at before the status: a route that bound the shortcut after all has to release it,
    // and a refusal must not start the next route.
    if (attempt->cancelled) {
      if (status)
        (void)slots[index].backend->unregister(attempt->shortcut);
      return finish(attempt, make_error(text + " was unregistered before it was bound"));
    }
    if (!status) {
      failed(attempt, index, status.error().message);
      return try_next(attempt);
    }
    const Route& route = slots[index].candidate.route;
    logger.info(kLogTarget,
                text + ": route " + route.name + " bound it (" + reach_text(route.reach) + ")");
    // Recorded before finish takes the attempt out of pending, so is_registered stays true without
    // a gap, also while done runs.
    bound.push_back(Bound{attempt->shortcut, index});
    finish(attempt, ok_status());
  }

  std::vector<Bound>::iterator find_bound(const Shortcut& shortcut) {
    return std::find_if(bound.begin(), bound.end(),
                        [&](const Bound& b) { return b.shortcut == shortcut; });
  }

  std::vector<Slot> slots;
  const Logger& logger;
  std::vector<std::shared_ptr<Attempt>> pending;
  std::vector<Bound> bound;
};

RouteChain::RouteChain(std::vector<Candidate> candidates, const Logger& logger)
    : state_(std::make_shared<State>(std::move(candidates), logger)) {}

RouteChain::~RouteChain() {
  (void)unregister_all();
}

// A shortcut still waiting for an answer counts as registered too, so a second bind is refused at
// once through its own done.
void RouteChain::bind(const Shortcut& shortcut, const std::string& description, Done done) {
  if (is_registered(shortcut))
    return done(make_error(shortcut.to_string() + " is already registered"));
  auto attempt = std::make_shared<State::Attempt>();
  attempt->shortcut = shortcut;
  attempt->description = description;
  attempt->done = std::move(done);
  state_->pending.push_back(attempt);
  // The state may answer before this returns; it holds itself while it does.
  auto keep = state_;
  keep->try_next(attempt);
}

Status RouteChain::unregister(const Shortcut& shortcut) {
  State& self = *state_;
  for (const auto& attempt : self.pending) {
    if (attempt->shortcut == shortcut && !attempt->cancelled) {
      // The route still answering is told too; its answer then ends the attempt.
      attempt->cancelled = true;
      // Steps back to the route being asked: with next at 2, slot 1 has yet to answer.
      const size_t trying = attempt->next - 1;
      if (self.slots[trying].backend)
        (void)self.slots[trying].backend->unregister(shortcut);
      return ok_status();
    }
  }
  const auto found = self.find_bound(shortcut);
  if (found == self.bound.end())
    return make_error(shortcut.to_string() + " is not registered");
  // Copied first, because erasing invalidates the iterator.
  const size_t slot = found->slot;
  self.bound.erase(found);
  return self.slots[slot].backend->unregister(shortcut);
}

Status RouteChain::unregister_all() {
  State& self = *state_;
  for (const auto& attempt : self.pending) {
    if (!attempt->cancelled)
      (void)unregister(attempt->shortcut);
  }
  Status result = ok_status();
  // The list is emptied before the back-ends are called, so the loop runs over a copy of its own.
  // A failure does not stop it, and the first one is returned.
  for (const auto& b : std::exchange(self.bound, {})) {
    if (Status status = self.slots[b.slot].backend->unregister(b.shortcut); !status && result)
      result = status;
  }
  return result;
}

bool RouteChain::is_registered(const Shortcut& shortcut) const {
  const State& self = *state_;
  return std::any_of(self.bound.begin(), self.bound.end(),
                     [&](const State::Bound& b) { return b.shortcut == shortcut; }) ||
         std::any_of(self.pending.begin(), self.pending.end(), [&](const auto& attempt) {
           // A cancelled attempt no longer counts, so its shortcut can be bound anew before the
           // old answer is in.
           return attempt->shortcut == shortcut && !attempt->cancelled;
         });
}

// Looks only at finished bindings: a shortcut still being tried has no route yet, although
// is_registered is true for it.
std::optional<Route> RouteChain::route(const Shortcut& shortcut) const {
  const State& self = *state_;
  for (const State::Bound& b : self.bound) {
    if (b.shortcut == shortcut)
      return self.slots[b.slot].candidate.route;
  }
  return std::nullopt;
}

}  // namespace platform::hotkey
