/*
 * Tests the permission manifests from build_manifests, and the access tables that
 * build_access_table makes from parsed capabilities. A function-local static builds the manifests
 * once and every test shares them. rule() looks a rule up with at(), so a missing manifest or
 * identifier throws and fails the test. The tests check per-key rule and default-group counts, the
 * allow/deny naming of every command, selected members and scopes, and the capability compiled in
 * through build_app_context. They also check that invalid capabilities end the process with exit
 * code 101.
 */
#include <gtest/gtest.h>

#include <set>

#include "context/access_tables.hpp"
#include "context/app_context.hpp"

namespace tamrok_desktop {
namespace {

const std::map<std::string, PluginPermissions>& manifests() {
  // Built on the first call and const afterwards, so every test reads the same map.
  static const auto built = build_manifests();
  return built;
}

const PermissionRule& rule(const std::string& manifest, const std::string& identifier) {
  return manifests().at(manifest).permissions.at(identifier);
}

TEST(AccessManifests, HoldTheFourteenKeysWithTheirCounts) {
  struct Counts {
    const char* key;
    std::size_t rules;
    std::optional<std::size_t> default_members;
  };
  // Each row gives the manifest key, its number of permission rules, and the size of its default
  // group. The size is nullopt when the manifest has no default group, as for ocr.
  std::vector<Counts> expected{
      {"core", 0, 9},           {"core:app", 30, 8},   {"core:event", 8, 4},
      {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
      {"core:resources", 2, 1}, {"core:tray", 24, 12}, {"core:webview", 36, 4},
      {"core:window", 156, 28}, {"deep-link", 8, 1},   {"ocr", 2, std::nullopt},
      {"opener", 7, 3},         {"window-state", 6, 3}};
  // The total is checked first, so a manifest missing from this list fails the test instead of
  // going unchecked.
  ASSERT_EQ(manifests().size(), expected.size());
  for (auto& [key, rules, members] : expected) {
    SCOPED_TRACE(key);
    auto& manifest = manifests().at(key);
    EXPECT_EQ(manifest.permissions.size(), rules);
    EXPECT_TRUE(manifest.permission_groups.empty());
    EXPECT_FALSE(manifest.global_scope_schema);
    ASSERT_EQ(manifest.default_group.has_value(), members.has_value());
    // Manifests without a default group stop here; the member checks apply only to the rest.
    if (!members) continue;
    EXPECT_EQ(manifest.default_group->identifier, "default");
    EXPECT_EQ(manifest.default_group->description, "");
    EXPECT_EQ(manifest.default_group->permissions.size(), *members);
    // Members are allow- rules of the same manifest ("core" names the other defaults).
    for (auto& member : manifest.default_group->permissions) {
      if (std::string(key) == "core") {
        // A core member names another manifest's default group. For core:path:default, rfind
        // splits at the last colon, giving core:path, which must be a manifest key, and default.
        auto colon = member.rfind(':');
        EXPECT_TRUE(manifests().contains(member.substr(0, colon))) << member;
        EXPECT_EQ(member.substr(colon + 1), "default");
      } else {
        EXPECT_TRUE(member.starts_with("allow-")) << member;
        EXPECT_TRUE(manifest.permissions.contains(member)) << member;
      }
    }
  }
}

TEST(AccessManifests, EveryCommandHasExactlyItsAllowAndDenyRule) {
  for (auto& [key, manifest] : manifests()) {
    SCOPED_TRACE(key);
    std::map<std::string, int> rules_per_command;
    for (auto& [identifier, rule] : manifest.permissions) {
      EXPECT_EQ(identifier, rule.identifier);
      EXPECT_FALSE(rule.version);
      EXPECT_FALSE(rule.description);
      EXPECT_FALSE(rule.scope_deny);
      EXPECT_FALSE(rule.platforms);
      // allow-default-urls is skipped because it carries a URL scope and names no command, as
      // SpotChecks shows.
      if (identifier == "allow-default-urls") continue;
      EXPECT_FALSE(rule.scope_allow) << identifier;
      ASSERT_EQ(rule.allowed_commands.size() + rule.denied_commands.size(), 1u) << identifier;
      bool allow = !rule.allowed_commands.empty();
      auto& command = allow ? rule.allowed_commands[0] : rule.denied_commands[0];
      // The identifier is the side plus the command with underscores turned into hyphens:
      // set_webview_background_color gives allow-set-webview-background-color.
      std::string suffix = command;
      std::ranges::replace(suffix, '_', '-');
      EXPECT_EQ(identifier, (allow ? "allow-" : "deny-") + suffix);
      ++rules_per_command[command];
    }
    // Identifiers are map keys, and each one is fixed by its command and its allow or deny side. A
    // count of two therefore means exactly one allow rule and one deny rule.
    for (auto& [command, count] : rules_per_command) EXPECT_EQ(count, 2) << command;
  }
}

TEST(AccessManifests, SpotChecks) {
  auto& core = manifests().at("core").default_group->permissions;
  // The default members are a vector, so these checks also fix their order.
  EXPECT_EQ(core.front(), "core:path:default");
  EXPECT_EQ(core[2], "core:window:default");
  EXPECT_EQ(core[3], "core:webview:default");
  EXPECT_EQ(core[6], "core:resources:default");
  EXPECT_EQ(core.back(), "core:tray:default");

  auto& opener = manifests().at("opener");
  EXPECT_EQ(opener.default_group->permissions,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  auto& urls = rule("opener", "allow-default-urls");
  EXPECT_TRUE(urls.allowed_commands.empty());
  EXPECT_TRUE(urls.denied_commands.empty());
  ASSERT_TRUE(urls.scope_allow);
  // Both sides are Json values, so key order inside each object does not matter, but the order of
  // the array does.
  EXPECT_EQ(Json(*urls.scope_allow),
            Json::parse(
                R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));

  EXPECT_EQ(rule("ocr", "allow-recognize").allowed_commands, std::vector<std::string>{"recognize"});
  EXPECT_EQ(rule("ocr", "deny-recognize").denied_commands, std::vector<std::string>{"recognize"});
  EXPECT_EQ(rule("core:app", "allow-shell-version").allowed_commands,
            std::vector<std::string>{"shell_version"});
  EXPECT_EQ(manifests().at("core:app").default_group->permissions[2], "allow-shell-version");
  EXPECT_EQ(rule("core:path", "allow-resolve").allowed_commands,
            std::vector<std::string>{"resolve"});
  EXPECT_EQ(rule("core:event", "deny-emit-to").denied_commands,
            std::vector<std::string>{"emit_to"});
  EXPECT_EQ(rule("core:menu", "allow-remove").allowed_commands, std::vector<std::string>{"remove"});
  EXPECT_EQ(rule("core:webview", "allow-set-webview-background-color").allowed_commands,
            std::vector<std::string>{"set_webview_background_color"});
  // Identifiers use hyphens, so the underscore spelling of a command is absent as an identifier.
  EXPECT_FALSE(manifests().at("core:path").permissions.contains("allow-is_absolute"));
  // Both manifests have an allow-new rule, and their command lists compare equal.
  EXPECT_TRUE(rule("core:image", "allow-new").allowed_commands ==
              rule("core:menu", "allow-new").allowed_commands);

  // The window default group holds allow-title and allow-is-enabled but not the matching set-
  // rules; it holds the internal toggle, which is its last member.
  auto& window = manifests().at("core:window").default_group->permissions;
  auto member = [&](const char* id) { return std::ranges::find(window, id) != window.end(); };
  EXPECT_TRUE(member("allow-internal-toggle-maximize"));
  EXPECT_FALSE(member("allow-toggle-maximize"));
  EXPECT_TRUE(member("allow-is-enabled"));
  EXPECT_FALSE(member("allow-set-enabled"));
  EXPECT_TRUE(member("allow-title"));
  EXPECT_FALSE(member("allow-set-title"));
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");

  auto& webview = manifests().at("core:webview").default_group->permissions;
  EXPECT_EQ(webview,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                      "allow-webview-size", "allow-internal-toggle-devtools"}));
}

// build_app_context with no arguments yields the compiled-in capability, which turns into one
// local grant for plugin:ocr|recognize in window main. The table holds no other entries.
TEST(AccessTable, TheCompiledInCapabilityGivesOneLocalGrant) {
  auto context = build_app_context({});
  ASSERT_EQ(context.config.capabilities.size(), 1u);
  auto& capability = context.config.capabilities[0];
  EXPECT_EQ(capability.identifier, "ocr");
  EXPECT_EQ(capability.description.size(), 421u);
  std::size_t characters = 0;
  // Counting the bytes that are not UTF-8 continuation bytes (10xxxxxx) counts characters. 421
  // bytes against 417 characters means the description holds multi-byte characters.
  for (unsigned char c : capability.description) characters += (c & 0xC0) != 0x80;
  EXPECT_EQ(characters, 417u);
  EXPECT_TRUE(capability.local);
  EXPECT_FALSE(capability.remote);
  EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(capability.webviews.empty());
  EXPECT_EQ(capability.permissions, std::vector<std::string>{"ocr:allow-recognize"});
  // The capability is limited to the platform the program was built for.
  EXPECT_EQ(capability.platforms, std::vector<Platform>{current_platform()});

  auto& table = context.access_table;
  ASSERT_EQ(table.allowed_commands.size(), 1u);
  auto& grants = table.allowed_commands.at("plugin:ocr|recognize");
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<LocalOrigin>(grants[0].origin));
  ASSERT_EQ(grants[0].windows.size(), 1u);
  EXPECT_EQ(grants[0].windows[0].text(), "main");
  EXPECT_TRUE(grants[0].webviews.empty());
  EXPECT_FALSE(grants[0].scope);
  EXPECT_TRUE(table.denied_commands.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_TRUE(table.global_scopes.empty());
}

TEST(AccessTable, ResolvesGroupsScopesDeniesAndPlatforms) {
  auto capabilities = parse_capabilities(R"([
    {"identifier": "wide", "local": true, "remote": ["https://*.pay.test/*"], "windows": ["w-*"],
     "permissions": ["core:default", "opener:default", "ocr:deny-recognize"]},
    {"identifier": "elsewhere", "windows": ["main"], "permissions": ["deep-link:allow-register"],
     "platforms": ["macOS"]}])");
  auto table = build_access_table(capabilities, manifests());
  // Local and remote grant per command.
  EXPECT_EQ(table.allowed_commands.at("plugin:window|title").size(), 2u);
  EXPECT_TRUE(table.allowed_commands.contains("plugin:path|resolve_directory"));
  EXPECT_FALSE(table.allowed_commands.contains("plugin:window|set_title"));
  // A deny rule named in a capability lands in denied_commands, even though the same capability's
  // defaults allow other commands.
  EXPECT_TRUE(table.denied_commands.contains("plugin:ocr|recognize"));
  // The deep-link grant comes from the capability limited to macOS, and it is expected to be
  // absent.
  EXPECT_FALSE(table.allowed_commands.contains("plugin:deep-link|register"));
  // The opener's URL scope: its rule allows no command, so no key carries it.
  EXPECT_EQ(table.command_scopes.size(), 1u);
}

TEST(AccessTableDeathTest, InvalidCapabilitiesStopTheProgram) {
  // Each text is malformed in one way: an unclosed bracket in a window pattern, a space in an
  // identifier, a permission without a colon, an underscore in a permission, or an object in place
  // of an array. parse_capabilities must exit with code 101 and print fatal error at.
  for (auto text : {R"([{"identifier": "x", "windows": ["main["], "permissions": []}])",
                    R"([{"identifier": "x y", "windows": ["main"], "permissions": []}])",
                    R"([{"identifier": "x", "windows": ["main"], "permissions": ["ocr"]}])",
                    R"([{"identifier": "x", "windows": ["main"], "permissions": ["a:b_c"]}])",
                    R"({"identifier": "x"})"}) {
    EXPECT_EXIT(parse_capabilities(text), testing::ExitedWithCode(101), "fatal error at") << text;
  }
  // This capability parses. It fails only when the table is built, because ocr:allow-nothing is no
  // rule or group of the ocr manifest.
  auto unknown = parse_capabilities(
      R"([{"identifier": "x", "windows": ["main"], "permissions": ["ocr:allow-nothing"]}])");
  EXPECT_EXIT(build_access_table(unknown, manifests()), testing::ExitedWithCode(101),
              "names no rule or group");
}

}  // namespace
}  // namespace tamrok_desktop
