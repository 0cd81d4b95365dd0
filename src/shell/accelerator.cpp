/*
 * Reads a shortcut text from left to right, one part between plus signs at a time. Each part is
 * looked up as a modifier first and as a key second. Modifiers gather as bits, and the key is kept
 * as its keysym name. The first part that breaks a rule ends the parse with its error, so
 * "Ctrl+Shift+a" gives modifiers 1 | 4 = 5 and key "a", while "Ctrl+Shift" gives NoKey.
 */
#include "shell/accelerator.hpp"

#include <array>
#include <optional>

namespace tavra::shell {
namespace {

char lower_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

struct NamedModifier {
    std::string_view name;
    ModifierBit bit;
};

// Several names share one bit, so the parser's check for repeats works on meaning, not spelling:
// "Ctrl+Cmd+A" is refused as well.
constexpr std::array kModifiers{
    NamedModifier{"CommandOrControl", ModifierControl},
    NamedModifier{"CmdOrCtrl", ModifierControl},
    NamedModifier{"Command", ModifierControl},
    NamedModifier{"Cmd", ModifierControl},
    NamedModifier{"Control", ModifierControl},
    NamedModifier{"Ctrl", ModifierControl},
    NamedModifier{"Alt", ModifierAlt},
    NamedModifier{"Option", ModifierAlt},
    NamedModifier{"Shift", ModifierShift},
    NamedModifier{"Super", ModifierSuper},
};

struct NamedKey {
    std::string_view name;
    std::string_view keysym;
};

constexpr std::array kNamedKeys{
    NamedKey{"Space", "space"},
    NamedKey{"Enter", "Return"},
    NamedKey{"Return", "Return"},
    NamedKey{"Tab", "Tab"},
    NamedKey{"Escape", "Escape"},
    NamedKey{"Esc", "Escape"},
    NamedKey{"Backspace", "BackSpace"},
    NamedKey{"Delete", "Delete"},
    NamedKey{"Insert", "Insert"},
    NamedKey{"Home", "Home"},
    NamedKey{"End", "End"},
    NamedKey{"PageUp", "Prior"},
    NamedKey{"PageDown", "Next"},
    NamedKey{"Up", "Up"},
    NamedKey{"Down", "Down"},
    NamedKey{"Left", "Left"},
    NamedKey{"Right", "Right"},
};

std::optional<ModifierBit> modifier_named(std::string_view part) noexcept {
    for (const NamedModifier& m : kModifiers) {
        if (equals_ignoring_case(part, m.name)) return m.bit;
    }
    return std::nullopt;
}

// Letters and digits stand for themselves, F1 to F24 for the function keys.
std::optional<std::string> key_named(std::string_view part) {
    for (const NamedKey& k : kNamedKeys) {
        if (equals_ignoring_case(part, k.name)) return std::string(k.keysym);
    }
    // Letters come out in lower case, so "A" and "a" give the same key and Shift has to be named
    // as its own part. A lone "F" is the letter and ends here, which leaves at least two
    // characters for the function-key branch.
    if (part.size() == 1) {
        const char c = lower_ascii(part[0]);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
        return std::nullopt;
    }
    // Reading part[0] relies on the parser having refused empty parts. The size limit leaves at
    // most two digits, so the number stays below 100.
    if ((part[0] == 'F' || part[0] == 'f') && part.size() <= 3) {
        int number = 0;
        for (char c : part.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        // Refuses a leading zero and numbers out of range: "F5" and "F24" pass, "F05", "F0" and
        // "F25" do not.
        if (part[1] != '0' && number >= 1 && number <= 24) {
            // Appended rather than "F" + text: GCC 12 at -O3 warns falsely about the concatenation.
            std::string key = "F";
            key += std::to_string(number);
            return key;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<Accelerator, AcceleratorError> parse_accelerator(std::string_view text) {
    Accelerator accelerator;
    bool have_key = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        const std::string_view part = text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
        // Tested before the key rule, so "A+" reports EmptyPart, not KeyNotLast. A plus sign
        // cannot itself be the key, since "Ctrl++" also yields an empty part.
        if (part.empty()) return AcceleratorError::EmptyPart;
        // Comes before the name lookup, so whatever follows the key gives KeyNotLast, even a part
        // that names nothing.
        if (have_key) return AcceleratorError::KeyNotLast;
        if (const auto modifier = modifier_named(part)) {
            if (accelerator.modifiers & *modifier) return AcceleratorError::RepeatedModifier;
            accelerator.modifiers = static_cast<std::uint8_t>(accelerator.modifiers | *modifier);
        } else if (auto key = key_named(part)) {
            accelerator.key = std::move(*key);
            have_key = true;
        } else {
            return AcceleratorError::UnknownName;
        }
        if (plus == std::string_view::npos) break;
        // After a trailing plus this equals the text's size, which substr still allows; the next
        // round then sees an empty part.
        start = plus + 1;
    }
    if (!have_key) return AcceleratorError::NoKey;
    return accelerator;
}

}  // namespace tavra::shell
