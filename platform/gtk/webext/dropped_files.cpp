#include "platform/gtk/webext/dropped_files.h"

#include <jsc/jsc.h>

#include <cstring>
#include <string>

#include "platform/gtk/drop_messages.h"
#include "platform/gtk/webext/document_origin.h"
#include "platform/gtk/webext/installer.h"

namespace platform::gtk::webext {

namespace {

using namespace platform::gtk::drop_messages;

constexpr const char* kDataKey = "platform-dropped-files";

// The files of the drop the engine is about to perform in a page, until a drop event of the
// page takes them (whichever document it is in) or the next drop replaces them.
struct PageDrop {
  GVariant* files = nullptr;  // (sa(ssay)), as the application sent it
  PageDrop() = default;
  PageDrop(const PageDrop&) = delete;
  PageDrop& operator=(const PageDrop&) = delete;
  ~PageDrop() { clear(); }
  void clear() {
    if (files)
      g_variant_unref(files);
    files = nullptr;
  }
};

// What one document's take() knows, fixed when its window object was made.
struct DocumentDrops {
  WebKitWebPage* page = nullptr;  // weak: cleared when the page goes
  WebKitFrame* frame = nullptr;   // owned
  DocumentGlobal global = nullptr;
  std::string origin;  // as the engine gave the document

  DocumentDrops(WebKitWebPage* p, WebKitFrame* f, DocumentGlobal g, std::string o)
      : page(p), frame(WEBKIT_FRAME(g_object_ref(f))), global(g), origin(std::move(o)) {
    g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&page));
  }
  DocumentDrops(const DocumentDrops&) = delete;
  DocumentDrops& operator=(const DocumentDrops&) = delete;
  ~DocumentDrops() {
    if (page)
      g_object_remove_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&page));
    g_object_unref(frame);
  }
};

// Runs in the document's own world as its window is made, before any of its scripts, with the
// functions it uses taken then. Its listener comes first of all on the window, in the capture
// phase, so every handler of the page sees the drop's files; a drop event a script made is no
// drop of the user's and gets nothing. The engine's dataTransfer keeps its own data; it reads as
// one made here with that data and the files: `files`, `items` (a file item each) and `types`
// (with "Files").
constexpr const char* kDeliver = R"js((take) => {
  const DataTransferMade = DataTransfer, FileMade = File, define = Object.defineProperty;
  addEventListener('drop', (event) => {
    if (!event.isTrusted || !event.dataTransfer) return;
    const files = take();
    if (!files) return;
    const given = event.dataTransfer;
    const made = new DataTransferMade();
    for (const type of given.types)
      if (type !== 'Files') made.setData(type, given.getData(type));
    for (const [name, type, content] of files)
      made.items.add(new FileMade([content], name, {type}));
    for (const name of ['files', 'items', 'types'])
      define(given, name, {value: made[name], configurable: true, enumerable: true});
  }, true);
})js";

JSCValue* file_entry(JSCContext* context, GVariant* file) {
  const char* name = nullptr;
  const char* type = nullptr;
  GVariant* content = nullptr;
  g_variant_get(file, "(&s&s@ay)", &name, &type, &content);
  GBytes* bytes = g_variant_get_data_as_bytes(content);
  g_variant_unref(content);
  gsize size = 0;
  gconstpointer data = g_bytes_get_data(bytes, &size);
  // Copied into memory of the engine's own: a buffer over outside memory is refused in a web
  // process (it would take the engine's buffers out of their guarded region).
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  gsize length = 0;
  if (gpointer into = size ? jsc_value_typed_array_get_data(array, &length) : nullptr)
    memcpy(into, data, MIN(size, length));
  g_bytes_unref(bytes);
  JSCValue* entry = jsc_value_new_array(context, G_TYPE_NONE);
  JSCValue* name_value = jsc_value_new_string(context, name);
  JSCValue* type_value = jsc_value_new_string(context, type);
  jsc_value_object_set_property_at_index(entry, 0, name_value);
  jsc_value_object_set_property_at_index(entry, 1, type_value);
  jsc_value_object_set_property_at_index(entry, 2, array);
  g_object_unref(name_value);
  g_object_unref(type_value);
  g_object_unref(array);
  return entry;
}

// take(): the files of the drop being performed, for this document when it is still its frame's
// current one and of the origin the files are for; null otherwise. Either way the drop's files
// are gone from the page after it: one drop, one document.
JSCValue* take(gpointer data) {
  auto* document = static_cast<DocumentDrops*>(data);
  JSCContext* context = jsc_context_get_current();
  auto* drop = document->page
                   ? static_cast<PageDrop*>(g_object_get_data(G_OBJECT(document->page), kDataKey))
                   : nullptr;
  if (!drop || !drop->files)
    return jsc_value_new_null(context);
  GVariant* given = g_variant_ref(drop->files);
  drop->clear();
  const char* origin = nullptr;
  GVariant* files = nullptr;
  g_variant_get(given, "(&s@a(ssay))", &origin, &files);
  JSCValue* result = nullptr;
  if (*origin && document->origin == origin && g_variant_n_children(files) > 0 &&
      current_global(document->frame) == document->global) {
    result = jsc_value_new_array(context, G_TYPE_NONE);
    for (gsize i = 0; i < g_variant_n_children(files); ++i) {
      GVariant* file = g_variant_get_child_value(files, i);
      JSCValue* entry = file_entry(context, file);
      jsc_value_object_set_property_at_index(result, static_cast<guint>(i), entry);
      g_object_unref(entry);
      g_variant_unref(file);
    }
  }
  g_variant_unref(files);
  g_variant_unref(given);
  return result ? result : jsc_value_new_null(context);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer world) {
  if (!g_object_get_data(G_OBJECT(page), kDataKey))
    return;
  auto* document =
      new DocumentDrops(page, frame, current_global(frame),
                        document_origin(frame, static_cast<WebKitScriptWorld*>(world)));
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* take_fn = jsc_value_new_function(
      context, nullptr, G_CALLBACK(take), document,
      [](gpointer p) { delete static_cast<DocumentDrops*>(p); }, JSC_TYPE_VALUE, 0, G_TYPE_NONE);
  run_installer(context, kDeliver, "shell://dropped-files.js", take_fn);
  g_object_unref(take_fn);
  g_object_unref(context);
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kDroppedFiles) != 0)
    return FALSE;
  auto* drop = static_cast<PageDrop*>(data);
  drop->clear();
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(kDroppedFilesSignature)))
    drop->files = g_variant_ref(params);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  auto* drop = new PageDrop();
  g_object_set_data_full(G_OBJECT(page), kDataKey, drop,
                         [](gpointer p) { delete static_cast<PageDrop*>(p); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), drop);
}

}  // namespace

void deliver_dropped_files(WebKitWebExtension* extension) {
  WebKitScriptWorld* world = webkit_script_world_new_with_name("platform-dropped-files");
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), world);
}

}  // namespace platform::gtk::webext
