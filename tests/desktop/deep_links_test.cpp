/*
 * Checks how the text of a deep link event becomes a login completion task, and how links from
 * start-up and later ones reach the same handling. Each test hands links to an app that is
 * awaiting approval, then calls finished(), which destroys the app and so waits for its tasks, and
 * compares the journal they left. The app is gone after that call, while the shell and its windows
 * can still be examined.
 */
#include "desktop/deep_links.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/desktop_notifier_recorder.hpp"
#include "commands/link_authorization.hpp"
#include "desktop/setup.hpp"
#include "desktop_fixture.hpp"
#include "secure_vault/credential_store_memory.hpp"

namespace tavra::desktop {
namespace {

using Entries = std::vector<std::string>;

// A completion task is seen by what a link that cannot complete does while the connection awaits
// approval: it ends the wait with the failure notification and brings the main window forward.
struct LinkFixture : DesktopFixture {
    // Declared before the app so that it outlives it: the notifier writes here, and finished()
    // reads it after the app has gone.
    commands::EffectJournal journal;
    std::unique_ptr<DesktopApp> app = std::make_unique<DesktopApp>();

    LinkFixture() {
        app->credential_store = std::make_unique<vault::MemoryCredentialStore>();
        app->notifier = std::make_unique<commands::DesktopNotifierRecorder>(journal);
        app->write_error_line = [](std::string_view) {};
        // Without a wait in progress, a link that cannot complete would have nothing to end.
        quorvane::set_connection_status(app->connection,
                                        {quorvane::ConnectionWord::Authorizing, quorvane::BrowserWord::Opened, {}});
        add_main();
    }

    // Ends the worker pool, which runs every task already started first.
    Entries finished() {
        app.reset();
        return journal.entries();
    }
};

const std::string kFailureNotice =
    "notify " + std::string(commands::kLinkFailureTitle) + " | " + std::string(commands::kLinkFailureBody);

TEST(DeepLinkEvent, APayloadThatDoesNotReadWholeStartsNothing) {
    // One bad entry spoils the whole list: a good link followed by a non-URL, a number or trailing
    // text starts nothing, not even for the good one.
    for (std::string_view payload :
         {"[]", "", "null", R"("vorn-quorvane://auth/callback")", R"(["vorn-quorvane://auth/callback","not a url"])",
          R"(["vorn-quorvane://auth/callback"] [])", R"(["vorn-quorvane://auth/callback",1])"}) {
        LinkFixture f;
        handle_deep_link_event(*f.app, f.shell, payload);
        EXPECT_EQ(f.finished(), Entries{}) << payload;
    }
}

TEST(DeepLinkEvent, EveryReadablePayloadReachesACompletionTask) {
    // Whitespace around the list is accepted, an unrelated link may come first, and the scheme
    // matches in any letter case.
    for (std::string_view payload : {" \t\r\n[\"vorn-quorvane://auth/callback\"] \n",
                                     R"(["https://tavra.example/", "VORN-QUORVANE://auth/callback"])"}) {
        LinkFixture f;
        handle_deep_link_event(*f.app, f.shell, payload);
        EXPECT_EQ(f.finished(), Entries{kFailureNotice}) << payload;
        EXPECT_TRUE(f.shell.windows.at("main").visible);
    }
}

TEST(DeepLinkSetup, HandsTheStartUpLinkOverOnceAndListensForLaterOnes) {
    LinkFixture f;
    // Taken before anyone listens, so connecting has to pick it up afterwards.
    f.links.take_launch_arguments(std::vector<std::string>{"vorn-quorvane://auth/callback?code=1"});
    connect_deep_links(*f.app, f.shell, f.links);
    EXPECT_EQ(f.finished(), Entries{kFailureNotice});

    LinkFixture later;
    connect_deep_links(*later.app, later.shell, later.links);
    // These arrive after the subscription and so through the listener. Two lists are handed over,
    // yet a single notice is expected.
    later.links.take_launch_arguments(std::vector<std::string>{"vorn-quorvane://auth/callback", "extra"});
    later.links.take_launch_arguments(std::vector<std::string>{"vorn-quorvane://auth/callback"});
    EXPECT_EQ(later.finished(), Entries{kFailureNotice});
}

TEST(DeepLinkSetup, SetupFailsWithoutTheDeepLinkService) {
    LinkFixture f;
    f.shell.deep_link_service = nullptr;
    const auto failed = setup_app(f.shell, *f.app);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().step, SetupStep::DeepLinkSubscription);
}

}  // namespace
}  // namespace tavra::desktop
