/*
 * Checks which shell operations a page may ask for and what each request turns into. A call
 * carries module, operation, JSON arguments, calling window and page origin; it comes back as an
 * outcome holding an effect for the window shell and an answer for the page. The expected texts
 * tell the kinds of refusal apart: not granted to this window, not available in this shell, bad
 * arguments, or aimed at another window. Event subscriptions and the set of available modules live
 * in the fixture, so they carry over from one call to the next within a test.
 */
#include "shell/shell_operations.hpp"

#include <gtest/gtest.h>

#include "app/application_config.hpp"

namespace tavra::shell {
namespace {

using app::PageOrigin;

class ShellOperations : public testing::Test {
protected:
    // Runs one operation as if the page in window `caller` had sent it. Most calls come from the
    // application's own pages, so only tests of remote pages pass an origin.
    ShellOperationOutcome call(std::string_view module, std::string_view operation, std::string_view args,
                               std::string_view caller, PageOrigin origin = PageOrigin::Application) {
        // The parse result is passed on unchecked, because faults in the arguments are expected to
        // come back as the outcome's answer. The local keeps the arguments alive while the
        // operation runs.
        const auto arguments = core::JsonArguments::from_text(std::string(args));
        return run_shell_operation(grants_, {module, operation, arguments, caller, origin}, modules_, subscriptions_);
    }

    // Built from the application's real capabilities, so a change to what the windows are granted
    // shows up here as a changed refusal text.
    app::GrantTable grants_ =
        app::resolve_command_grants(app::capability_definitions(), app::application_config().capabilities);
    // With this value process.exit and process.restart are carried out, while the updater stays
    // unavailable until a test switches it on.
    ShellModules modules_{true};
    // GoogleTest builds a new fixture for each test, so subscription ids start again at 1 in each
    // of them.
    EventSubscriptions subscriptions_;
};

TEST_F(ShellOperations, HideIsTheMainPagesAndActsOnItsOwnWindowOnly) {
    const auto hidden = call("window", "hide", R"({"label":"main"})", "main");
    EXPECT_EQ(hidden.effect, ShellEffect::HideWindow);
    EXPECT_EQ(hidden.answer, (PageAnswer{true, "null"}));

    // The first row names the avatar's own window, so only the missing grant can refuse it. The
    // second comes from a page that holds the grant, so there the label decides. "Main" against
    // "main" shows that labels are compared with case.
    const struct {
        std::string_view args;
        std::string_view caller;
        PageOrigin origin;
        std::string_view text;
    } refused[] = {
        {R"({"label":"avatar"})", "avatar", PageOrigin::Application,
         "operação não permitida nesta janela: window.hide"},
        {R"({"label":"avatar"})", "main", PageOrigin::Application,
         "uma janela só pode agir sobre si mesma: window.hide"},
        {R"({"label":"Main"})", "main", PageOrigin::Application, "uma janela só pode agir sobre si mesma: window.hide"},
        {R"({"label":"main"})", "main", PageOrigin::Remote, "operação não permitida nesta janela: window.hide"},
        {R"({})", "main", PageOrigin::Application, R"(argumentos inválidos para window.hide: chave "label" ausente)"},
        {R"({"label":7})", "main", PageOrigin::Application,
         R"(argumentos inválidos para window.hide: chave "label": tipo JSON errado, esperado texto)"},
        {R"({"label":"main","x":1})", "main", PageOrigin::Application,
         R"(argumentos inválidos para window.hide: chave desconhecida, esperada uma de "label")"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.caller) + " " + std::string(c.args));
        // A refusal has two halves, and both are checked: nothing is left for the shell to carry
        // out, and the page is told why.
        const auto outcome = call("window", "hide", c.args, c.caller, c.origin);
        EXPECT_EQ(outcome.effect, ShellEffect::None);
        EXPECT_EQ(outcome.answer, (PageAnswer{false, std::string(c.text)}));
    }
}

// A drag region's press moves the window, its double press toggles maximisation; both pages may.
TEST_F(ShellOperations, BothPagesMoveAndMaximiseTheirOwnWindow) {
    const struct {
        std::string_view operation;
        ShellEffect effect;
    } operations[] = {{"start_dragging", ShellEffect::StartDragging}, {"toggle_maximize", ShellEffect::ToggleMaximize}};
    for (const auto& o : operations) {
        SCOPED_TRACE(o.operation);
        for (std::string_view label : {"main", "avatar"}) {
            // For "avatar" this gives {"label":"avatar"}: each page names its own window, which is
            // the accepted case.
            const std::string args = R"({"label":")" + std::string(label) + R"("})";
            const auto outcome = call("window", o.operation, args, label);
            EXPECT_EQ(outcome.effect, o.effect);
            EXPECT_EQ(outcome.answer, (PageAnswer{true, "null"}));
        }
        // Three ways to lose the right again: the avatar naming the main window, no label at all,
        // and a remote page in the main window.
        EXPECT_EQ(call("window", o.operation, R"({"label":"main"})", "avatar").effect, ShellEffect::None);
        EXPECT_EQ(call("window", o.operation, "{}", "main").effect, ShellEffect::None);
        EXPECT_EQ(call("window", o.operation, R"({"label":"main"})", "main", PageOrigin::Remote).effect,
                  ShellEffect::None);
    }
}

TEST_F(ShellOperations, SubscriptionsBelongToThePageThatMadeThem) {
    // The handler number is the page's own choice, while the id in the answer is given by the
    // shell. Ids are counted across event names: the three calls get 1, 2 and 3 although the
    // second listens to another event.
    const auto first = call("event", "listen", R"({"event":"vorn-avatar-notice","handler":4})", "avatar");
    const auto second = call("event", "listen", R"({"event":"vorn-avatar-visual-state","handler":5})", "avatar");
    const auto third = call("event", "listen", R"({"event":"vorn-avatar-notice","handler":6})", "avatar");
    EXPECT_EQ(first.answer, (PageAnswer{true, "1"}));
    EXPECT_EQ(second.answer, (PageAnswer{true, "2"}));
    // Each delivery pairs id with handler, in the order of subscription. Id 2 is absent because it
    // belongs to the other event.
    EXPECT_EQ(event_deliveries(subscriptions_, "vorn-avatar-notice"), (std::vector<EventDelivery>{{1, 4}, {3, 6}}));

    EXPECT_EQ(call("event", "unlisten", R"({"event":"vorn-avatar-notice","id":1})", "avatar").answer,
              (PageAnswer{true, "null"}));
    // Unlistening again, or under another event's name, changes nothing and is no error.
    EXPECT_TRUE(call("event", "unlisten", R"({"event":"vorn-avatar-notice","id":1})", "avatar").answer.ok);
    // Id 2 exists, but under vorn-avatar-visual-state. Both name and id must match for a removal,
    // so {2, 5} is still there two checks below.
    EXPECT_TRUE(call("event", "unlisten", R"({"event":"vorn-avatar-notice","id":2})", "avatar").answer.ok);
    EXPECT_EQ(event_deliveries(subscriptions_, "vorn-avatar-notice"), (std::vector<EventDelivery>{{3, 6}}));
    EXPECT_EQ(event_deliveries(subscriptions_, "vorn-avatar-visual-state"), (std::vector<EventDelivery>{{2, 5}}));
    EXPECT_EQ(third.answer, (PageAnswer{true, "3"}));

    // Each row pairs bad arguments with the reason expected after the common prefix. A repeated
    // key is refused rather than one of its values being picked, and an unknown key is refused
    // even when the required ones are fine.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {R"({"event":"","handler":1})", R"(chave "event" vazia)"},
        {R"({"event":"x","handler":-1})", R"(chave "handler": número fora do intervalo de 0 a 18446744073709551615)"},
        {R"({"event":"x"})", R"(chave "handler" ausente)"},
        {R"({"event":"x","event":"y","handler":1})", R"(chave "event" repetida)"},
        {R"({"event":"x","handler":1,"target":"main"})", R"(chave desconhecida, esperada uma de "event", "handler")"},
    };
    for (const auto& [args, reason] : refused) {
        EXPECT_EQ(call("event", "listen", args, "main").answer,
                  (PageAnswer{false, "argumentos inválidos para event.listen: " + std::string(reason)}))
            << args;
    }
}

TEST_F(ShellOperations, ExitNeedsTheProcessControlServiceAndTheMainPage) {
    const auto exit = call("process", "exit", R"({"code":3})", "main");
    EXPECT_EQ(exit.effect, ShellEffect::ExitApplication);
    EXPECT_EQ(exit.exit_code, 3);
    // Code 0 is valid, so it is the calling window that rules this out.
    EXPECT_EQ(call("process", "exit", R"({"code":0})", "avatar").effect, ShellEffect::None);
    // 2147483648 is one more than the largest signed 32-bit value, so the code is refused instead
    // of wrapping to a negative one.
    EXPECT_FALSE(call("process", "exit", R"({"code":2147483648})", "main").answer.ok);

    // The grant is unchanged; only the service is gone. The answer therefore says "indisponível"
    // and not "não permitida".
    modules_.process_control = false;
    EXPECT_EQ(call("process", "exit", R"({"code":0})", "main").answer,
              (PageAnswer{false, "operação indisponível: process.exit"}));
}

// The shell carries out only what the pages use; the rest of the table is refused, granted or not.
TEST_F(ShellOperations, RestartIsTheMainPagesWithTheProcessControlService) {
    const auto restart = call("process", "restart", "{}", "main");
    EXPECT_EQ(restart.effect, ShellEffect::RestartApplication);
    EXPECT_EQ(restart.answer, (PageAnswer{true, "null"}));
    EXPECT_EQ(call("process", "restart", "{}", "avatar").effect, ShellEffect::None);
    // Restart takes no arguments, so any key is an unknown one and stops the operation.
    EXPECT_EQ(call("process", "restart", R"({"now":true})", "main").effect, ShellEffect::None);
    modules_.process_control = false;
    EXPECT_EQ(call("process", "restart", "{}", "main").answer,
              (PageAnswer{false, "operação indisponível: process.restart"}));
}

// The updater's calls are read here and answered by the window shell once they are done.
TEST_F(ShellOperations, UpdaterCallsAreTheMainPagesAndReleaseIsBothPages) {
    modules_.updater = true;
    const auto check = call("updater", "check", R"({"timeout":15000})", "main");
    EXPECT_EQ(check.effect, ShellEffect::CheckForUpdate);
    // Tells the caller that the outcome's own answer is not the one to send to the page yet.
    EXPECT_TRUE(check.answered_later);
    EXPECT_EQ(check.updater.timeout, std::chrono::milliseconds(15000));

    const auto install = call("updater", "download_and_install", R"({"rid":3,"onEvent":9,"timeout":120000})", "main");
    EXPECT_EQ(install.effect, ShellEffect::DownloadAndInstallUpdate);
    EXPECT_TRUE(install.answered_later);
    EXPECT_EQ(install.updater.rid, 3U);
    // The page's "onEvent" number arrives as the channel, kept apart from rid, which names the
    // resource.
    EXPECT_EQ(install.updater.channel, 9U);
    EXPECT_EQ(install.updater.timeout, std::chrono::milliseconds(120000));
    // A page's time-out cannot make an operation wait without end.
    EXPECT_EQ(call("updater", "check", R"({"timeout":18446744073709551615})", "main").updater.timeout,
              std::chrono::hours(1));

    // Unlike the two updater calls, release is open to the avatar as well.
    for (std::string_view window : {"main", "avatar"}) {
        const auto release = call("resources", "release", R"({"rid":3})", window);
        EXPECT_EQ(release.effect, ShellEffect::ReleaseResource);
        EXPECT_EQ(release.updater.rid, 3U);
    }

    // The avatar's rows carry valid arguments, so the grant alone refuses them. A time-out of zero
    // is an error, whereas the oversized one above is cut to an hour.
    const struct {
        std::string_view operation;
        std::string_view args;
        std::string_view caller;
        std::string_view text;
    } refused[] = {
        {"check", R"({"timeout":15000})", "avatar", "operação não permitida nesta janela: updater.check"},
        {"check", R"({"timeout":0})", "main",
         R"(argumentos inválidos para updater.check: chave "timeout" precisa ser maior que zero)"},
        {"check", R"({})", "main", R"(argumentos inválidos para updater.check: chave "timeout" ausente)"},
        {"download_and_install", R"({"rid":3,"onEvent":9,"timeout":1000})", "avatar",
         "operação não permitida nesta janela: updater.download_and_install"},
        {"download_and_install", R"({"rid":3,"timeout":1000})", "main",
         R"(argumentos inválidos para updater.download_and_install: chave "onEvent" ausente)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::string(c.args));
        const auto outcome = call("updater", c.operation, c.args, c.caller);
        EXPECT_EQ(outcome.effect, ShellEffect::None);
        // A refusal is complete at once; marked as answered later, it would have the page wait for
        // work that was never begun.
        EXPECT_FALSE(outcome.answered_later);
        EXPECT_EQ(outcome.answer, (PageAnswer{false, std::string(c.text)}));
    }
}

// The rows also fix the order of the checks. The avatar's updater.check is "não permitida"
// although the updater is off, so the grant comes first. The main page's has no "timeout", yet the
// answer is "indisponível", so availability comes before the arguments are read.
TEST_F(ShellOperations, RefusesEveryOtherOperation) {
    const struct {
        std::string_view module;
        std::string_view operation;
        std::string_view caller;
        std::string_view text;
    } cases[] = {
        {"updater", "check", "main", "operação indisponível: updater.check"},
        {"updater", "download", "main", "operação indisponível: updater.download"},
        {"updater", "check", "avatar", "operação não permitida nesta janela: updater.check"},
        {"window", "set_title", "main", "operação não permitida nesta janela: window.set_title"},
        {"window", "is_maximized", "main", "operação indisponível: window.is_maximized"},
        {"global-shortcut", "register", "main", "operação não permitida nesta janela: global-shortcut.register"},
        {"event", "emit", "main", "operação indisponível: event.emit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "." + std::string(c.operation));
        const auto outcome = call(c.module, c.operation, "{}", c.caller);
        EXPECT_EQ(outcome.effect, ShellEffect::None);
        EXPECT_EQ(outcome.answer, (PageAnswer{false, std::string(c.text)}));
    }
}

}  // namespace
}  // namespace tavra::shell
