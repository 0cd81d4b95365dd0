/*
 * Checks how shortcut text such as "Ctrl+7" becomes a set of modifier bits and a key name, and
 * which error each malformed text gets. Both tests walk a table; a parse is asserted to have the
 * expected outcome before its value or error is read.
 */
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
    // Several spellings share one result: CommandOrControl, CmdOrCtrl, Command, Ctrl and Control
    // all set ModifierControl, and Option sets ModifierAlt. Case does not matter on input, but the
    // key comes out in one fixed form: "Q" as "q", "f1" as "F1", "PageDown" as "Next". A key
    // without modifiers is accepted.
    const Case cases[] = {
        {"CommandOrControl+Alt+Shift+Space", ModifierControl | ModifierAlt | ModifierShift, "space"},
        {"commandorcontrol+ALT+shift+space", ModifierControl | ModifierAlt | ModifierShift, "space"},
        {"CmdOrCtrl+Q", ModifierControl, "q"},
        {"Command+Option+a", ModifierControl | ModifierAlt, "a"},
        {"Ctrl+7", ModifierControl, "7"},
        {"Super+F12", ModifierSuper, "F12"},
        {"Shift+f1", ModifierShift, "F1"},
        {"Alt+F24", ModifierAlt, "F24"},
        {"Control+PageDown", ModifierControl, "Next"},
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
    // Repeats are judged by the modifier and not by its spelling, so Ctrl with Control is refused.
    // Spaces are not trimmed, which makes "Ctrl " an unknown name. Function keys run from F1 to
    // F24 without leading zeros.
    const Case cases[] = {
        {"", AcceleratorError::EmptyPart},
        {"Ctrl+", AcceleratorError::EmptyPart},
        {"+Space", AcceleratorError::EmptyPart},
        {"Ctrl++Space", AcceleratorError::EmptyPart},
        {"Ctrl+Alt", AcceleratorError::NoKey},
        {"Space+Ctrl", AcceleratorError::KeyNotLast},
        {"A+B", AcceleratorError::KeyNotLast},
        {"Ctrl+Control+A", AcceleratorError::RepeatedModifier},
        {"CommandOrControl+Ctrl+A", AcceleratorError::RepeatedModifier},
        {"Hyper+A", AcceleratorError::UnknownName},
        {"Ctrl+Spacebar", AcceleratorError::UnknownName},
        {"Ctrl+F0", AcceleratorError::UnknownName},
        {"Ctrl+F25", AcceleratorError::UnknownName},
        {"Ctrl+F01", AcceleratorError::UnknownName},
        {"Ctrl+é", AcceleratorError::UnknownName},
        {"Ctrl + Space", AcceleratorError::UnknownName},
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
