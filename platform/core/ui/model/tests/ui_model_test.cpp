#include "platform/core/ui/model/ui_model.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// Runs commands as the page of one web view would, through the model alone.
class Page {
 public:
  Page(UiModel& model, std::string webview) : model_(model), webview_(std::move(webview)) {}

  CommandResult call(std::string_view family, std::string_view command, Json args) {
    Invocation inv;
    inv.command = "plugin:" + std::string(family) + "|" + std::string(command);
    inv.args = std::move(args);
    inv.caller.webview_label = webview_;
    inv.caller.window_label = webview_;
    auto r = model_.run(family, command, inv);
    if (!r)
      return make_error("<left to the platform>");
    return std::move(*r);
  }
  Json ok(std::string_view family, std::string_view command, Json args) {
    auto r = call(family, command, std::move(args));
    EXPECT_TRUE(r.ok()) << command << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? r.value() : Json();
  }
  std::string error(std::string_view family, std::string_view command, Json args) {
    auto r = call(family, command, std::move(args));
    EXPECT_FALSE(r.ok()) << command << " succeeded with " << (r.ok() ? r.value().dump() : "");
    return r.ok() ? "" : r.error().message;
  }

 private:
  UiModel& model_;
  std::string webview_;
};

TEST(Base64, RoundTripsAndRejectsMalformedText) {
  for (std::string_view text : {"", "AA==", "AAE=", "AAEC", "/+8=", "AAECAwQ"}) {
    auto bytes = decode_base64(text);
    ASSERT_TRUE(bytes.ok()) << text;
    std::string again = encode_base64(*bytes);
    // Padding is optional on input; output always pads.
    EXPECT_EQ(again.substr(0, text.size()), text);
  }
  EXPECT_EQ(*decode_base64("/+8="), (std::vector<uint8_t>{0xff, 0xef}));
  for (std::string_view bad : {"A", "AA=", "A===", "AB==", "AA AA", "AA==AA", "****"})
    EXPECT_FALSE(decode_base64(bad).ok()) << bad;
}

TEST(Images, SizeIsChecked) {
  EXPECT_TRUE(make_image(std::vector<uint8_t>(2 * 3 * 4), 2, 3).ok());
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

TEST(Images, NewRgbaAndSizeRoundTripBothEncodings) {
  UiModel model;
  Page page(model, "main");
  std::vector<uint8_t> pixels = {1, 2, 3, 4, 250, 251, 252, 253};
  Json made = page.ok("image", "new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  Json from_text =
      page.ok("image", "new", {{"rgba", encode_base64(pixels)}, {"width", 1}, {"height", 2}});
  EXPECT_NE(made["rid"], from_text["rid"]);
  EXPECT_EQ(page.ok("image", "rgba", {{"rid", made["rid"]}}), Json(pixels));
  EXPECT_EQ(page.ok("image", "rgba", {{"rid", from_text["rid"]}, {"encoding", "base64"}}),
            encode_base64(pixels));
  EXPECT_EQ(page.ok("image", "size", {{"rid", from_text["rid"]}}),
            (Json{{"width", 1}, {"height", 2}}));

  EXPECT_NE(page.error("image", "new", {{"rgba", {1, 2, 300, 4}}, {"width", 1}, {"height", 1}})
                .find("\"rgba\"[2] is not a byte"),
            std::string::npos);
  EXPECT_NE(page.error("image", "new", {{"rgba", "!!"}, {"width", 1}, {"height", 1}})
                .find("invalid base64"),
            std::string::npos);
  EXPECT_NE(page.error("image", "new", {{"rgba", pixels}, {"width", 3}, {"height", 1}})
                .find("has 12 bytes, not 8"),
            std::string::npos);
  // Decoding files is the platform's.
  EXPECT_EQ(page.error("image", "from_bytes", {{"bytes", ""}}), "<left to the platform>");
}

TEST(Resources, IdsAreNeverReusedAndTablesArePerWebView) {
  UiModel model;
  Page main(model, "main"), other(model, "other");
  Json image = {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}};
  uint64_t first = main.ok("image", "new", image)["rid"];
  main.ok("resources", "close", {{"rid", first}});
  uint64_t second = main.ok("image", "new", image)["rid"];
  EXPECT_NE(first, second);
  // A closed id stays dead, in size, rgba and close alike.
  for (std::string_view cmd : {"size", "rgba"})
    EXPECT_EQ(main.error("image", cmd, {{"rid", first}}),
              "plugin:image|" + std::string(cmd) + ": resource " + std::to_string(first) +
                  " does not exist (or was closed)");
  EXPECT_NE(main.error("resources", "close", {{"rid", first}}).find("does not exist"),
            std::string::npos);
  // Another web view cannot reach the resource; its own ids still count past it.
  EXPECT_NE(other.error("image", "size", {{"rid", second}}).find("does not exist"),
            std::string::npos);
  uint64_t third = other.ok("image", "new", image)["rid"];
  EXPECT_GT(third, second);
  // A web view that goes takes its resources along.
  model.tables().forget_webview("main");
  EXPECT_NE(main.error("image", "size", {{"rid", second}}).find("does not exist"),
            std::string::npos);
  other.ok("image", "size", {{"rid", third}});
  // Wrong kinds name both.
  uint64_t menu = other.ok("menu", "new", Json::object())["rid"];
  EXPECT_EQ(other.error("image", "size", {{"rid", menu}}),
            "plugin:image|size: resource " + std::to_string(menu) + " is a menu, not an image");
  EXPECT_NE(other.error("resources", "close", {{"rid", -1}}).find("not a non-negative integer"),
            std::string::npos);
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
  for (const char* bad : {"", "Ctrl+", "Hyper+K", "Ctrl+NoSuchKey", "F25", "F0"})
    EXPECT_FALSE(gtk_accelerator(bad).ok()) << bad;
}

class MenuTest : public testing::Test {
 protected:
  UiModel model;
  Page page{model, "main"};
  uint64_t menu = 0;

  void SetUp() override {
    Json made = page.ok("menu", "new", Json::parse(R"({"id": "app", "items": [
        {"id": "open", "text": "Open", "accelerator": "CmdOrCtrl+O"},
        {"kind": "separator"},
        {"kind": "check", "id": "wrap", "text": "Wrap", "checked": true},
        {"kind": "submenu", "id": "more", "text": "More",
         "items": [{"id": "deep", "text": "Deep", "enabled": false}]},
        {"kind": "predefined", "item": "copy"}]})"));
    EXPECT_EQ(made["id"], "app");
    menu = made["rid"];
  }
  Json item(std::string_view id) { return page.ok("menu", "get", {{"rid", menu}, {"id", id}}); }
};

TEST_F(MenuTest, DescribesItsTree) {
  Json items = page.ok("menu", "items", {{"rid", menu}});
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]["accelerator"], "CmdOrCtrl+O");
  EXPECT_EQ(items[1]["kind"], "separator");
  EXPECT_EQ(items[2]["checked"], true);
  EXPECT_EQ(items[3]["items"][0]["id"], "deep");
  EXPECT_EQ(items[4]["text"], "Copy");
  EXPECT_EQ(items[4]["item"], "copy");
  // get looks into submenus; an unknown id is null, not an error.
  EXPECT_EQ(item("deep")["enabled"], false);
  EXPECT_TRUE(item("nothing").is_null());
}

TEST_F(MenuTest, ItemsChangeThroughTheirIds) {
  const uint64_t wrap = item("wrap")["rid"];
  const uint64_t open = item("open")["rid"];
  const uint64_t before = model.revision();
  page.ok("menu", "set_checked", {{"rid", wrap}, {"checked", false}});
  EXPECT_EQ(page.ok("menu", "is_checked", {{"rid", wrap}}), false);
  EXPECT_GT(model.revision(), before);
  page.ok("menu", "set_text", {{"rid", open}, {"text", "Open…"}});
  EXPECT_EQ(page.ok("menu", "text", {{"rid", open}}), "Open…");
  page.ok("menu", "set_enabled", {{"rid", open}, {"enabled", false}});
  EXPECT_EQ(page.ok("menu", "is_enabled", {{"rid", open}}), false);
  page.ok("menu", "set_accelerator", {{"rid", open}, {"accelerator", nullptr}});
  EXPECT_FALSE(item("open").contains("accelerator"));

  EXPECT_NE(page.error("menu", "is_checked", {{"rid", open}}).find("is not a check item"),
            std::string::npos);
  EXPECT_NE(page.error("menu", "set_accelerator", {{"rid", open}, {"accelerator", "Ctrl+Nope"}})
                .find("unknown key"),
            std::string::npos);
  EXPECT_NE(page.error("menu", "set_checked", {{"rid", wrap}, {"checked", "yes"}})
                .find("\"checked\" is not a boolean"),
            std::string::npos);
  EXPECT_NE(page.error("menu", "text", {{"rid", menu}}).find("is a menu, not a menu item"),
            std::string::npos);
}

TEST_F(MenuTest, AppendPrependInsertRemove) {
  const uint64_t more = item("more")["rid"];
  // A submenu is a container too.
  page.ok("menu", "append", {{"rid", more}, {"items", {{{"id", "last"}, {"text", "Last"}}}}});
  page.ok("menu", "prepend", {{"rid", menu}, {"item", {{"id", "first"}, {"text", "First"}}}});
  page.ok("menu", "insert",
          {{"rid", menu}, {"position", 2}, {"items", {{{"id", "mid"}, {"text", "Mid"}}}}});
  auto ids = [&](uint64_t rid) {
    std::vector<std::string> out;
    for (const Json& i : page.ok("menu", "items", {{"rid", rid}}))
      out.push_back(i["id"]);
    return out;
  };
  EXPECT_EQ(ids(menu).front(), "first");
  EXPECT_EQ(ids(menu)[2], "mid");
  EXPECT_EQ(ids(more), (std::vector<std::string>{"deep", "last"}));
  EXPECT_NE(
      page.error("menu", "insert", {{"rid", menu}, {"position", 99}, {"items", {{{"text", "x"}}}}})
          .find("past the end"),
      std::string::npos);

  // An item can move: remove it from one menu and append it, by its rid, to another.
  const uint64_t mid = item("mid")["rid"];
  page.ok("menu", "remove", {{"rid", menu}, {"item", mid}});
  page.ok("menu", "append", {{"rid", more}, {"items", {{{"rid", mid}}}}});
  EXPECT_EQ(ids(more).back(), "mid");
  EXPECT_NE(page.error("menu", "remove", {{"rid", menu}, {"item", mid}}).find("is not in menu"),
            std::string::npos);

  EXPECT_EQ(page.ok("menu", "remove_at", {{"rid", menu}, {"position", 0}})["id"], "first");
  EXPECT_TRUE(page.ok("menu", "remove_at", {{"rid", menu}, {"position", 50}}).is_null());

  // A submenu may not end up inside itself.
  EXPECT_NE(page.error("menu", "append", {{"rid", more}, {"items", {{{"rid", more}}}}})
                .find("cannot hold itself"),
            std::string::npos);
}

TEST_F(MenuTest, ClosingAMenuKeepsWhatItHoldsUsable) {
  const uint64_t open = item("open")["rid"];
  page.ok("resources", "close", {{"rid", menu}});
  EXPECT_NE(page.error("menu", "items", {{"rid", menu}}).find("does not exist"), std::string::npos);
  // The item has its own id; it lives on until it is closed too.
  EXPECT_EQ(page.ok("menu", "text", {{"rid", open}}), "Open");
  page.ok("resources", "close", {{"rid", open}});
  EXPECT_NE(page.error("menu", "text", {{"rid", open}}).find("does not exist"), std::string::npos);
}

TEST(MenuItems, BadDescriptionsAreNamed) {
  UiModel model;
  Page page(model, "main");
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
    std::string e = page.error("menu", "new", {{"items", Json::array({item_json})}});
    EXPECT_NE(e.find(message), std::string::npos) << item_json.dump() << " -> " << e;
  }
}

TEST(MenuItems, IconItemsHoldTheirImage) {
  UiModel model;
  Page page(model, "main");
  uint64_t image =
      page.ok("image", "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}})["rid"];
  uint64_t menu = page.ok(
      "menu", "new",
      {{"items", {{{"kind", "icon"}, {"id", "i"}, {"text", "I"}, {"icon", image}}}}})["rid"];
  page.ok("resources", "close", {{"rid", image}});
  Json items = page.ok("menu", "items", {{"rid", menu}});
  EXPECT_EQ(items[0]["icon"], (Json{{"width", 1}, {"height", 1}}));
  EXPECT_NE(page.error("menu", "set_icon", {{"rid", items[0]["rid"]}, {"icon", image}})
                .find("does not exist"),
            std::string::npos);
  page.ok("menu", "set_icon", {{"rid", items[0]["rid"]}, {"icon", nullptr}});
  EXPECT_TRUE(page.ok("menu", "items", {{"rid", menu}})[0]["icon"].is_null());
}

TEST(MenuDefault, HasTheUsualSubmenus) {
  UiModel model;
  Page page(model, "main");
  Json items = page.ok("menu", "items", {{"rid", page.ok("menu", "create_default", {})["rid"]}});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["text"], "File");
  EXPECT_EQ(items[1]["items"][4]["item"], "copy");
}

TEST(Trays, StateAndIdsPerWebView) {
  UiModel model;
  Page page(model, "main"), other(model, "other");
  uint64_t menu = page.ok("menu", "new", {{"items", {{{"text", "x"}}}}})["rid"];
  Json made = page.ok("tray", "new", {{"id", "t"}, {"title", "T"}, {"menu", menu}});
  EXPECT_EQ(made["id"], "t");
  EXPECT_NE(page.error("tray", "new", {{"id", "t"}}).find("exists already"), std::string::npos);
  EXPECT_EQ(page.ok("tray", "get_by_id", {{"id", "t"}}), made["rid"]);
  EXPECT_TRUE(other.ok("tray", "get_by_id", {{"id", "t"}}).is_null());

  page.ok("tray", "set_tooltip", {{"rid", made["rid"]}, {"tooltip", "tip"}});
  page.ok("tray", "set_visible", {{"rid", made["rid"]}, {"visible", false}});
  page.ok("tray", "set_icon_with_as_template", {{"rid", made["rid"]}, {"as_template", true}});
  auto tray = std::get<TrayPtr>(**model.tables().find("main", made["rid"]));
  EXPECT_EQ(tray->tooltip, "tip");
  EXPECT_FALSE(tray->visible);
  EXPECT_TRUE(tray->icon_as_template);
  EXPECT_EQ(tray->menu->rid, menu);
  page.ok("tray", "set_menu", {{"rid", made["rid"]}, {"menu", nullptr}});
  EXPECT_EQ(tray->menu, nullptr);

  page.ok("tray", "remove_by_id", {{"id", "t"}});
  EXPECT_TRUE(page.ok("tray", "get_by_id", {{"id", "t"}}).is_null());
  EXPECT_NE(page.error("tray", "remove_by_id", {{"id", "t"}}).find("no tray"), std::string::npos);
  EXPECT_NE(page.error("tray", "set_title", {{"rid", made["rid"]}, {"title", "x"}})
                .find("does not exist"),
            std::string::npos);
}

}  // namespace
}  // namespace platform::ui
