#include "platform/gtk/webext/page_origin.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/permission_messages.h"
#include "platform/gtk/webext/document_origin.h"

namespace platform::gtk::webext {

namespace {

using namespace platform::gtk::permission_messages;

// Whether the engine's permissions policy lets a document of another origin ask for capture.
enum class Capture { probing, refused, may_ask };

// A document of another origin than its top-level document's, seen in one of its frames.
struct OtherDocument {
  uint64_t probe = 0;  // the probe that speaks for it
  Capture capture = Capture::probing;
};

// A top-level document, by the engine's identity of it (its window's global object, which a
// new document replaces; only compared), and the documents of other origins that have had a
// window in its frames since it began. They are never forgotten while it lives: one that has
// gone may have asked just before.
struct TopDocument {
  DocumentGlobal global = nullptr;
  std::string origin;
  bool unknown = false;  // its frames were seen before it: nothing can speak for it
  std::vector<OtherDocument> others;

  bool probing() const {
    return std::any_of(others.begin(), others.end(),
                       [](const OtherDocument& d) { return d.capture == Capture::probing; });
  }
  bool others_capture() const {
    return unknown || std::any_of(others.begin(), others.end(), [](const OtherDocument& d) {
             return d.capture != Capture::refused;
           });
  }
};

// Top-level documents are remembered for the back/forward cache, which can bring one back
// without a new window; one that has been forgotten answers "null".
constexpr std::size_t kRemembered = 16;

struct PageOrigins {
  WebKitWebPage* page = nullptr;
  WebKitScriptWorld* world = nullptr;
  WebKitFrame* main_frame = nullptr;  // once its first document has a window; owned
  std::deque<TopDocument> tops;       // oldest first
  uint64_t next_probe = 1;

  PageOrigins(const PageOrigins&) = delete;
  PageOrigins& operator=(const PageOrigins&) = delete;
  PageOrigins(WebKitWebPage* p, WebKitScriptWorld* w) : page(p), world(w) {}
  ~PageOrigins() {
    if (main_frame)
      g_object_unref(main_frame);
  }

  TopDocument* find(DocumentGlobal global) {
    auto it = std::find_if(tops.begin(), tops.end(),
                           [&](const TopDocument& top) { return top.global == global; });
    return it == tops.end() ? nullptr : &*it;
  }
  TopDocument* current() { return main_frame ? find(current_global(main_frame)) : nullptr; }
  void remember(TopDocument top) {
    std::erase_if(tops, [&](const TopDocument& known) { return known.global == top.global; });
    tops.push_back(std::move(top));
    if (tops.size() > kRemembered)
      tops.pop_front();
  }
};

constexpr const char* kDataKey = "platform-page-origins";

// What the page says now, of its current top-level document.
WebKitUserMessage* documents_message(PageOrigins& origins) {
  const TopDocument* top = origins.current();
  GVariant* state = top ? g_variant_new(kDocumentsSignature, top->origin.c_str(),
                                        top->unknown || !top->others.empty(), top->others_capture(),
                                        top->probing())
                        : g_variant_new(kDocumentsSignature, "null", TRUE, TRUE, FALSE);
  return webkit_user_message_new(kDocuments, state);
}

void tell(PageOrigins& origins) {
  webkit_web_page_send_message_to_view(origins.page, documents_message(origins), nullptr, nullptr,
                                       nullptr);
}

// The probe of one document: the page it belongs to (weakly), the top-level document and
// the probe's number there.
struct Probe {
  GWeakRef page;
  DocumentGlobal top = nullptr;
  uint64_t id = 0;
  bool settled = false;
};

void settle(Probe& probe, Capture capture) {
  if (std::exchange(probe.settled, true))
    return;
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&probe.page));
  if (!page)
    return;
  auto* origins = static_cast<PageOrigins*>(g_object_get_data(G_OBJECT(page), kDataKey));
  if (TopDocument* top = origins ? origins->find(probe.top) : nullptr) {
    for (OtherDocument& other : top->others)
      if (other.probe == probe.id)
        other.capture = capture;
    if (top == origins->current())
      tell(*origins);
  }
  g_object_unref(page);
}

// Asked in our own script world, where no page script reaches: the permissions API answers
// "denied" for a feature that the document's permissions policy disables (every cross-origin
// step down to it must delegate the feature), before any request could reach the application.
// The application's own answer for a document that may ask never reads "denied" here: while
// it cannot tell who asks it answers "prompt".
constexpr const char* kProbe = R"JS(
Promise.all(['microphone', 'camera'].map((name) =>
    navigator.permissions.query({name}).then((status) => status.state, () => 'unknown')))
  .then((states) => states.every((state) => state === 'denied'), () => false)
)JS";

void start_probe(PageOrigins& origins, TopDocument& top, WebKitFrame* frame) {
  const uint64_t id = origins.next_probe++;
  top.others.push_back({id, Capture::probing});
  auto* probe = new Probe{};
  g_weak_ref_init(&probe->page, origins.page);
  probe->top = top.global;
  probe->id = id;
  // After the answer, or never answered (its document went away first: then it may have
  // asked). Called when the collector frees the function, so the rest waits for the loop.
  auto destroy = [](gpointer data) {
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* done = static_cast<Probe*>(p);
          settle(*done, Capture::may_ask);
          g_weak_ref_clear(&done->page);
          delete done;
          return G_SOURCE_REMOVE;
        },
        data);
  };
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, origins.world);
  JSCValue* promise = context ? jsc_context_evaluate(context, kProbe, -1) : nullptr;
  if (!promise || !jsc_value_is_object(promise)) {
    if (promise)
      g_object_unref(promise);
    if (context)
      g_object_unref(context);
    destroy(probe);
    return;
  }
  JSCValue* on_answer = jsc_value_new_function(
      context, nullptr, G_CALLBACK(+[](gboolean refused, gpointer data) {
        settle(*static_cast<Probe*>(data), refused ? Capture::refused : Capture::may_ask);
      }),
      probe, destroy, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
  JSCValue* chained =
      jsc_value_object_invoke_method(promise, "then", JSC_TYPE_VALUE, on_answer, G_TYPE_NONE);
  if (chained)
    g_object_unref(chained);
  g_object_unref(on_answer);
  g_object_unref(promise);
  g_object_unref(context);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  auto* origins = static_cast<PageOrigins*>(g_object_get_data(G_OBJECT(page), kDataKey));
  if (!origins)
    return;
  std::string origin = document_origin(frame, origins->world);
  if (webkit_frame_is_main_frame(frame) && origins->main_frame != frame) {
    if (origins->main_frame)
      g_object_unref(origins->main_frame);
    origins->main_frame = WEBKIT_FRAME(g_object_ref(frame));
  }
  DocumentGlobal top = origins->main_frame ? current_global(origins->main_frame) : nullptr;
  if (webkit_frame_is_main_frame(frame)) {
    origins->remember({top, std::move(origin), false, {}});
    tell(*origins);
    return;
  }
  TopDocument* known = origins->find(top);
  if (!known) {
    origins->remember({top, "null", true, {}});
  } else if (origin != known->origin || origin == "null") {
    // An opaque origin ("null") is another origin too.
    start_probe(*origins, *known, frame);
  } else {
    return;
  }
  tell(*origins);
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kAskDocuments) != 0)
    return FALSE;
  webkit_user_message_send_reply(message, documents_message(*static_cast<PageOrigins*>(data)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer world) {
  auto* origins = new PageOrigins(page, static_cast<WebKitScriptWorld*>(world));
  g_object_set_data_full(G_OBJECT(page), kDataKey, origins,
                         [](gpointer p) { delete static_cast<PageOrigins*>(p); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), origins);
}

}  // namespace

void answer_page_origin(WebKitWebExtension* extension) {
  WebKitScriptWorld* world = webkit_script_world_new_with_name("platform-page-origin");
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), world);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace platform::gtk::webext
