#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tavra::shell {

enum ModifierBit : std::uint8_t {
    ModifierControl = 1,
    ModifierAlt = 2,
    ModifierShift = 4,
    ModifierSuper = 8,
};

// A key combination read from its text, e.g. "CommandOrControl+Alt+Shift+Space".
struct Accelerator {
    std::uint8_t modifiers = 0;  // ModifierBit values
    std::string key;             // the key's X keysym name, e.g. "space", "a", "F5"
    bool operator==(const Accelerator&) const = default;
};

enum class AcceleratorError : std::uint8_t {
    EmptyPart,         // "", a leading, trailing or doubled "+"
    UnknownName,       // a part that names no modifier and no key
    NoKey,             // modifiers only
    KeyNotLast,        // a part after the key
    RepeatedModifier,  // "Ctrl+Control+A"
};

// Parts are separated by "+" and read without regard to ASCII case; every part but the last is a
// modifier. Command, CommandOrControl and their short forms mean Control here: no key on a PC
// keyboard is the Command key, and the tray spells the shortcut "⌘/Ctrl".
[[nodiscard]] Result<Accelerator, AcceleratorError> parse_accelerator(std::string_view text);

}  // namespace tavra::shell
