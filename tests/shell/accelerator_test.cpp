#include "shell/accelerator.hpp"

#include <gtest/gtest.h>

namespace tavra::shell {
namespace {

TEST(ParseAccelerator, ReadsModifiersAndKey) {
    struct Case {
        std::string_view text;
        std::uint8_t modifiers;
        std::string_view key;
    };
    const Case cases[] = {
        {"CommandOrControl+Alt+Shift+Space", modifier_control | modifier_alt | modifier_shift, "space"},
        {"commandorcontrol+ALT+shift+space", modifier_control | modifier_alt | modifier_shift, "space"},
        {"CmdOrCtrl+Q", modifier_control, "q"},
        {"Command+Option+a", modifier_control | modifier_alt, "a"},
        {"Ctrl+7", modifier_control, "7"},
        {"Super+F12", modifier_super, "F12"},
        {"Shift+f1", modifier_shift, "F1"},
        {"Alt+F24", modifier_alt, "F24"},
        {"Control+PageDown", modifier_control, "Next"},
        {"Esc", 0, "Escape"},
        {"Enter", 0, "Return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed->modifiers, c.modifiers);
        EXPECT_EQ(parsed->key, c.key);
    }
}

TEST(ParseAccelerator, RefusesWhatNamesNoCombination) {
    struct Case {
        std::string_view text;
        AcceleratorError error;
    };
    const Case cases[] = {
        {"", AcceleratorError::empty_part},
        {"Ctrl+", AcceleratorError::empty_part},
        {"+Space", AcceleratorError::empty_part},
        {"Ctrl++Space", AcceleratorError::empty_part},
        {"Ctrl+Alt", AcceleratorError::no_key},
        {"Space+Ctrl", AcceleratorError::key_not_last},
        {"A+B", AcceleratorError::key_not_last},
        {"Ctrl+Control+A", AcceleratorError::repeated_modifier},
        {"CommandOrControl+Ctrl+A", AcceleratorError::repeated_modifier},
        {"Hyper+A", AcceleratorError::unknown_name},
        {"Ctrl+Spacebar", AcceleratorError::unknown_name},
        {"Ctrl+F0", AcceleratorError::unknown_name},
        {"Ctrl+F25", AcceleratorError::unknown_name},
        {"Ctrl+F01", AcceleratorError::unknown_name},
        {"Ctrl+é", AcceleratorError::unknown_name},
        {"Ctrl + Space", AcceleratorError::unknown_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_accelerator(c.text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), c.error);
    }
}

}  // namespace
}  // namespace tavra::shell
