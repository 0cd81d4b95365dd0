// The web-platform-tests URL conformance table: every case within this parser's scope must agree with
// the browsers part for part. Cases outside the scope are skipped by rule, never by name:
//   - file: as the input's scheme, the base's scheme or the expected result's scheme;
//   - hosts that need IDNA (UTS #46): the parser refuses them with NeedsIdna, and that refusal is
//     only accepted as a skip when the input really holds non-ASCII, a percent-encoded non-ASCII byte
//     or an "xn--" label, and the expected result is not a failure (a refusal there simply agrees).
// Inputs that are not UTF-8 or hold lone surrogates cannot occur: the JSON reader refuses the whole
// table for them.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/url.hpp"

using namespace tavra::core;

namespace {

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The scheme a browser would see, ignoring the characters it strips before parsing.
bool names_file_scheme(const std::string& text) {
    std::string cleaned;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
    }
    const auto begin =
        cleaned.find_first_not_of(std::string("\0 \x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f"
                                              "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b"
                                              "\x1c\x1d\x1e\x1f",
                                              31));
    return begin != std::string::npos && lower(cleaned.substr(begin, 5)) == "file:";
}

bool could_need_idna(const std::string& input) {
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (static_cast<unsigned char>(input[i]) >= 0x80) return true;
        const bool high_escape = input[i] == '%' && i + 1 < input.size() &&
                                 std::string_view("89abcdefABCDEF").find(input[i + 1]) != std::string_view::npos;
        if (high_escape) return true;
    }
    return lower(input).find("xn--") != std::string::npos;
}

struct Outcome {
    bool ok = false;
    UrlParseError error = UrlParseError::Invalid;
    Url url;
};

Outcome parse_case(const std::string& input, const nlohmann::json& base) {
    Outcome out;
    std::optional<Url> base_url;
    if (!base.is_null()) {
        auto parsed = parse_url_checked(base.get<std::string>());
        if (!parsed) {
            out.error = parsed.error();
            return out;
        }
        base_url = std::move(parsed).value();
    }
    auto parsed = parse_url_checked(input, base_url ? &*base_url : nullptr);
    if (!parsed) {
        out.error = parsed.error();
        return out;
    }
    out.ok = true;
    out.url = std::move(parsed).value();
    return out;
}

std::string part(const Url& url, const std::string& name) {
    if (name == "href") return url_href(url);
    if (name == "origin") return url_origin_text(url);
    if (name == "protocol") return url.scheme + ":";
    if (name == "username") return url.username;
    if (name == "password") return url.password;
    if (name == "host") return url_host_port(url);
    if (name == "hostname") return url.host.value_or("");
    if (name == "port") return url.port ? std::to_string(*url.port) : "";
    if (name == "pathname") return url_pathname(url);
    if (name == "search") return url_search(url);
    return url_hash(url);
}

}  // namespace

TEST(UrlConformance, EveryInScopeWebPlatformTestCaseAgrees) {
    std::ifstream file(std::string(TAVRA_TESTDATA_DIR) + "/urltestdata.json", std::ios::binary);
    ASSERT_TRUE(file) << "urltestdata.json not found";
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto table = nlohmann::json::parse(text.begin(), text.end());

    int run = 0, skipped_file = 0, skipped_idna = 0;
    for (const auto& entry : table) {
        if (entry.is_string()) continue;  // a comment line
        const auto input = entry.at("input").get<std::string>();
        const auto& base = entry.at("base");
        const bool expect_failure = entry.value("failure", false);
        SCOPED_TRACE("input " + nlohmann::json(input).dump() + " base " + base.dump());

        if (names_file_scheme(input) || (!base.is_null() && names_file_scheme(base.get<std::string>())) ||
            entry.value("protocol", "") == "file:") {
            ++skipped_file;
            continue;
        }
        const Outcome outcome = parse_case(input, base);
        if (!outcome.ok && outcome.error == UrlParseError::NeedsIdna && !expect_failure) {
            EXPECT_TRUE(could_need_idna(input)) << "needs_idna claimed for an ASCII host";
            ++skipped_idna;
            continue;
        }
        ++run;
        if (expect_failure) {
            EXPECT_FALSE(outcome.ok) << "accepted as " << url_href(outcome.url);
            continue;
        }
        if (!outcome.ok) {
            ADD_FAILURE() << "refused, expected " << entry.at("href").get<std::string>();
            continue;
        }
        for (const char* name : {"href", "origin", "protocol", "username", "password", "host", "hostname", "port",
                                 "pathname", "search", "hash"}) {
            if (!entry.contains(name)) continue;
            EXPECT_EQ(part(outcome.url, name), entry.at(name).get<std::string>()) << "part " << name;
        }
    }
    std::cout << "[wpt] cases run: " << run << "; skipped: file " << skipped_file << ", idna " << skipped_idna << '\n';
}
