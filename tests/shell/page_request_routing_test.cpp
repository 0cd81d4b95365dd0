/*
 * Checks how one bridge message from a page ends in a single outcome: a refusal, a shell effect
 * with its answer, or a command passed to a runner. The fixture reads the message text, routes it
 * against the application's own grant table and notes what the runner was given. An answer can
 * leave by two ways, in the returned route or through the page's reply object, and the tests keep
 * the two apart.
 */
#include "shell/page_request_routing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/application_config.hpp"

namespace tavra::shell {
namespace {

using app::PageOrigin;

// What reached the command runner, if anything.
struct HandedCommand {
    std::string name;
    std::string window_label;
    // Lets an optional hand-over be compared as a whole, so that "not handed over" differs from a
    // hand-over with the wrong name or window.
    bool operator==(const HandedCommand&) const = default;
};

class PageRequestRouting : public testing::Test {
protected:
    PageRoute route(const std::string& message, PageOrigin origin, bool command_known = true) {
        // The lambda refers to the command_known parameter, so the runner must not be called after
        // this method returns; the tests rely on routing calling it at once.
        const CommandRunner runner = [&](PageCommandCall call) {
            // Noted before command_known is looked at, so a command the runner turns down still
            // counts as handed over.
            handed_ = HandedCommand{call.name, call.window_label};
            if (command_known) call.reply.resolve("\"feito\"");
            return command_known;
        };
        const PageRequestSource source{grants_, ShellModules{true}, "main", origin, subscriptions_};
        return route_page_request(source, read_bridge_request(message), reply_, runner);
    }

    app::GrantTable grants_ =
        app::resolve_command_grants(app::capability_definitions(), app::application_config().capabilities);
    EventSubscriptions subscriptions_;
    std::vector<PageAnswer> delivered_;
    // Declared after delivered_, so it is destroyed before the vector its callback appends to.
    PageReply reply_{[this](PageAnswer answer) { delivered_.push_back(std::move(answer)); }};
    std::optional<HandedCommand> handed_;
};

TEST_F(PageRequestRouting, EachRequestEndsInOneAnswerOrOneHandOver) {
    const std::string command = R"({"kind":"command","name":"quorvane_connection_status","args":{}})";
    const struct {
        std::string_view what;
        std::string message;
        PageOrigin origin;
        bool command_known;
        // Empty means the runner must not have been called at all, as for the unreadable and the
        // remote rows.
        std::optional<HandedCommand> handed;
        // Effect, exit code and answer, in that order. The answer is empty only in the row where
        // the runner takes the command.
        PageRoute route;
    } cases[] = {
        {"unreadable",
         R"({"kind":"command"})",
         PageOrigin::Application,
         true,
         std::nullopt,
         {ShellEffect::None, 0, PageAnswer{false, "mensagem inválida para o Tavra Bot Desktop"}}},
        {"not json",
         "command",
         PageOrigin::Application,
         true,
         std::nullopt,
         {ShellEffect::None, 0, PageAnswer{false, "mensagem inválida para o Tavra Bot Desktop"}}},
        {"command taken",
         command,
         PageOrigin::Application,
         true,
         HandedCommand{"quorvane_connection_status", "main"},
         {ShellEffect::None, 0, std::nullopt}},
        {"command unknown",
         command,
         PageOrigin::Application,
         false,
         HandedCommand{"quorvane_connection_status", "main"},
         {ShellEffect::None, 0, PageAnswer{false, "comando desconhecido: quorvane_connection_status"}}},
        {"command from a remote page",
         command,
         PageOrigin::Remote,
         true,
         std::nullopt,
         {ShellEffect::None, 0, PageAnswer{false, "operação não permitida nesta janela: quorvane_connection_status"}}},
        {"own window hidden",
         R"({"kind":"shell","module":"window","operation":"hide","args":{"label":"main"}})",
         PageOrigin::Application,
         true,
         std::nullopt,
         {ShellEffect::HideWindow, 0, PageAnswer{true, "null"}}},
        {"exit with a code",
         R"({"kind":"shell","module":"process","operation":"exit","args":{"code":3}})",
         PageOrigin::Application,
         true,
         std::nullopt,
         {ShellEffect::ExitApplication, 3, PageAnswer{true, "null"}}},
        {"shell operation from a remote page",
         R"({"kind":"shell","module":"window","operation":"hide","args":{"label":"main"}})",
         PageOrigin::Remote,
         true,
         std::nullopt,
         {ShellEffect::None, 0, PageAnswer{false, "operação não permitida nesta janela: window.hide"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One fixture serves the whole table: without this reset the hand-over noted for "command
        // unknown" would still stand when the next row, the remote page, expects none.
        handed_.reset();
        const PageRoute routed = route(c.message, c.origin, c.command_known);
        EXPECT_EQ(handed_, c.handed);
        EXPECT_EQ(routed.effect, c.route.effect);
        EXPECT_EQ(routed.exit_code, c.route.exit_code);
        EXPECT_EQ(routed.answer, c.route.answer);
    }
}

// The runner answers through the page's own reply: the route leaves nothing to answer twice.
TEST_F(PageRequestRouting, ATakenCommandIsAnsweredThroughThePagesReply) {
    const PageRoute routed =
        route(R"({"kind":"command","name":"show_main_window","args":{}})", PageOrigin::Application);
    EXPECT_FALSE(routed.answer);
    EXPECT_EQ(delivered_, (std::vector<PageAnswer>{{true, "\"feito\""}}));
}

TEST_F(PageRequestRouting, WithoutACommandRunnerEveryCommandIsUnknown) {
    const PageRequestSource source{grants_, ShellModules{true}, "main", PageOrigin::Application, subscriptions_};
    // The temporary text lives until the end of this full expression, so it outlasts the routing
    // even if the request refers into it. The empty runner must lead to the same refusal as one
    // that returns false.
    const PageRoute routed = route_page_request(
        source, read_bridge_request(std::string(R"({"kind":"command","name":"show_main_window","args":{}})")), reply_,
        CommandRunner{});
    EXPECT_EQ(routed.answer, (PageAnswer{false, "comando desconhecido: show_main_window"}));
}

}  // namespace
}  // namespace tavra::shell
