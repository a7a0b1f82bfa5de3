// The web process half of the command bridge. In every frame's main world it defines
// window.__shell__, one per document: each document's primitive speaks for that document only,
// with the address and origin that the engine gave the document when its window object was
// made (read here, not taken from the page). A call through the primitive of a document that is
// no longer its frame's current one (a function kept across a navigation) is refused here, and
// so is every call of a document that no grant can admit (its origin is not the site's, when the
// grants name no remote content), from its command's name alone: its arguments are neither
// turned into text nor copied nor sent. A message above the size bound is refused here too. The
// application decides every call that it is sent, as if none of this had happened: what is
// refused here is only what the application would refuse.
// Events come back to the listeners of the frame's current document.

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/core/access/remote_refusal.h"
#include "platform/core/bridge/early_answers.h"
#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/webext/document_origin.h"
#include "platform/gtk/webext/notification_requests.h"
#include "platform/gtk/webext/page_origin.h"
#include "platform/gtk/webext/print_requests.h"
#include "platform/gtk/webext/top_level_guard.h"
#include "platform_webext_js.h"

namespace {

using namespace platform::gtk::bridge_messages;

constexpr const char* kNotCurrent =
    "not allowed: the calling document is no longer the one shown in its frame";
// The codes of the errors made here (the names are literals, so their data ends in a nul).
constexpr const char* kNotAllowed =
    platform::error_code_name(platform::ErrorCode::not_allowed).data();
constexpr const char* kFailed = platform::error_code_name(platform::ErrorCode::failed).data();
constexpr const char* kBadArgument =
    platform::error_code_name(platform::ErrorCode::bad_argument).data();

using platform::gtk::webext::current_global;
using platform::gtk::webext::DocumentGlobal;

// What the application said at start: set once, before any page, then only read.
struct Extension {
  WebKitScriptWorld* isolated = nullptr;  // where a document's real origin is read
  std::optional<platform::access::RemoteRefusal> remote;
};

// The dispatch function of the document that made it, and that document.
struct Dispatcher {
  JSCValue* dispatch = nullptr;
  WebKitFrame* frame = nullptr;
  DocumentGlobal global = nullptr;

  Dispatcher(JSCValue* fn, WebKitFrame* f, DocumentGlobal g)
      : dispatch(fn), frame(WEBKIT_FRAME(g_object_ref(f))), global(g) {}
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  ~Dispatcher() {
    g_object_unref(dispatch);
    g_object_unref(frame);
  }
};

// One per web page; lives as long as the page.
struct PageBridge {
  WebKitWebPage* page = nullptr;
  const Extension* extension = nullptr;
  // The dispatch function of each frame's latest document, by frame id.
  std::map<uint64_t, std::unique_ptr<Dispatcher>> dispatchers;
};

// reject is the primitive's fail(code, text), which rejects with an error carrying both.
struct Call {
  JSCValue* resolve;
  JSCValue* reject;
  ~Call() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
};

// What one document's post function knows, fixed when the document's window object was made.
struct DocumentCaller {
  PageBridge* bridge;
  WebKitFrame* frame;
  DocumentGlobal global;
  std::string uri;
  std::string origin;
  // Set when no grant can admit this document: how its calls are answered.
  const platform::access::RemoteRefusal* refused = nullptr;
};

// The answer to a call of a document that no grant admits, from what the primitive passed as
// its command (undefined when the message would have none), in the order the application
// checks: the command's name first, then the access decision.
platform::Error early_refusal(const DocumentCaller& caller, JSCValue* command) {
  using namespace platform::bridge;
  using platform::ErrorCode;
  using platform::make_error;
  if (!command || jsc_value_is_undefined(command))
    return make_error(kNoCommandText, ErrorCode::bad_argument);
  if (!jsc_value_is_string(command))
    return make_error(kCommandNotTextText, ErrorCode::bad_argument);
  char* text = jsc_value_to_string(command);
  std::string name = text ? text : "";
  g_free(text);
  if (name.empty())
    return make_error(kEmptyCommandText, ErrorCode::bad_argument);
  return caller.refused->answer(name, caller.uri);
}

void fail(JSCValue* fail_fn, const char* code, const char* text) {
  JSCValue* r =
      jsc_value_function_call(fail_fn, G_TYPE_STRING, code, G_TYPE_STRING, text, G_TYPE_NONE);
  if (r)
    g_object_unref(r);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  JSCContext* context = jsc_value_get_context(call->resolve);
  if (!reply) {
    fail(call->reject, kFailed, error ? error->message : "no answer");
    g_clear_error(&error);
    return;
  }
  gboolean ok = FALSE;
  const char* body = "";  // borrowed from the reply, which outlives its use here
  const char* code = "";
  g_variant_get(webkit_user_message_get_parameters(reply), kBorrowedReplySignature, &ok, &body,
                &code);
  if (!ok) {
    fail(call->reject, *code ? code : kFailed, body);
    g_object_unref(reply);
    return;
  }
  JSCValue* value = jsc_value_new_from_json(context, body);
  if (!value)
    value = jsc_value_new_null(context);
  JSCValue* r = jsc_value_function_call(call->resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (r)
    g_object_unref(r);
  g_object_unref(value);
  g_object_unref(reply);
}

// post(message, resolve, fail, in_frame, command[, too_large]), called by the primitive of one
// document: `message` is the call's JSON text, or undefined when the primitive did not make it
// (a refused document's call, or one whose text has `too_large` bytes).
void post(GPtrArray* args, gpointer data) {
  auto* caller = static_cast<DocumentCaller*>(data);
  if (args->len < 3)
    return;
  const auto arg = [args](guint i) {
    return i < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, i)) : nullptr;
  };
  JSCValue* message = arg(0);
  JSCValue* resolve = arg(1);
  JSCValue* reject = arg(2);
  JSCValue* in_frame = arg(3);
  WebKitFrame* frame = caller->frame;
  if (!in_frame || !jsc_value_to_boolean(in_frame) || current_global(frame) != caller->global) {
    fail(reject, kNotAllowed, kNotCurrent);
    return;
  }
  // Decided from this document's origin as the engine gave it, whatever the page passed.
  if (caller->refused) {
    const platform::Error refusal = early_refusal(*caller, arg(4));
    fail(reject, platform::error_code_name(refusal.code).data(), refusal.message.c_str());
    return;
  }
  if (JSCValue* too_large = arg(5); too_large && jsc_value_is_number(too_large)) {
    const double bytes = jsc_value_to_double(too_large);
    // A byte count, so at most what a double holds exactly (and never NaN).
    if (bytes > static_cast<double>(platform::bridge::kMaxMessageBytes) &&
        bytes <= 9007199254740992.0) {
      fail(reject, kBadArgument,
           platform::bridge::too_large_text(static_cast<size_t>(bytes)).c_str());
      return;
    }
  }
  if (!message || !jsc_value_is_string(message)) {
    fail(reject, kBadArgument, "invalid arguments: not serialisable");
    return;
  }
  // The text as UTF-8, without a terminating NUL, handed to the message as it is.
  GBytes* text = jsc_value_to_string_as_bytes(message);
  if (g_bytes_get_size(text) > platform::bridge::kMaxMessageBytes) {
    fail(reject, kBadArgument, platform::bridge::too_large_text(g_bytes_get_size(text)).c_str());
    g_bytes_unref(text);
    return;
  }
  GVariant* body = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, text, TRUE);
  g_bytes_unref(text);
  GVariant* params = g_variant_new("(@aysstb)", body, caller->uri.c_str(), caller->origin.c_str(),
                                   static_cast<guint64>(webkit_frame_get_id(frame)),
                                   webkit_frame_is_main_frame(frame));
  auto* call = new Call{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  webkit_web_page_send_message_to_view(
      caller->bridge->page, webkit_user_message_new(kInvoke, params), nullptr, on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  auto* bridge = static_cast<PageBridge*>(g_object_get_data(G_OBJECT(page), "platform-bridge"));
  if (!bridge)
    return;
  JSCContext* context = webkit_frame_get_js_context(frame);
  // The document whose window object this is: what the engine says now is what it says for the
  // document's whole life (its origin never changes; its address only within that origin).
  const char* uri = webkit_frame_get_uri(frame);
  const DocumentGlobal global = current_global(frame);
  const Extension& extension = *bridge->extension;
  auto* caller =
      new DocumentCaller{bridge, WEBKIT_FRAME(g_object_ref(frame)), global, uri ? uri : "",
                         platform::gtk::webext::document_origin(frame, extension.isolated)};
  // A document's origin never changes, so neither does this: an opaque origin ("null") is never
  // the site's either.
  if (extension.remote && caller->origin != extension.remote->site_origin)
    caller->refused = &*extension.remote;
  JSCValue* post_fn = jsc_value_new_function_variadic(
      context, nullptr, G_CALLBACK(post), caller,
      [](gpointer p) {
        auto* c = static_cast<DocumentCaller*>(p);
        g_object_unref(c->frame);
        delete c;
      },
      G_TYPE_NONE);
  JSCValue* factory = jsc_context_evaluate_with_source_uri(
      context, platform::gtk::webext::primitive_js().data(),
      static_cast<gssize>(platform::gtk::webext::primitive_js().size()), "shell://primitive.js", 1);
  JSCValue* dispatch =
      factory && jsc_value_is_function(factory)
          ? jsc_value_function_call(
                factory, JSC_TYPE_VALUE, post_fn, G_TYPE_BOOLEAN, caller->refused != nullptr,
                G_TYPE_DOUBLE, static_cast<double>(platform::bridge::kMaxMessageBytes), G_TYPE_NONE)
          : nullptr;
  uint64_t id = webkit_frame_get_id(frame);
  if (auto old = bridge->dispatchers.find(id); old != bridge->dispatchers.end()) {
    bridge->dispatchers.erase(old);
    // The frame's previous document is gone, and its subscriptions with it.
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(kFrameCleared, g_variant_new("(t)", static_cast<guint64>(id))),
        nullptr, nullptr, nullptr);
  }
  if (dispatch && jsc_value_is_function(dispatch)) {
    bridge->dispatchers[id] = std::make_unique<Dispatcher>(dispatch, frame, global);
  } else if (dispatch) {
    g_object_unref(dispatch);
  }
  if (factory)
    g_object_unref(factory);
  g_object_unref(post_fn);
  g_object_unref(context);
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  auto* bridge = static_cast<PageBridge*>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), kEvent) != 0)
    return FALSE;
  guint64 frame_id = 0;
  guint64 handler = 0;
  guint64 event_id = 0;
  const char* event = "";  // borrowed from the message
  const char* payload = "null";
  g_variant_get(webkit_user_message_get_parameters(message), kBorrowedEventSignature, &frame_id,
                &handler, &event, &event_id, &payload);
  auto found = bridge->dispatchers.find(frame_id);
  if (found == bridge->dispatchers.end())
    return TRUE;
  // Only to the document that subscribed, when it is still the one shown: after a document came
  // back from the back/forward cache, the frame's latest dispatch belongs to another document.
  const Dispatcher& to = *found->second;
  if (current_global(to.frame) != to.global)
    return TRUE;
  JSCValue* r = jsc_value_function_call(
      to.dispatch, G_TYPE_DOUBLE, static_cast<double>(handler), G_TYPE_STRING, event, G_TYPE_DOUBLE,
      static_cast<double>(event_id), G_TYPE_STRING, payload, G_TYPE_NONE);
  if (r)
    g_object_unref(r);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  auto* bridge = new PageBridge{page, static_cast<const Extension*>(data), {}};
  g_object_set_data_full(G_OBJECT(page), "platform-bridge", bridge,
                         [](gpointer p) { delete static_cast<PageBridge*>(p); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), bridge);
}

// What the application handed over (see bridge_messages.h); anything else is no early refusal.
std::optional<platform::access::RemoteRefusal> read_remote_refusal(const GVariant* given) {
  auto* data = const_cast<GVariant*>(given);  // only read
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(kExtensionDataSignature)))
    return std::nullopt;
  const char* origin = nullptr;
  GVariant* known = nullptr;
  if (!g_variant_lookup(data, kSiteOriginKey, "&s", &origin) ||
      !g_variant_lookup(data, kKnownCommandsKey, "@as", &known))
    return std::nullopt;
  platform::access::RemoteRefusal remote{origin, {}};
  GVariantIter iter;
  g_variant_iter_init(&iter, known);
  const char* command = nullptr;
  while (g_variant_iter_next(&iter, "&s", &command))
    remote.known_commands.emplace(command);
  g_variant_unref(known);
  return remote;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  // Lives as long as the web process.
  auto* state = new Extension{webkit_script_world_new_with_name("platform-bridge-origin"),
                              read_remote_refusal(data)};
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), state);
  platform::gtk::webext::guard_top_level_requests(extension);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
  platform::gtk::webext::answer_page_origin(extension);
  platform::gtk::webext::answer_granted_notification_requests(extension);
  platform::gtk::webext::send_print_requests(extension);
}
