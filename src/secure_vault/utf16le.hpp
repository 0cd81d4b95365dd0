#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavra::vault {

// Text secrets are stored as UTF-16 code units, low byte first, with no terminating zero, so that
// an entry moves unchanged between this store and a Windows credential store.

// `utf8` must be valid UTF-8. The result is sized exactly (no reallocation leaves copies behind).
[[nodiscard]] std::vector<std::uint8_t> encode_utf16le(std::string_view utf8);

// False for an odd number of bytes or an unpaired surrogate. On success `utf8` holds the text,
// written into an exactly sized buffer so the caller can wipe every copy.
[[nodiscard]] bool decode_utf16le(std::span<const std::uint8_t> bytes, std::string& utf8);

}  // namespace tavra::vault
