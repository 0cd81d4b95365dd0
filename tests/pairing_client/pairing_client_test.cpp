/*
 * Checks which addresses the pairing client may use and what it sends to them. A base address is
 * accepted first, then pairing_endpoint_url joins it with a path from the list for the task at
 * hand, while check_pairing_approval_url judges an address that the service supplied for the
 * browser. The last test sends a real request through the built client, with test routing leading
 * it to a local service. Refusals of the base and of endpoints are SetupRefused, those of an
 * approval address InvalidData.
 */
#include "pairing_client/pairing_client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pairing_client/pairing_endpoints.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_https_service.hpp"
#include "support/test_routing.hpp"

namespace tavra::pairing {
namespace {

// Has no final slash, so that a path can be appended directly; the parsed base, by contrast,
// prints with one.
const std::string kOrigin = "https://canary.quorvane.com";
// 26 small letters, 11 capitals, 2 signs and 4 digits make 43 characters. With the 8 of the prefix
// a request id has 51, the length that the cases below miss by one on either side.
const std::string kBody43 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJK-_0123";
const std::string kRequestId = "vrn_rq1_" + kBody43;

// A function that returns a value cannot use ASSERT_TRUE, so a failure is recorded and an empty
// address returned instead of reading a result that is not there.
core::Url base_url() {
    auto base = pairing_base_url();
    EXPECT_TRUE(base);
    return base ? *base : core::Url{};
}

TEST(PairingBase, OnlyTheBareHttpsOriginOfTheConfiguredHost) {
    // Fixes the host at compile time: the table below is written for this one and would be
    // meaningless for another.
    static_assert(kPairingHost == "canary.quorvane.com");
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"https://canary.quorvane.com/", true},
        {"https://canary.quorvane.com", true},       // the parser gives the root path
        {"https://CANARY.quorvane.com:443/", true},  // host lower-cased, default port dropped
        {"https://canary.quorvane.com:8443/", false},
        {"http://canary.quorvane.com/", false},
        {"https://desktop.quorvane.com/", false},
        {"https://canary.quorvane.com./", false},
        {"https://canary.quorvane.com.evil.test/", false},
        {"https://canary.quorvane.com/api/", false},
        {"https://canary.quorvane.com/?", false},  // an empty query is still a query
        {"https://canary.quorvane.com/#", false},
        {"canary.quorvane.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        auto base = parse_pairing_base(c.text, kPairingHost);
        EXPECT_EQ(base.ok(), c.ok) << c.text;
        if (!base) {
            EXPECT_EQ(base.error(), ProtocolErrorCode::SetupRefused) << c.text;
        }
    }

    // The client must carry the same base that pairing_base_url gives, since endpoint addresses
    // are built from it.
    auto built = build_pairing_client();
    ASSERT_TRUE(built);
    EXPECT_EQ(core::url_href(built->base), kOrigin + "/");
    EXPECT_EQ(built->base, base_url());
}

TEST(PairingEndpoints, EachListReachesItsOwnPathsOnly) {
    const core::Url base = base_url();
    const std::vector<std::string_view> all{kPairingStartPath,    kPairingRedeemPath,     kPairingTokenRefreshPath,
                                            kContextTimelinePath, kPairingChatStreamPath, kPairingMediaUploadPath};
    struct List {
        PairingEndpoints list;
        std::vector<std::string_view> allowed;
    };
    // Token refresh belongs to Timeline and Messaging but not to Pairing. Of the 3 x 6 = 18 pairs
    // tried, 7 are allowed and 11 must be refused.
    const List lists[] = {
        {PairingEndpoints::Pairing, {kPairingStartPath, kPairingRedeemPath}},
        {PairingEndpoints::Timeline, {kContextTimelinePath, kPairingTokenRefreshPath}},
        {PairingEndpoints::Messaging, {kPairingChatStreamPath, kPairingMediaUploadPath, kPairingTokenRefreshPath}},
    };
    for (const List& l : lists) {
        for (std::string_view path : all) {
            const bool allowed = std::find(l.allowed.begin(), l.allowed.end(), path) != l.allowed.end();
            auto url = pairing_endpoint_url(l.list, base, path);
            ASSERT_EQ(url.ok(), allowed) << static_cast<int>(l.list) << " " << path;
            if (url) {
                EXPECT_EQ(*url, kOrigin + std::string(path));
            } else {
                EXPECT_EQ(url.error(), ProtocolErrorCode::SetupRefused);
            }
        }
    }
    // The loop above compares the constants with themselves and would still pass if one were
    // changed, so the literal paths are fixed here.
    EXPECT_EQ(std::string(kPairingStartPath), "/api/desktop/v1/pairing/start");
    EXPECT_EQ(std::string(kPairingRedeemPath), "/api/desktop/v1/pairing/redeem");
    EXPECT_EQ(std::string(kPairingTokenRefreshPath), "/api/desktop/v1/token/refresh");
    EXPECT_EQ(std::string(kContextTimelinePath), "/api/desktop/v1/context/timeline");
    EXPECT_EQ(std::string(kPairingChatStreamPath), "/api/desktop/v1/chat/stream");
    EXPECT_EQ(std::string(kPairingMediaUploadPath), "/api/desktop/v1/media/upload");
}

TEST(PairingEndpoints, NearMissesAreRefusedInEveryList) {
    const core::Url base = base_url();
    for (PairingEndpoints list : {PairingEndpoints::Pairing, PairingEndpoints::Timeline, PairingEndpoints::Messaging}) {
        // A path must match a listed one as text, before any resolving. The one without a leading
        // slash and the one with /../ would both resolve to a real endpoint and are refused all
        // the same; the one starting with // would lead to another host.
        for (const char* path : {
                 "/api/desktop/v1/token/refresh/",
                 "/api/desktop/v1/token/refresh?x=1",
                 "/api/desktop/v1/token/Refresh",
                 "/API/desktop/v1/pairing/start",
                 "/api/desktop/v1/pairing/start#x",
                 "/api/desktop/v2/token/refresh",
                 "api/desktop/v1/chat/stream",
                 "//evil.test/api/desktop/v1/chat/stream",
                 "https://evil.test/api/desktop/v1/context/timeline",
                 "/api/desktop/v1/media/upload/../upload",
                 "",
                 "/",
             }) {
            auto url = pairing_endpoint_url(list, base, path);
            ASSERT_FALSE(url) << static_cast<int>(list) << " " << path;
            EXPECT_EQ(url.error(), ProtocolErrorCode::SetupRefused);
        }
    }
}

TEST(PairingApprovalAddress, OneWellFormedRequestOnTheApprovalPage) {
    const core::Url base = base_url();
    const std::string page = "/parear-dispositivo";
    const std::string ok = page + "?request=" + kRequestId;
    struct Case {
        std::string path;
        std::string opened;
    };  // empty `opened`: refused
    // The id is checked after percent-decoding, so %5F counts as an underscore, but the address
    // opened keeps the escape. Empty pieces between ampersands are ignored and kept as well, while
    // a second parameter, a repeated request or even an empty fragment is refused. In the case
    // with the backslash the parser treats it as a slash, which makes evil.test the host.
    const Case cases[] = {
        {ok, kOrigin + ok},
        {kOrigin + ok, kOrigin + ok},
        {"parear-dispositivo?request=" + kRequestId, kOrigin + ok},
        // The browser gets the parser's form of the address, not the service's text.
        {"/x/../parear-dispositivo?request=" + kRequestId, kOrigin + ok},
        {"https://CANARY.quorvane.com:443" + ok, kOrigin + ok},
        {page + "?&request=" + kRequestId + "&", kOrigin + page + "?&request=" + kRequestId + "&"},
        {page + "?request=vrn%5Frq1_" + kBody43, kOrigin + page + "?request=vrn%5Frq1_" + kBody43},
        // A well-formed id is accepted whatever the answer's own requestId is.
        {page + "?request=vrn_rq1_" + std::string(43, 'Z'),
         kOrigin + page + "?request=vrn_rq1_" + std::string(43, 'Z')},

        {ok + "&x=1", ""},
        {ok + "&request=" + kRequestId, ""},
        {ok + "#", ""},
        {ok + "#top", ""},
        {page + "/?request=" + kRequestId, ""},
        {"/Parear-dispositivo?request=" + kRequestId, ""},
        {"/autorizar-vorn?request=" + kRequestId, ""},
        {"https://evil.test" + ok, ""},
        {"https://evil.test\\@canary.quorvane.com" + ok, ""},
        {"//evil.test" + ok, ""},
        {"http://canary.quorvane.com" + ok, ""},
        {"https://canary.quorvane.com:8443" + ok, ""},
        {page, ""},
        {page + "?", ""},
        {page + "?request=", ""},
        {page + "?Request=" + kRequestId, ""},
        {page + "?request=" + kRequestId.substr(1), ""},  // 50 characters
        {ok + "a", ""},                                   // 52
        {ok.substr(0, ok.size() - 1) + "+", ""},          // "+" reads as a space
        {page + "?request=vrn_rq1_." + kBody43.substr(1), ""},
        {page + "?request=vrn_at1_" + kBody43, ""},
        {page + "?request=vrn_rq1_", ""},
    };
    for (const Case& c : cases) {
        auto url = check_pairing_approval_url(base, c.path);
        // ASSERT in both branches, because the next line reads the error or the address, and only
        // one of them exists.
        if (c.opened.empty()) {
            ASSERT_FALSE(url) << c.path;
            EXPECT_EQ(url.error(), ProtocolErrorCode::InvalidData) << c.path;
        } else {
            ASSERT_TRUE(url) << c.path;
            EXPECT_EQ(core::url_href(*url), c.opened) << c.path;
        }
    }
}

// One GET of the timeline through the pairing client, answered by `service` through `routing`.
void expect_timeline_request_reaches(test::TestHttpsService& service, const core::HttpRouting& routing) {
    // A named object, so the routing holds until the function returns; the request names the real
    // host and must still end at the test service.
    const test::ScopedTestRouting routed(routing);
    // The redirect points to a path on the same origin, so a client that followed it would come
    // back to this service and show up as a second request.
    service.answer("GET", std::string(kContextTimelinePath),
                   {302, {{"Location", kOrigin + std::string(kPairingStartPath)}}, {}, "", {}, 1, {}});

    auto client = build_pairing_client();
    ASSERT_TRUE(client);
    auto url = pairing_endpoint_url(PairingEndpoints::Timeline, client->base, kContextTimelinePath);
    ASSERT_TRUE(url);
    auto answer = core::read_http_answer(client->client, {"GET", *url, {}, "", std::nullopt, nullptr}, 1024);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u) << "a redirect is never followed";
    EXPECT_EQ(requests[0].target, kContextTimelinePath);
    // Compared with a list of one, so a header sent twice fails as well as a wrong value.
    EXPECT_EQ(requests[0].header_values("User-Agent"), std::vector<std::string>{"VornDesktop/2.4.19"});
    EXPECT_EQ(requests[0].header_values("Host"), std::vector<std::string>{"canary.quorvane.com"});
}

TEST(PairingClientRequests, ReachTheTestServiceAndTheSimulatorWithTheServiceUserAgent) {
    test::TestHttpsService service;
    expect_timeline_request_reaches(service, service.routing());

    // The same request again with a second service of its own, because the helper expects exactly
    // one recorded request.
    simulator::ServiceSimulator simulated;
    expect_timeline_request_reaches(simulated.http(), simulated.routing());
}

}  // namespace
}  // namespace tavra::pairing
