#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tavra::core {

// A URL as the WHATWG URL Standard parses it (the way browsers read links), not as RFC 3986 does:
// the two disagree on inputs such as "https://evil.test\@service.host/", which a browser sends to
// evil.test. Every text part is stored already percent-encoded, exactly as it is serialised.
struct Url {
    std::string scheme;                   // lower-case, without ':'
    std::string username, password;       // percent-encoded
    std::optional<std::string> host;      // domain (lower-case ASCII), IPv4 dotted, "[ipv6]", or opaque host
    std::optional<std::uint16_t> port;    // none when absent or equal to the scheme's default
    bool opaque_path = false;             // e.g. "mailto:x": no hierarchy below the scheme
    std::vector<std::string> path;        // segments, when !opaque_path
    std::string opaque_path_text;         // when opaque_path
    std::optional<std::string> query;     // without '?'; empty is not absent
    std::optional<std::string> fragment;  // without '#'; empty is not absent

    friend bool operator==(const Url&, const Url&) = default;
};

enum class UrlParseError {
    Invalid,      // not a URL for a browser either
    InvalidUtf8,  // the input bytes are not UTF-8
    FileScheme,   // file: URLs (as input or base) are not supported
    NeedsIdna,    // a special-scheme host that still holds non-ASCII after percent-decoding, or an
                  // "xn--" label: both need UTS #46 processing, which this parser does not carry
};

// Parses `input`, resolving it against `base` when it is relative.
[[nodiscard]] Result<Url, UrlParseError> parse_url_checked(std::string_view input, const Url* base = nullptr);
[[nodiscard]] std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

// http, https, ws, wss, ftp (and file, which the parser refuses).
[[nodiscard]] bool is_special_scheme(std::string_view scheme);
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

// "%XX" (either case) becomes the byte it names; a '%' without two hex digits after it stays as typed.
[[nodiscard]] std::string percent_decode(std::string_view text);

// The serialisations that the browser's URL object answers for href, pathname, search, hash and host.
[[nodiscard]] std::string url_href(const Url& url);
[[nodiscard]] std::string url_pathname(const Url& url);
[[nodiscard]] std::string url_search(const Url& url);     // "" when the query is absent or empty
[[nodiscard]] std::string url_hash(const Url& url);       // "" when the fragment is absent or empty
[[nodiscard]] std::string url_host_port(const Url& url);  // host plus ":port" when the port is not default

struct UrlOrigin {
    bool opaque = true;
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
};

// Tuple origin for http, https, ws, wss and ftp (and blob: URLs wrapping an http(s) URL); opaque otherwise.
[[nodiscard]] UrlOrigin url_origin(const Url& url);
// Opaque origins never compare equal, not even to themselves: this program only ever asks whether
// two URLs share a tuple origin.
[[nodiscard]] bool same_origin(const Url& a, const Url& b);
[[nodiscard]] std::string url_origin_text(const Url& url);  // "https://host[:port]" or "null"

}  // namespace tavra::core
