#include <gtest/gtest.h>

#include <string>

#include "core/url.hpp"

using namespace tavra::core;

namespace {

// The href a browser gives `input` resolved against `base`, or "<refused>".
std::string href_of(std::string_view input, const char* base = nullptr) {
    std::optional<Url> base_url;
    if (base != nullptr) {
        base_url = parse_url(base);
        if (!base_url) return "<base refused>";
    }
    const auto url = parse_url(input, base_url ? &*base_url : nullptr);
    return url ? url_href(*url) : "<refused>";
}

Url must_parse(std::string_view input) {
    auto url = parse_url(input);
    EXPECT_TRUE(url.has_value()) << input;
    return url.value_or(Url{});
}

}  // namespace

TEST(Url, ReadsLinksTheWayBrowsersDo) {
    struct Case {
        std::string_view input;
        const char* base;
        const char* href;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        // A backslash ends the authority of a special URL: the host is evil.test, not svc.host.
        {"https://evil.test\\@svc.host/x", nullptr, "https://evil.test/@svc.host/x"},
        {"https://svc.host\\.evil.test/", nullptr, "https://svc.host/.evil.test/"},
        {"https:\\\\svc.host\\a\\b", nullptr, "https://svc.host/a/b"},
        // ...but not of a non-special one, where it is path data.
        {"sc://h/a\\b", nullptr, "sc://h/a\\b"},
        // The last '@' ends the userinfo; earlier ones are encoded into it.
        {"https://a@b:c@svc.host/", nullptr, "https://a%40b:c@svc.host/"},
        {"https://us er:p@ss:w@svc.host/", nullptr, "https://us%20er:p%40ss%3Aw@svc.host/"},
        {"https://@svc.host/", nullptr, "https://svc.host/"},
        {"https://user@/", nullptr, "<refused>"},
        // Tabs and newlines vanish anywhere; C0 controls and spaces only at the ends.
        {"ht\ttps://svc.\nhost/p\rath?q\t=1#f\nr", nullptr, "https://svc.host/path?q=1#fr"},
        {"\x00\x01 https://svc.host/a b \x1f "sv, nullptr, "https://svc.host/a%20b"},
        {"https://svc.host/a\x01z"sv, nullptr, "https://svc.host/a%01z"},
        {"https://svc.host/\x7f"sv, nullptr, "https://svc.host/%7F"},
        {"https://svc\x01.host/"sv, nullptr, "<refused>"},
        // Dot segments, including their percent-encoded spellings.
        {"https://svc.host/a/%2e/b/%2E%2e/c", nullptr, "https://svc.host/a/c"},
        {"https://svc.host/a/b/.%2E/%2e.", nullptr, "https://svc.host/"},
        {"https://svc.host/a/..%2fb", nullptr, "https://svc.host/a/..%2fb"},
        {"https://svc.host/../../x", nullptr, "https://svc.host/x"},
        {"https://svc.host/a/.", nullptr, "https://svc.host/a/"},
        // Ports: default dropped, leading zeros read, out of range refused.
        {"https://svc.host:443/", nullptr, "https://svc.host/"},
        {"https://svc.host:0443/", nullptr, "https://svc.host/"},
        {"http://svc.host:443/", nullptr, "http://svc.host:443/"},
        {"wss://svc.host:443/", nullptr, "wss://svc.host/"},
        {"https://svc.host:/", nullptr, "https://svc.host/"},
        {"https://svc.host:65535/", nullptr, "https://svc.host:65535/"},
        {"https://svc.host:65536/", nullptr, "<refused>"},
        {"https://svc.host:99999999999999999999/", nullptr, "<refused>"},
        {"https://svc.host:8a/", nullptr, "<refused>"},
        // Hosts: case folded, percent-encoded ASCII decoded, forbidden code points refused.
        {"HTTPS://SVC.Host/Path", nullptr, "https://svc.host/Path"},
        {"https://%73vc.HOST/", nullptr, "https://svc.host/"},
        {"https://svc%2Fhost/", nullptr, "<refused>"},
        {"https://svc%25host/", nullptr, "<refused>"},
        {"https://svc host/", nullptr, "<refused>"},
        {"https:///", nullptr, "<refused>"},
        {"https://0x7f.1/", nullptr, "https://127.0.0.1/"},
        {"https://0177.0.0.01/", nullptr, "https://127.0.0.1/"},
        {"https://4294967295/", nullptr, "https://255.255.255.255/"},
        {"https://4294967296/", nullptr, "<refused>"},
        {"https://1.2.3.4.5/", nullptr, "<refused>"},
        {"https://example.1/", nullptr, "<refused>"},
        {"https://example.0x/", nullptr, "<refused>"},
        {"https://1.2.3.09/", nullptr, "<refused>"},
        {"https://1.2.3.4./", nullptr, "https://1.2.3.4/"},
        {"https://[0:0:0:0:0:FFFF:7f00:1]:8443/", nullptr, "https://[::ffff:7f00:1]:8443/"},
        {"https://[1:0:0:2:0:0:0:3]/", nullptr, "https://[1:0:0:2::3]/"},
        {"https://[::1.2.3.4]/", nullptr, "https://[::102:304]/"},
        {"https://[1::2::3]/", nullptr, "<refused>"},
        {"https://[::1/", nullptr, "<refused>"},
        // Empty and absent query and fragment stay apart.
        {"https://svc.host/?#", nullptr, "https://svc.host/?#"},
        {"https://svc.host", nullptr, "https://svc.host/"},
        // Query encoding: the apostrophe only for special schemes.
        {"https://svc.host/?a='b c'", nullptr, "https://svc.host/?a=%27b%20c%27"},
        {"sc://h/?a='b c'", nullptr, "sc://h/?a='b%20c'"},
        {"https://svc.host/é?é#é", nullptr, "https://svc.host/%C3%A9?%C3%A9#%C3%A9"},
        // Relative references.
        {"/api/desktop/v2/chat/history?limit=50", "https://desktop.quorvane.com",
         "https://desktop.quorvane.com/api/desktop/v2/chat/history?limit=50"},
        {"history?limit=50", "https://desktop.quorvane.com/api/chat/",
         "https://desktop.quorvane.com/api/chat/history?limit=50"},
        {"//other.host/x", "https://desktop.quorvane.com/a", "https://other.host/x"},
        {"\\\\other.host\\x", "https://desktop.quorvane.com/a", "https://other.host/x"},
        {"https:x", "https://h/a/b", "https://h/a/x"},
        {"?q", "https://h/a/b?x#y", "https://h/a/b?q"},
        {"#f", "https://h/a/b?x#y", "https://h/a/b?x#f"},
        {"", "https://h/a/b?x#y", "https://h/a/b?x"},
        {"../../../c", "https://h/a/b/", "https://h/c"},
        {"#frag", "mailto:x?q", "mailto:x?q#frag"},
        {"x", "mailto:x", "<refused>"},
        {"x", nullptr, "<refused>"},
        // Non-special URLs: opaque hosts and paths keep their case.
        {"vorn-quorvane://Auth/Callback?request=a&state=b&code=c", nullptr,
         "vorn-quorvane://Auth/Callback?request=a&state=b&code=c"},
        {"vorn-quorvane://h%C3%A9/é", nullptr, "vorn-quorvane://h%C3%A9/%C3%A9"},
        {"vorn-quorvane://a b/", nullptr, "<refused>"},
        {"vorn-quorvane:", nullptr, "vorn-quorvane:"},
        {"sc:/.//p", nullptr, "sc:/.//p"},
        {"sc:opaque  ?q", nullptr, "sc:opaque %20?q"},
        {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(href_of(c.input, c.base), c.href) << "input " << c.input << " base " << (c.base ? c.base : "-");
    }
}

TEST(Url, RefusalsSayWhyWhenTheInputIsOutOfScope) {
    const std::pair<std::string_view, UrlParseError> cases[] = {
        {"file:///etc/passwd", UrlParseError::FileScheme},
        {"FILE:x", UrlParseError::FileScheme},
        {"https://bücher.example/", UrlParseError::NeedsIdna},
        {"https://b%C3%BCcher.example/", UrlParseError::NeedsIdna},
        {"https://XN--bcher-kva.example/", UrlParseError::NeedsIdna},
        {"https://svc.host/\xff", UrlParseError::InvalidUtf8},
        {"https://svc.host/\xed\xa0\x80", UrlParseError::InvalidUtf8},  // an encoded surrogate
        {"https://svc.host/\xc0\xaf", UrlParseError::InvalidUtf8},      // an overlong '/'
        {"https://[::1", UrlParseError::Invalid},
    };
    for (const auto& [input, reason] : cases) {
        const auto url = parse_url_checked(input);
        ASSERT_FALSE(url.ok()) << input;
        EXPECT_EQ(url.error(), reason) << input;
    }
    const Url file_base{"file", "", "", std::string(), std::nullopt, false, {"etc"}, "", std::nullopt, std::nullopt};
    const auto relative = parse_url_checked("x", &file_base);
    ASSERT_FALSE(relative.ok());
    EXPECT_EQ(relative.error(), UrlParseError::FileScheme);
}

TEST(Url, PartsOfADeepLinkAndAServiceUrl) {
    const Url link = must_parse("vorn-quorvane://Auth/Callback?request=a&state=b&code=c");
    EXPECT_EQ(link.scheme, "vorn-quorvane");
    EXPECT_EQ(link.host, "Auth");
    EXPECT_EQ(link.path, (std::vector<std::string>{"Callback"}));
    EXPECT_EQ(link.query, "request=a&state=b&code=c");
    EXPECT_FALSE(link.fragment.has_value());
    EXPECT_EQ(url_origin_text(link), "null");

    const Url service = must_parse("HTTPS://User:Pw@Desktop.Quorvane.com:8443/a/b?#");
    EXPECT_EQ(service.username, "User");
    EXPECT_EQ(service.password, "Pw");
    EXPECT_EQ(url_host_port(service), "desktop.quorvane.com:8443");
    EXPECT_EQ(url_pathname(service), "/a/b");
    EXPECT_EQ(service.query, "");
    EXPECT_EQ(service.fragment, "");
    EXPECT_EQ(url_search(service), "");
    EXPECT_EQ(url_hash(service), "");
    EXPECT_EQ(url_origin_text(service), "https://desktop.quorvane.com:8443");

    const Url opaque = must_parse("mailto:Me@Example.com");
    EXPECT_TRUE(opaque.opaque_path);
    EXPECT_EQ(opaque.opaque_path_text, "Me@Example.com");
    EXPECT_FALSE(opaque.host.has_value());
}

TEST(Url, OriginsCompareSchemeHostAndPort) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"https://svc.host/a", "https://SVC.host:443/b?q#f", true},
        {"https://svc.host/", "https://svc.host:8443/", false},
        {"https://svc.host/", "http://svc.host/", false},
        {"https://svc.host/", "https://other.host/", false},
        {"https://svc.host/", "wss://svc.host/", false},
        {"https://user:pw@svc.host/", "https://svc.host/", true},
        {"blob:https://svc.host/uuid", "https://svc.host/", true},
        {"blob:sc://svc.host/uuid", "blob:sc://svc.host/uuid", false},
        {"vorn-quorvane://auth/callback", "vorn-quorvane://auth/callback", false},
        {"sc:opaque", "sc:opaque", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_origin(must_parse(c.a), must_parse(c.b)), c.same) << c.a << " vs " << c.b;
    }
    const UrlOrigin origin = url_origin(must_parse("https://svc.host:8443/x"));
    EXPECT_FALSE(origin.opaque);
    EXPECT_EQ(origin.scheme, "https");
    EXPECT_EQ(origin.host, "svc.host");
    EXPECT_EQ(origin.port, 8443);
    EXPECT_TRUE(url_origin(must_parse("vorn-quorvane://auth/x")).opaque);
}

TEST(Url, SerialisationReadsBackToTheSameUrl) {
    for (const char* input : {"https://a%40b:c@svc.host:8443/a/%2F/b?q=%27#f", "sc:/.//p", "sc://h", "sc:///x/y",
                              "sc:opaque %20?q", "https://[::ffff:7f00:1]/", "vorn-quorvane://Auth/Callback?x"}) {
        const Url url = must_parse(input);
        const auto again = parse_url(url_href(url));
        ASSERT_TRUE(again.has_value()) << input;
        EXPECT_EQ(*again, url) << input;
    }
}
