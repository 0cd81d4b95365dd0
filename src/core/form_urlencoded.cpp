#include "core/form_urlencoded.hpp"

#include "core/url.hpp"

#include <cstddef>

namespace tavra::core {
namespace {

std::string plus_and_percent_decode(std::string_view s) {
    std::string spaced(s);
    for (char& ch : spaced) {
        if (ch == '+') ch = ' ';
    }
    return percent_decode(spaced);
}

// UTF-8 decoding as the WHATWG Encoding Standard does it: each maximal ill-formed subsequence becomes
// one U+FFFD and the byte that broke it is read again. A byte order mark is kept as data.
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
        i = next;
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view sequence = query.substr(start, end - start);
        if (!sequence.empty()) {
            const std::size_t equals = sequence.find('=');
            const std::string_view name = sequence.substr(0, equals);
            const std::string_view value =
                equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1);
            pairs.emplace_back(utf8_with_replacement(plus_and_percent_decode(name)),
                               utf8_with_replacement(plus_and_percent_decode(value)));
        }
        start = end + 1;
    }
    return pairs;
}

}  // namespace tavra::core
