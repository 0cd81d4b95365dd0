/*
 * Tests how enabled capabilities resolve into a table of shell operations with the windows granted
 * each one, and how a call is then judged by operation, window and page origin. The checks on the
 * application's own grants start from application_grants(), which resolves its configured
 * capabilities afresh. One test pins the shape of the table, another judges sample calls, and the
 * last reads the bridge script from disk so that script and grants cannot drift apart unnoticed.
 */
#include "app/command_grants.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application_config.hpp"

namespace tavra::app {
namespace {

GrantTable application_grants() {
    return resolve_command_grants(capability_definitions(), application_config().capabilities);
}

TEST(CommandGrants, ResolvesToTheTableOfBothWindowsAndTheMainWindow) {
    const GrantTable table = application_grants();
    std::size_t both = 0;
    std::size_t main_only = 0;
    std::set<std::string> modules;
    for (const auto& grant : table.entries) {
        modules.insert(std::string(grant.operation.module));
        // Vectors compare in order, so a grant listing avatar before main would count as
        // unexpected.
        if (grant.windows == std::vector<std::string>{"main", "avatar"}) {
            ++both;
        } else if (grant.windows == std::vector<std::string>{"main"}) {
            ++main_only;
        } else {
            ADD_FAILURE() << grant.operation.module << "." << grant.operation.name << " has unexpected windows";
        }
    }
    // A repeated or misspelt operation would merge or split entries and change these counts.
    EXPECT_EQ(table.entries.size(), 117u);
    // The two groups add up to the whole table, 93 + 24 = 117, so each entry belongs to one of
    // them.
    EXPECT_EQ(both, 93u);
    EXPECT_EQ(main_only, 24u);
    EXPECT_EQ(modules, (std::set<std::string>{"app", "event", "image", "menu", "notification", "path", "process",
                                              "resources", "tray", "updater", "webview", "window"}));
}

TEST(CommandGrants, DecidesByOperationWindowAndOrigin) {
    const GrantTable table = application_grants();
    struct Case {
        ShellOperation operation;
        std::string_view window;
        PageOrigin origin;
        GrantDecision decision;
    };
    // An operation without an entry is unknown whichever window asks, while one with an entry is
    // refused by window when the label is not listed, as for "settings" or the differently cased
    // "Main". The two remote rows repeat calls that are allowed above, so the origin alone changes
    // the decision.
    const std::vector<Case> cases = {
        {{"window", "hide"}, "main", PageOrigin::Application, GrantDecision::Allowed},
        {{"window", "hide"}, "avatar", PageOrigin::Application, GrantDecision::WindowNotGranted},
        {{"window", "start_dragging"}, "main", PageOrigin::Application, GrantDecision::Allowed},
        {{"window", "start_dragging"}, "avatar", PageOrigin::Application, GrantDecision::Allowed},
        {{"window", "toggle_maximize"}, "avatar", PageOrigin::Application, GrantDecision::Allowed},
        {{"event", "listen"}, "avatar", PageOrigin::Application, GrantDecision::Allowed},
        {{"event", "unlisten"}, "main", PageOrigin::Application, GrantDecision::Allowed},
        {{"resources", "release"}, "avatar", PageOrigin::Application, GrantDecision::Allowed},
        {{"updater", "check"}, "main", PageOrigin::Application, GrantDecision::Allowed},
        {{"updater", "check"}, "avatar", PageOrigin::Application, GrantDecision::WindowNotGranted},
        {{"updater", "download_and_install"}, "avatar", PageOrigin::Application, GrantDecision::WindowNotGranted},
        {{"process", "restart"}, "main", PageOrigin::Application, GrantDecision::Allowed},
        {{"process", "restart"}, "avatar", PageOrigin::Application, GrantDecision::WindowNotGranted},
        {{"notification", "notify"}, "avatar", PageOrigin::Application, GrantDecision::WindowNotGranted},
        {{"global_shortcut", "register"}, "main", PageOrigin::Application, GrantDecision::UnknownOperation},
        {{"deep_link", "get_current"}, "avatar", PageOrigin::Application, GrantDecision::UnknownOperation},
        {{"opener", "open_url"}, "main", PageOrigin::Application, GrantDecision::UnknownOperation},
        {{"window", "hide"}, "settings", PageOrigin::Application, GrantDecision::WindowNotGranted},
        {{"window", "hide"}, "Main", PageOrigin::Application, GrantDecision::WindowNotGranted},
        {{"window", "hide"}, "main", PageOrigin::Remote, GrantDecision::RemotePage},
        {{"event", "listen"}, "avatar", PageOrigin::Remote, GrantDecision::RemotePage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_shell_operation(table, c.operation, c.window, c.origin), c.decision)
            << c.operation.module << "." << c.operation.name << " from " << c.window;
    }
}

TEST(CommandGrants, RefusesAnUnknownCapability) {
    const std::vector<std::string> enabled = {"default", "tray"};
    // "tray" is a module in the grant table but not a capability, and an unknown name has to throw
    // instead of being skipped. The cast discards the result, since only the exception matters.
    EXPECT_THROW((void)resolve_command_grants(capability_definitions(), enabled), std::invalid_argument);
    // Enabling nothing is valid and grants nothing: the table is empty and no exception is thrown.
    EXPECT_TRUE(resolve_command_grants(capability_definitions(), {}).entries.empty());
}

// The page reaches the shell's operations only through the bridge script; every operation it names
// must be in the table, with the windows the page relies on.
TEST(CommandGrants, CoverEveryOperationTheBridgeCalls) {
    std::ifstream file(TAVRA_SHELL_BRIDGE_PATH);
    ASSERT_TRUE(file) << TAVRA_SHELL_BRIDGE_PATH;
    std::stringstream text;
    text << file.rdbuf();
    const std::string bridge = text.str();

    const GrantTable table = application_grants();
    // These operations must be refused to the avatar window; any other operation found in the
    // script must be allowed from both windows.
    const std::set<std::string> main_only = {"window.hide", "updater.check", "updater.download_and_install",
                                             "process.restart"};
    // Matches calls whose two names are string literals separated by a comma and one space, such
    // as callShell("window", "hide". The raw string needs its own delimiter because the pattern
    // contains a parenthesis followed by a quote, which would end a plain one.
    const std::regex call(R"re(callShell\("([a-z_]+)", "([a-z_]+)")re");
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(bridge.begin(), bridge.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string module = (*it)[1];
        const std::string name = (*it)[2];
        const std::string id = module + "." + name;
        seen.insert(id);
        const ShellOperation operation{module, name};
        EXPECT_EQ(check_shell_operation(table, operation, "main", PageOrigin::Application), GrantDecision::Allowed)
            << id;
        EXPECT_EQ(check_shell_operation(table, operation, "avatar", PageOrigin::Application),
                  main_only.contains(id) ? GrantDecision::WindowNotGranted : GrantDecision::Allowed)
            << id;
    }
    // The sets must be equal, so the test fails both when the script gains an operation and when
    // it loses one. It also fails if the pattern stops matching, where the loop above would check
    // nothing and pass.
    EXPECT_EQ(seen, (std::set<std::string>{"event.listen", "event.unlisten", "window.start_dragging", "window.hide",
                                           "updater.check", "updater.download_and_install", "resources.release",
                                           "process.restart"}));
}

}  // namespace
}  // namespace tavra::app
