/*
 * Checks the models behind images, accelerators, menus and resources, first through free functions
 * and then through UiModel. Failures are judged by the text of the error as well as by the fact of
 * it where the wording tells a page what was wrong. Each test that needs a UiModel makes its own,
 * so ids and tables are not shared between tests.
 */
#include "platform/core/ui/model/ui_model.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// An invocation of `command` from the page of web view `webview`.
Invocation call_from(std::string webview, std::string command, Json args) {
  Invocation inv;
  inv.command = std::move(command);
  inv.args = std::move(args);
  // Copied here and moved on the next line; in the other order this would copy from a moved-from
  // string.
  inv.caller.webview_label = webview;
  inv.caller.window_label = std::move(webview);
  return inv;
}

TEST(Base64, RoundTripsAndRejectsMalformedText) {
  // The last group holds one, two or three bytes in turn. "AAECAwQ" comes back as "AAECAwQ=",
  // which is why only as much as was put in is compared.
  for (std::string_view text : {"", "AA==", "AAE=", "AAEC", "/+8=", "AAECAwQ"}) {
    auto bytes = decode_base64(text);
    ASSERT_TRUE(bytes.ok()) << text;
    std::string again = encode_base64(*bytes);
    // Padding is optional on input; output always pads.
    EXPECT_EQ(again.substr(0, text.size()), text);
  }
  // The characters stand for 63, 62 and 60: their 18 bits give 0xff, 0xef and two zero bits left
  // over.
  EXPECT_EQ(*decode_base64("/+8="), (std::vector<uint8_t>{0xff, 0xef}));
  // In order: too few bits for a byte, padding with a length not divisible by 4, a third "=",
  // stray bits that are not zero, a length that leaves one character over, "=" amid the data, and
  // characters outside the alphabet.
  for (std::string_view bad : {"A", "AA=", "A===", "AB==", "AA AA", "AA==AA", "****"})
    EXPECT_FALSE(decode_base64(bad).ok()) << bad;
}

TEST(Images, SizeIsChecked) {
  EXPECT_TRUE(make_image(std::vector<uint8_t>(2 * 3 * 4), 2, 3).ok());
  // The byte counts of 23 and 25 lie on either side of the right one, 2 * 3 * 4 = 24. The last
  // case has sides that are just allowed, but 2^30 bytes exceed the limit of 2^28.
  struct Case {
    size_t bytes;
    uint64_t width, height;
    const char* message;
  } cases[] = {
      {23, 2, 3, "has 24 bytes, not 23"},
      {25, 2, 3, "not 25"},
      {0, 0, 0, "above 0"},
      {4, 1, 0, "above 0"},
      {4, kMaxImageSide + 1, 1, "at most"},
      // width*height*4 would overflow 32 bits; it must not wrap around to a small size.
      {0, 1ull << 31, 1ull << 31, "at most"},
      {0, kMaxImageSide, kMaxImageSide, "bytes"},
  };
  for (const Case& c : cases) {
    auto image = make_image(std::vector<uint8_t>(c.bytes), c.width, c.height);
    ASSERT_FALSE(image.ok()) << c.width << "x" << c.height;
    EXPECT_NE(image.error().message.find(c.message), std::string::npos) << image.error().message;
  }
}

TEST(Accelerators, TranslateToGtkNames) {
  const std::pair<const char*, const char*> good[] = {
      {"CmdOrCtrl+Shift+K", "<Control><Shift>k"},
      {"ctrl+alt+Delete", "<Control><Alt>Delete"},
      {"F5", "F5"},
      {"Alt+Enter", "<Alt>Return"},
      {"Ctrl++", "<Control>plus"},
      {"Super+1", "<Super>1"},
      {"Control+Cmd+q", "<Control>q"},
  };
  for (const auto& [in, out] : good) {
    auto r = gtk_accelerator(in);
    ASSERT_TRUE(r.ok()) << in << ": " << r.error().message;
    EXPECT_EQ(*r, out) << in;
  }
  // The first two have no key, "Hyper" is not a known modifier, and F25 and F0 lie just outside
  // the range of 1 to 24.
  for (const char* bad : {"", "Ctrl+", "Hyper+K", "Ctrl+NoSuchKey", "F25", "F0"})
    EXPECT_FALSE(gtk_accelerator(bad).ok()) << bad;
}

TEST(Resources, IdsAreNeverReusedAndTablesArePerWebView) {
  UiModel model;
  // One pixel needs four bytes, so this is the smallest image that make_image accepts.
  const uint64_t first = model.add_image("main", *make_image({0, 0, 0, 0}, 1, 1));
  EXPECT_TRUE(model.tables().close("main", first));
  const uint64_t second = model.add_image("main", *make_image({0, 0, 0, 0}, 1, 1));
  EXPECT_GT(second, first);
  // A closed id stays dead.
  EXPECT_EQ(model.tables().find("main", first).error().message,
            "resource " + std::to_string(first) + " does not exist (or was closed)");
  // Closing an id a second time is an error, not a silent success.
  EXPECT_FALSE(model.tables().close("main", first));
  // Another web view does not reach it; its own ids still count past it.
  EXPECT_FALSE(model.tables().find("other", second));
  const uint64_t third = model.add_image("other", *make_image({0, 0, 0, 0}, 1, 1));
  EXPECT_GT(third, second);
  model.tables().forget_webview("main");
  // This id was never closed by itself; it went with its web view, while the table of "other" is
  // untouched.
  EXPECT_FALSE(model.tables().find("main", second));
  EXPECT_TRUE(model.tables().find("other", third));
}

TEST(Resources, LookupsNameTheCommandTheIdAndWhatItIs) {
  UiModel model;
  const uint64_t image = model.add_image("main", *make_image({0, 0, 0, 0}, 1, 1));
  // The id is real but belongs to an image, so asking for a menu or a tray must fail on the kind
  // and not on the lookup.
  const Invocation bad_kind = call_from("main", "plugin:image|size", {{"rid", image}});
  EXPECT_EQ(model.menu(bad_kind, "rid").error().message, "plugin:image|size: resource " +
                                                             std::to_string(image) +
                                                             " is an image, not a menu or submenu");
  EXPECT_EQ(model.tray(bad_kind, "rid").error().message,
            "plugin:image|size: resource " + std::to_string(image) + " is an image, not a tray");
  // From another web view the same id gets the message of a closed one, which does not reveal that
  // it exists elsewhere.
  EXPECT_EQ(
      model.image(call_from("other", "plugin:image|size", {{"rid", image}}), "rid").error().message,
      "plugin:image|size: resource " + std::to_string(image) + " does not exist (or was closed)");
  // A negative number is reported as a bad argument, not as a missing resource.
  EXPECT_EQ(
      model.image(call_from("main", "plugin:image|size", {{"rid", -1}}), "rid").error().message,
      "plugin:image|size: \"rid\" is not a non-negative integer");
  EXPECT_TRUE(model.image(call_from("main", "plugin:image|size", {{"rid", image}}), "rid"));
}

TEST(MenuItems, BadDescriptionsAreNamed) {
  UiModel model;
  const std::pair<Json, const char*> cases[] = {
      {{{"kind", "radio"}}, "unknown item kind \"radio\""},
      {{{"kind", "predefined"}, {"item", "launch"}}, "unknown predefined item \"launch\""},
      {{{"text", 5}}, "\"text\" is not a string"},
      {{{"text", "a"}, {"checked", true}}, "only check items"},
      {{{"kind", "icon"}, {"icon", 999}}, "does not exist"},
      {{{"rid", 999}}, "does not exist"},
      {Json("text"), "not an object"},
  };
  for (const auto& [item_json, message] : cases) {
    // Each description becomes the only item of a new menu, so the error can come from nothing
    // else.
    auto menu = model.build_menu("main", {{"items", Json::array({item_json})}}, "plugin:menu|new");
    ASSERT_FALSE(menu) << item_json.dump();
    EXPECT_NE(menu.error().message.find(message), std::string::npos)
        << item_json.dump() << " -> " << menu.error().message;
    // The command passed to build_menu must lead the message, so that a page can tell which call
    // failed.
    EXPECT_TRUE(menu.error().message.starts_with("plugin:menu|new: ")) << menu.error().message;
  }
}

TEST(MenuItems, DescriptionsBecomeTreesOfResources) {
  UiModel model;
  auto menu = model.build_menu("main", Json::parse(R"({"id": "app", "items": [
      {"id": "open", "text": "Open", "accelerator": "CmdOrCtrl+O"},
      {"kind": "submenu", "id": "more", "text": "More", "items": [{"id": "deep"}]},
      {"kind": "predefined", "item": "separator"}]})"),
                               "plugin:menu|new");
  ASSERT_TRUE(menu) << menu.error().message;
  EXPECT_EQ((*menu)->id, "app");
  // Only the top level is counted; "deep" belongs to the submenu's own list.
  ASSERT_EQ((*menu)->items.size(), 3u);
  EXPECT_EQ((*menu)->items[0]->gtk_accelerator, "<Control>o");
  // A predefined separator is a separator; items without an id go by their rid.
  EXPECT_EQ((*menu)->items[2]->kind, ItemKind::separator);
  EXPECT_EQ((*menu)->items[2]->id, std::to_string((*menu)->items[2]->rid));
  // "deep" lies one level down, so finding it proves that the search enters submenus.
  ItemPtr deep = find_item(**menu, "deep");
  ASSERT_TRUE(deep);
  // Every item is a resource of the web view in its own right.
  EXPECT_TRUE(model.tables().find("main", deep->rid));
  EXPECT_TRUE(contains_menu(**menu, *(*menu)->items[1]->submenu));
  EXPECT_EQ(describe(*(*menu)->items[1])["items"][0]["id"], "deep");
}

}  // namespace
}  // namespace platform::ui
