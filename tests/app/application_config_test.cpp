/*
 * Pins the application's built-in configuration: its identity, package details, two windows and
 * module settings. Fixed values are written out as literals, so a deliberate change to a setting
 * has to be made here as well. Other checks compare parts with each other, such as the package
 * version with the configured one. The updater's public key is decoded in two layers, first the
 * whole file and then the key line inside it, to check its format and that its comment names the
 * same key.
 */
#include "app/application_config.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace tavra::app {
namespace {

// Returns an empty vector when the text is not standard base64 from end to end, so the size checks
// of the callers also catch a decoding failure. A buffer as long as the text is enough, since four
// characters give at most three bytes.
std::vector<std::uint8_t> decode_standard_base64(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first character it cannot decode and still
    // reports success; comparing the end with the text's end is what rejects trailing characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return {};
    }
    bytes.resize(length);
    return bytes;
}

TEST(ApplicationConfig, CarriesTheApplicationsIdentity) {
    const ApplicationConfig config = application_config();
    EXPECT_EQ(config.product_name, "Tavra Bot Desktop");
    EXPECT_EQ(config.version, "2.4.19");
    EXPECT_EQ(config.identifier, "com.quorvane.vorn.v2");
    EXPECT_FALSE(config.main_executable_name.has_value());
    EXPECT_FALSE(config.content_security_policy.has_value());
    EXPECT_FALSE(config.development_content_security_policy.has_value());
    EXPECT_EQ(config.capabilities, (std::vector<std::string>{"default", "avatar"}));
    EXPECT_EQ(config.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(config.development_server_url, "http://localhost:1420/");
    EXPECT_EQ(config.frontend_output_directory, "../dist");
}

TEST(ApplicationConfig, PackageVersionIsTheCurrentVersion) {
    const PackageDetails package = package_details();
    EXPECT_EQ(package.name, "Tavra Bot Desktop");
    EXPECT_EQ(package.authors, "Tavra Bot");
    EXPECT_EQ(package.description, "Cliente desktop do Tavra Bot para macOS e Windows");
    EXPECT_EQ(package.package_name, "vorn-desktop");
    EXPECT_EQ(package.version, (SemanticVersion{2, 4, 19, "", ""}));
    EXPECT_GT(package.version, (SemanticVersion{2, 4, 18, "", ""}));
    // The version is held twice, as text in the configuration and as numbers in the package
    // details. Printing the numbers has to give the same text, so a change to only one of them
    // fails here.
    EXPECT_EQ(to_string(package.version), *application_config().version);
}

TEST(ApplicationConfig, WindowsAreMainThenAvatar) {
    const ApplicationConfig config = application_config();
    // The checks below index both windows, so the test has to stop here if the count differs.
    ASSERT_EQ(config.windows.size(), 2u);
    const WindowDefinition& main = config.windows[0];
    const WindowDefinition& avatar = config.windows[1];

    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Tavra Bot Desktop");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.inner_size, (LogicalSize{430, 680}));
    EXPECT_EQ(main.min_inner_size, (LogicalSize{360, 520}));
    EXPECT_FALSE(main.max_inner_size.has_value());
    EXPECT_TRUE(main.created_at_start);
    EXPECT_FALSE(main.visible_when_created);
    EXPECT_TRUE(main.focused_when_first_shown);
    EXPECT_TRUE(main.shadow);
    EXPECT_FALSE(main.always_on_top);
    EXPECT_TRUE(main.shown_in_taskbar);
    EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
    EXPECT_FALSE(main.click_through_when_inactive);

    EXPECT_EQ(avatar.label, "avatar");
    EXPECT_EQ(avatar.title, "Tavra Bot \u2014 acesso local");
    EXPECT_EQ(avatar.page, "index.html");
    EXPECT_EQ(avatar.inner_size, (LogicalSize{96, 108}));
    // Minimum and maximum both equal the initial size, which fixes this window at 96 by 108. A
    // missing maximum would fail too, as an empty optional never equals a size.
    EXPECT_EQ(avatar.min_inner_size, avatar.inner_size);
    EXPECT_EQ(avatar.max_inner_size, avatar.inner_size);
    EXPECT_FALSE(avatar.created_at_start);
    EXPECT_FALSE(avatar.visible_when_created);
    EXPECT_FALSE(avatar.focused_when_first_shown);
    EXPECT_FALSE(avatar.shadow);
    EXPECT_TRUE(avatar.always_on_top);
    EXPECT_FALSE(avatar.shown_in_taskbar);
    // Joined with ||, the negated check requires all four to be off; with && it would pass as soon
    // as one of them was.
    EXPECT_FALSE(avatar.resizable || avatar.maximizable || avatar.minimizable || avatar.closable);
    EXPECT_TRUE(avatar.click_through_when_inactive);

    for (const auto& window : config.windows) {
        EXPECT_FALSE(window.decorations) << window.label;
        EXPECT_TRUE(window.transparent) << window.label;
        EXPECT_TRUE(window.focusable) << window.label;
        EXPECT_FALSE(window.position.has_value()) << window.label;
        EXPECT_FALSE(window.centered) << window.label;
        EXPECT_TRUE(window.shell_drag_and_drop) << window.label;
    }
}

TEST(ApplicationConfig, FindsWindowDefinitionsByExactLabel) {
    const ApplicationConfig config = application_config();
    ASSERT_NE(find_window_definition(config.windows, "avatar"), nullptr);
    EXPECT_EQ(find_window_definition(config.windows, "avatar")->inner_size, (LogicalSize{96, 108}));
    // The label has to match exactly: a different case or a trailing space finds nothing and gives
    // a null pointer.
    EXPECT_EQ(find_window_definition(config.windows, "Avatar"), nullptr);
    EXPECT_EQ(find_window_definition(config.windows, "avatar "), nullptr);
    // Only the list passed in is searched, so a window the application defines elsewhere is not
    // found here.
    const std::vector<WindowDefinition> only_main = {main_window_definition()};
    EXPECT_EQ(find_window_definition(only_main, kAvatarWindowLabel), nullptr);
}

TEST(ModuleSettings, DeclareTheDeepLinkSchemeAndTheUpdateEndpoint) {
    const ModuleSettings settings = application_config().module_settings;
    EXPECT_EQ(settings.deep_link.desktop_schemes, (std::vector<std::string>{"vorn-quorvane"}));
    ASSERT_EQ(settings.updater.endpoints.size(), 1u);
    EXPECT_EQ(settings.updater.endpoints[0],
              "https://desktop.quorvane.com/api/desktop/releases/v1/{{target}}/{{arch}}/{{current_version}}");
}

TEST(ModuleSettings, UpdaterPublicKeyIsAMinisignEd25519PublicKeyFile) {
    const std::string& key = application_config().module_settings.updater.public_key;
    ASSERT_EQ(key.size(), 152u);
    const auto file_bytes = decode_standard_base64(key);
    // 152 characters without padding decode to 152 / 4 * 3 = 114 bytes: a 56-character comment, a
    // newline, a 56-character key line and a final newline.
    ASSERT_EQ(file_bytes.size(), 114u);
    const std::string file(file_bytes.begin(), file_bytes.end());
    ASSERT_EQ(file[56], '\n');
    ASSERT_EQ(file.back(), '\n');
    const std::string comment = file.substr(0, 56);
    EXPECT_EQ(comment.rfind("untrusted comment: ", 0), 0u);
    const auto key_line = decode_standard_base64(file.substr(57, 56));
    // The 56 characters of the key line decode to 42 bytes: two for the algorithm, eight for the
    // key identifier and 32 for the Ed25519 key.
    ASSERT_EQ(key_line.size(), 42u);
    EXPECT_EQ(key_line[0], 'E');
    EXPECT_EQ(key_line[1], 'd');
    // The comment names the key by its identifier, printed as a little-endian 64-bit number.
    char key_id[17];
    // Walks the identifier from its last byte, key_line[9], down to key_line[2]. Each step writes
    // two digits and a terminator that the next step overwrites; the last terminator lands at
    // index 16, the end of the buffer.
    for (int i = 0; i < 8; ++i) {
        std::snprintf(key_id + 2 * i, 3, "%02X", key_line[2 + 7 - i]);
    }
    EXPECT_EQ(comment.substr(comment.size() - 16), std::string(key_id));
}

}  // namespace
}  // namespace tavra::app
