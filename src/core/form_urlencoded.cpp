/*
 * Cuts a query at each '&', splits every non-empty piece at its first '=', then decodes both
 * halves and repairs their UTF-8. Splitting comes before decoding, so an escaped %26 or %3D stays
 * data.
 */
#include "core/form_urlencoded.hpp"

#include "core/text.hpp"
#include "core/url.hpp"

#include <cstddef>

namespace tavra::core {
namespace {

std::string plus_and_percent_decode(std::string_view s) {
    std::string spaced(s);
    // Plus signs are replaced before percent-decoding; the other way round, the '+' from %2B would
    // become a space too.
    for (char& ch : spaced) {
        if (ch == '+') ch = ' ';
    }
    return percent_decode(spaced);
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
            // With no '=', equals is npos and substr takes the whole piece as the name.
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
