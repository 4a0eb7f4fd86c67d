/*
 * Checks the configuration that build_app_context produces from an empty argument: package
 * metadata matching the configured version, an absolute frontend URL, one main window with its
 * sizes and flags, one plugin entry for deep links, and five absolute icon paths in a fixed order.
 * It also checks the default window icon's size and that its pixels are shared with the constant,
 * and that an AssetSet holds no assets.
 */
#include <gtest/gtest.h>

#include "context/app_context.hpp"

namespace tamrok_desktop {
namespace {

TEST(AppContext, HoldsTheProductConfiguration) {
  auto context = build_app_context({});
  const auto& config = context.config;
  EXPECT_EQ(config.product_name, "Merva Lune");
  EXPECT_EQ(config.version, "0.3.1");
  EXPECT_EQ(config.identifier, "com.mervalune.desk");
  EXPECT_EQ(to_string(context.package.version), config.version);
  EXPECT_EQ(context.package.name, "Merva Lune");
  EXPECT_EQ(context.package.package_name, "tamrok-desktop");
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description, "");

  ASSERT_TRUE(config.frontend_dist.has_value());
  // frontend_dist is a variant; this asserts that it holds a URL rather than any other
  // alternative.
  auto* app_url = std::get_if<boost::urls::url>(&*config.frontend_dist);
  ASSERT_NE(app_url, nullptr);
  EXPECT_EQ(app_url->buffer(), "https://app.example.test/");  // the unit-test variant

  ASSERT_EQ(config.windows.size(), 1u);
  const auto& window = config.windows.front();
  EXPECT_EQ(window.label, "main");
  // create is false, so this entry describes the main window without asking the configuration to
  // create it.
  EXPECT_FALSE(window.create);
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Merva Lune");
  EXPECT_EQ(window.inner_size, (LogicalSize{1280, 832}));
  EXPECT_EQ(window.min_inner_size, (LogicalSize{390, 600}));
  EXPECT_FALSE(window.drag_drop_enabled);
  EXPECT_TRUE(window.resizable && window.visible && window.decorations && window.focus);
  EXPECT_FALSE(window.fullscreen || window.maximized || window.center);

  ASSERT_EQ(config.plugins.size(), 1u);
  // The deep-link entry's scheme list is what the deep-link extension reads when it starts.
  EXPECT_EQ(config.plugins.at("deep-link"),
            nlohmann::json::parse(R"({"desktop":{"schemes":["mervalune-desk"]}})"));

  ASSERT_EQ(config.icons.size(), 5u);
  const char* icon_names[] = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.icns",
                              "icon.ico"};
  // Icon order matters: each index must have the matching file name, and every path must be
  // absolute.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(config.icons[i].is_absolute());
    EXPECT_EQ(config.icons[i].filename(), icon_names[i]);
  }
}

TEST(AppContext, DefaultWindowIconIs32By32Rgba) {
  auto context = build_app_context({});
  EXPECT_EQ(context.default_window_icon.width, 32u);
  EXPECT_EQ(context.default_window_icon.height, 32u);
  // 32 × 32 pixels × 4 bytes (RGBA) gives 4096 bytes.
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
  // Referenced in the program's constant data, not copied.
  EXPECT_EQ(context.default_window_icon.rgba.data(), DEFAULT_WINDOW_ICON.rgba.data());
}

TEST(AppContext, AssetSetIsEmpty) {
  AssetSet assets;
  EXPECT_FALSE(assets.get("index.html").has_value());
  int count = 0;
  // iterate never calls the callback, so the count stays zero.
  assets.iterate([&](std::string_view, std::span<const std::uint8_t>) { ++count; });
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(assets.csp_hashes("index.html").empty());
}

}  // namespace
}  // namespace tamrok_desktop
