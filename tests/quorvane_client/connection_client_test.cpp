/*
 * Checks which request addresses connection_endpoint_url gives out for a base and a path. The base
 * is taken from a client built by build_connection_client, and an accepted path must come back as
 * the service origin followed by the path unchanged. Paths off the fixed list give SetupRefused.
 * Completion lookups have a variable part, so they are built with completion_lookup_path and
 * judged by the shape of the id. The last test keeps the host but swaps the scheme, showing that a
 * listed path is not enough by itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorvane_client/connection_client.hpp"
#include "quorvane_client/connection_settings.hpp"

using namespace tavra;
using namespace tavra::quorvane;

namespace {

const std::string kHost = "https://desktop.quorvane.com";
const std::string kLookup = "/api/desktop/v2/chat/completion?clientMessageId=";

// Returns the base by value, so it outlives the local client. EXPECT is used because gtest's fatal
// asserts need a function returning void.
core::Url base_url() {
    auto client = build_connection_client();
    EXPECT_TRUE(client);
    return client->base;
}

}  // namespace

TEST(ConnectionClient, BaseIsTheServiceOriginWithRootPath) {
    auto client = build_connection_client();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->base.scheme, "https");
    EXPECT_EQ(client->base.host, "desktop.quorvane.com");
    EXPECT_FALSE(client->base.port);
    EXPECT_EQ(core::url_pathname(client->base), "/");
    // kHost has no closing slash while the full address has one, which is why the tests below can
    // append a path to kHost without doubling the slash.
    EXPECT_EQ(core::url_href(client->base), kHost + "/");
}

TEST(ConnectionEndpoints, EveryListedPathJoinsToTheServiceOrigin) {
    const core::Url base = base_url();
    // The match covers the query too: history is accepted here with limit=50 and refused below
    // with limit=51 or with no query.
    for (const char* path :
         {"/api/desktop/v2/chat/stream", "/api/desktop/v2/media/upload", "/api/desktop/v2/token/refresh",
          "/api/desktop/v2/activity/inbox", "/api/desktop/v2/continuity/archive", "/api/desktop/v2/authorization/start",
          "/api/desktop/v2/continuity/timeline", "/api/desktop/v2/chat/history?limit=50",
          "/api/desktop/v2/authorization/complete", "/api/desktop/v2/activity/proactive/ack",
          "/api/desktop/v2/activity/proactive/claim", "/api/desktop/v2/activity/proactive/inbox",
          "/api/desktop/v2/activity/proactive/action", "/api/desktop/v2/authorization/complete-approved"}) {
        auto url = connection_endpoint_url(base, path);
        ASSERT_TRUE(url) << path;
        EXPECT_EQ(*url, kHost + path);
    }
}

TEST(ConnectionEndpoints, PathsOffTheListAreRefused) {
    const core::Url base = base_url();
    // Each entry strays from an accepted path in one respect, such as a closing slash, letter
    // case, version or fragment. The double-slash entry matters because ordinary URL resolution
    // would read evil.test as a new host.
    for (const char* path : {
             "/api/desktop/v2/chat/stream/",
             "/api/desktop/v2/Chat/stream",
             "/API/desktop/v2/chat/stream",
             "/api/desktop/v2/chat/history",
             "/api/desktop/v2/chat/history?limit=51",
             "/api/desktop/v2/chat/history?limit=50&x=1",
             "/api/desktop/v1/chat/stream",
             "",
             "/",
             "//evil.test/api/desktop/v2/chat/stream",
             "https://evil.test/api/desktop/v2/chat/stream",
             "/api/desktop/v2/chat/stream#x",
             "/api/desktop/v2/chat/completion?clientMessageIdx",
             "/api/desktop/v2/chat/completion",
             "/api/desktop/v2/authorization/complete-approved/x",
         }) {
        auto url = connection_endpoint_url(base, path);
        ASSERT_FALSE(url) << path;
        EXPECT_EQ(url.error(), ProtocolErrorCode::SetupRefused);
    }
}

TEST(ConnectionEndpoints, CompletionLookupIdRules) {
    const core::Url base = base_url();
    struct Case {
        std::string id;
        bool ok;
    };
    // Indexes count from 0: hyphens sit at 8, 13, 18 and 23, the 4 at index 14 and the variant
    // digit at index 19. The entries with % and # keep the length of 36, so only the check on hex
    // digits can refuse them.
    const Case cases[] = {
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f", true},
        {"3F2C6A1E-9B7D-4C1A-9E2F-0A1B2C3D4E5F", true},  // upper-case digits pass
        {"3f2c6a1e-9b7d-4c1a-ae2f-0a1b2c3d4e5f", true},
        {"3f2c6a1e-9b7d-4c1a-be2f-0a1b2c3d4e5f", true},
        {"3F2C6A1E-9B7D-4C1A-AE2F-0A1B2C3D4E5F", false},  // variant digit must be lower case
        {"3f2c6a1e-9b7d-4c1a-Be2f-0a1b2c3d4e5f", false},
        {"3f2c6a1e-9b7d-3c1a-8e2f-0a1b2c3d4e5f", false},   // not version 4
        {"3f2c6a1e-9b7d-4c1a-ce2f-0a1b2c3d4e5f", false},   // wrong variant
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5", false},    // 35 characters
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f0", false},  // 37 characters
        {"", false},
        {"3f2c6a1e_9b7d-4c1a-8e2f-0a1b2c3d4e5f", false},
        {"3f2c6a1e-9b7d-4c1a-8e2f_0a1b2c3d4e5f", false},
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5g", false},
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4%5f", false},
        {"3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e#f", false},
    };
    for (const Case& c : cases) {
        auto url = connection_endpoint_url(base, completion_lookup_path(c.id));
        EXPECT_EQ(static_cast<bool>(url), c.ok) << c.id;
        if (c.ok && url) {
            EXPECT_EQ(*url, kHost + kLookup + c.id);
        }
    }
}

TEST(ConnectionEndpoints, GuardsHoldForABaseOffHttps) {
    // Should the base ever change, a listed path still never leaves an HTTPS origin.
    auto http_base = core::parse_url("http://desktop.quorvane.com");
    ASSERT_TRUE(http_base);
    // The same path passes against the https base above, so this refusal comes from the scheme.
    EXPECT_FALSE(connection_endpoint_url(*http_base, "/api/desktop/v2/chat/stream"));
}
