/*
 * Checks, decodes, trims, encodes and repairs UTF-8 text. is_valid_utf8 and utf8_with_replacement
 * accept arbitrary bytes and apply the same sequence rules, one answering yes or no, the other
 * substituting U+FFFD. decode_utf8_at, the counter and the trimmer do not validate, so their
 * results are meaningful only for text already known to be well formed. No state is kept between
 * calls.
 */
#include "core/text.hpp"

#include <string>

namespace tavra::core {

namespace {

// Length of the sequence that starts at `lead` and the valid range of its second byte; 0 for an
// invalid lead byte. Narrowed second-byte ranges exclude overlong forms, surrogates and > U+10FFFF.
struct LeadInfo {
    std::uint8_t length;
    std::uint8_t second_low;
    std::uint8_t second_high;
};

// The order of the tests matters: E0, ED, F0 and F4 need narrower second bytes, so each is tested
// before the wider range that would otherwise take it in or reject it.
constexpr LeadInfo lead_info(std::uint8_t lead) noexcept {
    if (lead < 0x80) return {1, 0, 0};
    // 0x80 to 0xBF are continuation bytes, and C0 and C1 could only start overlong forms.
    if (lead < 0xC2) return {0, 0, 0};
    if (lead < 0xE0) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead < 0xF0) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead < 0xF4) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII are the common case in service answers.
        while (i + 8 <= n) {
            std::uint64_t word;
            // Copying the bytes avoids an unaligned read through a cast pointer.
            __builtin_memcpy(&word, p + i, 8);
            // A set top bit in one of the eight bytes means non-ASCII; the code below then
            // advances one character before words are tried again.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const LeadInfo info = lead_info(p[i]);
        if (info.length == 0) return false;
        if (info.length == 1) {
            ++i;
            continue;
        }
        // Checked before the later bytes are read, so a sequence cut off at the end is rejected
        // without reading past it.
        if (n - i < info.length) return false;
        if (p[i + 1] < info.second_low || p[i + 1] > info.second_high) return false;
        for (std::size_t k = 2; k < info.length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
        }
        i += info.length;
    }
    return true;
}

bool is_unicode_white_space(char32_t c) noexcept {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2000:
        case 0x2001:
        case 0x2002:
        case 0x2003:
        case 0x2004:
        case 0x2005:
        case 0x2006:
        case 0x2007:
        case 0x2008:
        case 0x2009:
        case 0x200A:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return false;
    }
}

// Needs pos below s.size() and moves it past the character, so loops always progress. E2 80 89
// gives 0x2, then 0x80, then 0x2009, with pos three further on.
char32_t decode_utf8_at(std::string_view s, std::size_t& pos) noexcept {
    const auto b0 = static_cast<std::uint8_t>(s[pos]);
    const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // A cut-off sequence uses up the rest of the text and yields the replacement character.
    if (pos + len > s.size()) {
        pos = s.size();
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[pos + k]) & 0x3F);
    pos += len;
    return c;
}

std::size_t utf8_code_point_count(std::string_view s) noexcept {
    std::size_t count = 0;
    for (char ch : s) {
        // Counts the bytes that are not continuations, one per character: C3 A9 adds 1.
        if ((static_cast<std::uint8_t>(ch) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// Returns a view into the caller's bytes, valid only as long as they are. Text that is all white
// space gives an empty view.
std::string_view trim_unicode_white_space(std::string_view s) noexcept {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!is_unicode_white_space(decode_utf8_at(s, next))) break;
        begin = next;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Steps back over continuation bytes to the lead byte, since decoding only works forwards;
        // begin stops the walk.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t probe = start;
        if (!is_unicode_white_space(decode_utf8_at(s, probe))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

// The caller passes a valid code point; surrogates and values above U+10FFFF are not checked.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_with_replacement(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t needed = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t seen = 0;
        std::size_t next = i + 1;
        // Only the second byte has the narrowed range; the scan stops before the first byte that
        // does not fit.
        while (seen < needed && next < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[next]);
            if (byte < (seen == 0 ? low : 0x80) || byte > (seen == 0 ? high : 0xBF)) break;
            ++seen;
            ++next;
        }
        if (seen == needed) {
            out.append(bytes.substr(i, needed + 1));
        } else {
            out += kReplacement;
        }
        // The byte that broke a sequence is read again as a possible lead, so it isn't lost: E2 82
        // 41 gives one replacement character, then A.
        i = next;
    }
    return out;
}

}  // namespace tavra::core
