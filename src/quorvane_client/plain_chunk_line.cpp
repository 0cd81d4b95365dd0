#include "quorvane_client/plain_chunk_line.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/text.hpp"
#include "quorvane_client/connection_event_stream.hpp"

namespace tavra::quorvane {

namespace {

static_assert(std::endian::native == std::endian::little, "the byte scan reads words low byte first");

constexpr std::string_view kPrefix = R"(data: {"type":"chunk","content":")";
constexpr std::size_t kDataBlank = 6;  // "data: " ahead of the payload

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Marks the bytes of `w` that end the content or need a closer look: '"', '\\' and control characters.
// The lowest mark is exact, which is all the scan uses.
constexpr std::uint64_t stop_bytes(std::uint64_t w) noexcept {
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    const std::uint64_t zero_quote = (quote - kOnes) & ~quote;
    const std::uint64_t zero_backslash = (backslash - kOnes) & ~backslash;
    const std::uint64_t below_space = (w - kOnes * 0x20) & ~w;
    return (zero_quote | zero_backslash | below_space) & kHighs;
}

// Whether the non-ASCII bytes `high` (their top bits) of `w` are whole two-byte characters inside the
// word: a lead 0xC2..0xDF right before each continuation byte, and nothing else. Accented letters take
// this path without leaving the word loop; anything else is checked one character at a time.
constexpr bool whole_two_byte_characters(std::uint64_t w, std::uint64_t high) noexcept {
    const std::uint64_t lead = high & (w << 1);
    const std::uint64_t continuation = high & ~(w << 1);
    const std::uint64_t wide = lead & (w << 2);
    const std::uint64_t overlong = lead & ~((w << 3) | (w << 4) | (w << 5) | (w << 6));
    return wide == 0 && overlong == 0 && (lead >> 63) == 0 && continuation == (lead << 8);
}

bool is_special(unsigned char c) noexcept { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

// Index of the first byte at or after `i` that ends a plain run: a stop byte, or a non-ASCII byte
// that is not part of a two-byte character checked here; `n` when there is none.
std::size_t next_special(const char* p, std::size_t i, std::size_t n) noexcept {
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        const std::uint64_t stops = stop_bytes(word);
        std::uint64_t high = word & kHighs;
        if (stops != 0) high &= (stops & (~stops + 1)) - 1;  // only the bytes before the first stop
        if (high != 0 && !whole_two_byte_characters(word, high)) {
            return i + static_cast<std::size_t>(std::countr_zero(high)) / 8;
        }
        if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
        i += 8;
    }
    for (; i < n; ++i) {
        if (is_special(static_cast<unsigned char>(p[i]))) return i;
    }
    return n;
}

// Length of the valid UTF-8 character at `i` (a non-ASCII byte), or 0. Two-byte characters, the
// accented letters of most replies, are checked here; longer ones by the general check.
std::size_t utf8_character_length(const char* p, std::size_t i, std::size_t n) noexcept {
    const auto lead = static_cast<unsigned char>(p[i]);
    if (lead >= 0xC2 && lead <= 0xDF) {
        return i + 1 < n && (static_cast<unsigned char>(p[i + 1]) & 0xC0) == 0x80 ? 2 : 0;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : 3;
    if (lead < 0xE0 || n - i < length || !core::is_valid_utf8(std::string_view(p + i, length))) return 0;
    return length;
}

char simple_escape(char c) noexcept {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;  // "\u" and anything unknown: the general path decides
    }
}

// Finds the closing quote of the content that starts at `i`; gives its index, or 0 when the content
// holds a control character or an escape other than the simple ones, or does not end in `p[..n)`.
std::size_t find_closing_quote(const char* p, std::size_t i, std::size_t n, bool& escaped) noexcept {
    for (;;) {
        i = next_special(p, i, n);
        if (i >= n) return 0;
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8_character_length(p, i, n);
            if (length == 0) return 0;
            i += length;
            continue;
        }
        if (c == '"') return i;
        if (p[i] != '\\' || i + 1 >= n || simple_escape(p[i + 1]) == 0) return 0;
        escaped = true;
        i += 2;
    }
}

void append_unescaped(std::string_view content, std::string& reply) {
    for (;;) {
        const std::size_t backslash = content.find('\\');
        reply.append(content.substr(0, backslash));
        if (backslash == std::string_view::npos) return;
        reply.push_back(simple_escape(content[backslash + 1]));
        content.remove_prefix(backslash + 2);
    }
}

}  // namespace

std::size_t read_plain_chunk_line(std::string_view bytes, std::string& reply) {
    if (!bytes.starts_with(kPrefix)) return 0;
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    bool escaped = false;
    const std::size_t quote = find_closing_quote(p, kPrefix.size(), n, escaped);
    if (quote <= kPrefix.size()) return 0;  // not closed here, or an empty content

    std::size_t end = quote + 1;
    if (end >= n || p[end] != '}') return 0;
    ++end;
    const bool cr = end < n && p[end] == '\r';
    if (cr) ++end;
    if (end >= n || p[end] != '\n' || end - kDataBlank - (cr ? 1 : 0) > kEventStreamLimit) return 0;

    const std::string_view content(p + kPrefix.size(), quote - kPrefix.size());
    if (escaped) {
        append_unescaped(content, reply);
    } else {
        reply.append(content);
    }
    return end + 1;
}

}  // namespace tavra::quorvane
