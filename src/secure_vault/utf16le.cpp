/*
 * Converts text between UTF-8 and little-endian UTF-16 in two passes each way. The first pass
 * measures and the second writes into a buffer reserved at that size. Decoding runs one walker for
 * both passes, so measuring also proves the input well formed, and a refused input leaves the
 * caller's string untouched.
 */
#include "secure_vault/utf16le.hpp"

#include "core/text.hpp"

namespace tavra::vault {

namespace {

void put_unit(std::vector<std::uint8_t>& out, char32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

std::size_t utf8_length(char32_t cp) noexcept { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Reads the code points of `bytes` and hands each to `emit`; false on an unpaired surrogate.
template <class Emit>
bool for_each_code_point(std::span<const std::uint8_t> bytes, Emit&& emit) {
    // Reads two bytes, so the span must have an even length; decode_utf16le checks that before it
    // calls the walker.
    const auto unit_at = [&](std::size_t i) -> char32_t { return bytes[i] | (char32_t{bytes[i + 1]} << 8); };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t unit = unit_at(i);
        // A low half is valid only after a high one, and those are consumed together below, so one
        // met here is unpaired.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit < 0xD800 || unit > 0xDBFF) {
            emit(unit);
            continue;
        }
        if (i + 2 >= bytes.size()) return false;
        const char32_t low = unit_at(i + 2);
        if (low < 0xDC00 || low > 0xDFFF) return false;
        // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        emit(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> encode_utf16le(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < utf8.size();) units += core::decode_utf8_at(utf8, pos) >= 0x10000 ? 2 : 1;
    std::vector<std::uint8_t> out;
    out.reserve(units * 2);
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = core::decode_utf8_at(utf8, pos);
        if (cp < 0x10000) {
            put_unit(out, cp);
        } else {
            // The reverse of the decoder's sum: U+1F600 leaves 0xF600, whose upper bits 0x3D give
            // D83D and lower ten bits 0x200 give DE00.
            put_unit(out, 0xD800 + ((cp - 0x10000) >> 10));
            put_unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

bool decode_utf16le(std::span<const std::uint8_t> bytes, std::string& utf8) {
    if (bytes.size() % 2 != 0) return false;
    std::size_t length = 0;
    if (!for_each_code_point(bytes, [&](char32_t cp) { length += utf8_length(cp); })) return false;
    utf8.clear();
    utf8.reserve(length);
    return for_each_code_point(bytes, [&](char32_t cp) { core::append_utf8(utf8, cp); });
}

}  // namespace tavra::vault
