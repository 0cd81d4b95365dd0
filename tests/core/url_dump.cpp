// Reads "<input hex> <base hex or ->" lines and prints, per line, one JSON object with the parts the
// browser's URL object would answer, or the reason the parser refused. Hex keeps tabs, newlines and
// other control bytes in the inputs intact on their way through a line-based pipe.
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/url.hpp"

using namespace tavra::core;

namespace {

std::optional<std::string> from_hex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int high = nibble(hex[i]), low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

const char* reason_name(UrlParseError error) {
    switch (error) {
        case UrlParseError::Invalid: return "invalid";
        case UrlParseError::InvalidUtf8: return "invalid_utf8";
        case UrlParseError::FileScheme: return "file_scheme";
        case UrlParseError::NeedsIdna: return "needs_idna";
    }
    return "?";
}

nlohmann::json refusal(UrlParseError error) { return {{"ok", false}, {"reason", reason_name(error)}}; }

nlohmann::json dump(const std::string& input, const std::optional<std::string>& base_text) {
    std::optional<Url> base;
    if (base_text) {
        auto parsed = parse_url_checked(*base_text);
        if (!parsed) return refusal(parsed.error());
        base = std::move(parsed).value();
    }
    const auto url = parse_url_checked(input, base ? &*base : nullptr);
    if (!url) return refusal(url.error());
    return {
        {"ok", true},
        {"href", url_href(*url)},
        {"origin", url_origin_text(*url)},
        {"protocol", url->scheme + ":"},
        {"username", url->username},
        {"password", url->password},
        {"host", url_host_port(*url)},
        {"hostname", url->host.value_or("")},
        {"port", url->port ? std::to_string(*url->port) : ""},
        {"pathname", url_pathname(*url)},
        {"search", url_search(*url)},
        {"hash", url_hash(*url)},
    };
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto space = line.find(' ');
        const auto input = from_hex(line.substr(0, space));
        const std::string base_field = space == std::string::npos ? "-" : line.substr(space + 1);
        const auto base = base_field == "-" ? std::optional<std::string>() : from_hex(base_field);
        if (!input || (base_field != "-" && !base)) {
            std::cerr << "bad line: " << line << '\n';
            return 2;
        }
        std::cout << dump(*input, base).dump() << '\n';
    }
    return 0;
}
