/*
 * Decides one page call and describes what is left to do. The grant table is asked first, then the
 * module and operation names pick a branch, and that branch reads its arguments through one of the
 * strict records declared here. Event subscriptions are changed on the spot; window, process,
 * updater and resource calls come back as a ShellEffect with its data for the window shell to
 * carry out. An outcome holds either a finished page answer or `answered_later` with the answer
 * left empty. A call that no branch takes falls through to a refusal at the end.
 */
#include "shell/shell_operations.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/json_arguments.hpp"
#include "core/json_reader.hpp"
#include "shell/shell_error_texts.hpp"

namespace tavra::shell {
namespace {

struct ListenArgs {
    std::string event;
    std::uint64_t handler = 0;
};

struct UnlistenArgs {
    std::string event;
    std::uint64_t id = 0;
};

struct WindowArgs {
    std::string label;
};

struct ExitArgs {
    std::int32_t code = 0;
};

struct NoArgs {};

// The time-out is in milliseconds, as `page_timeout` takes it. Zero, the value it starts with, is
// refused after reading.
struct CheckUpdateArgs {
    std::uint64_t timeout = 0;
};

// `onEvent` is the page's spelling of the progress callback; it travels on as
// `UpdaterCall::channel`.
struct DownloadAndInstallArgs {
    std::uint64_t rid = 0;
    std::uint64_t onEvent = 0;
    std::uint64_t timeout = 0;
};

struct ReleaseArgs {
    std::uint64_t rid = 0;
};

}  // namespace
}  // namespace tavra::shell

// The records stand outside the unnamed namespace because a template of tavra::core can be
// specialised only in a namespace that encloses it. They must also come before the
// `read_arguments` calls below, which would otherwise instantiate the general template. Each one
// refuses keys it does not list, so a misspelt argument is reported to the page instead of being
// ignored.
template <>
struct tavra::core::JsonRecord<tavra::shell::ListenArgs> {
    using T = tavra::shell::ListenArgs;
    static constexpr std::array kFields{json_field<&T::event>("event"), json_field<&T::handler>("handler")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<tavra::shell::UnlistenArgs> {
    using T = tavra::shell::UnlistenArgs;
    static constexpr std::array kFields{json_field<&T::event>("event"), json_field<&T::id>("id")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<tavra::shell::WindowArgs> {
    using T = tavra::shell::WindowArgs;
    static constexpr std::array kFields{json_field<&T::label>("label")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<tavra::shell::ExitArgs> {
    using T = tavra::shell::ExitArgs;
    static constexpr std::array kFields{json_field<&T::code>("code")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<tavra::shell::NoArgs> {
    // The element type and the size are spelled out because an empty list leaves nothing to deduce
    // them from. With no field listed, whatever key the page sends is an unknown one and is
    // refused.
    static constexpr std::array<JsonField<tavra::shell::NoArgs>, 0> kFields{};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<tavra::shell::CheckUpdateArgs> {
    using T = tavra::shell::CheckUpdateArgs;
    static constexpr std::array kFields{json_field<&T::timeout>("timeout")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<tavra::shell::DownloadAndInstallArgs> {
    using T = tavra::shell::DownloadAndInstallArgs;
    static constexpr std::array kFields{json_field<&T::rid>("rid"), json_field<&T::onEvent>("onEvent"),
                                        json_field<&T::timeout>("timeout")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<tavra::shell::ReleaseArgs> {
    using T = tavra::shell::ReleaseArgs;
    static constexpr std::array kFields{json_field<&T::rid>("rid")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

namespace tavra::shell {
namespace {

// A page's time-out beyond this is taken as this: no updater operation waits longer.
constexpr std::uint64_t kMaxTimeoutMs = 60 * 60 * 1000;

// The limit is applied while the number is still unsigned, so a huge value cannot turn negative on
// its way into the signed milliseconds: 90000 stays 90000, 7200000 becomes 3600000. Zero passes
// unchanged, so callers refuse it first.
std::chrono::milliseconds page_timeout(std::uint64_t milliseconds) {
    return std::chrono::milliseconds(std::min(milliseconds, kMaxTimeoutMs));
}

// Joins the two names as the error texts expect them: "window" and "hide" give "window.hide".
std::string operation_name(const ShellOperationCall& call) {
    std::string name(call.module);
    name += '.';
    name += call.operation;
    return name;
}

// The outcome is filled by position, so a new member in ShellOperationOutcome has to be matched
// here and in `answer_later`. The exit code starts at 0; the exit branch sets its own afterwards.
ShellOperationOutcome answer(PageAnswer page_answer, ShellEffect effect = ShellEffect::None) {
    return ShellOperationOutcome{effect, 0, std::move(page_answer), false, {}};
}

// The window shell answers once the effect is done.
ShellOperationOutcome answer_later(ShellEffect effect, UpdaterCall updater) {
    return ShellOperationOutcome{effect, 0, {}, true, updater};
}

// `text` is one of the functions that build a message from the operation's name. The effect stays
// None, so a refused call leaves the window shell nothing to do.
ShellOperationOutcome refuse(std::string (*text)(std::string_view), const ShellOperationCall& call) {
    return answer(PageAnswer{false, text(operation_name(call))});
}

// The successful answer, as JSON text, of an operation that has no value to return.
const PageAnswer kNull{true, "null"};

// The reason is either the argument reader's own error or one of the fixed reasons for a value
// that was read but is not accepted.
ShellOperationOutcome refuse_arguments(const ShellOperationCall& call, std::string_view reason) {
    return answer(PageAnswer{false, core::invalid_arguments_text(operation_name(call), reason)});
}

}  // namespace

ShellOperationOutcome run_shell_operation(const app::GrantTable& grants, const ShellOperationCall& call,
                                          ShellModules modules, EventSubscriptions& subscriptions) {
    const app::GrantDecision decision =
        app::check_shell_operation(grants, {call.module, call.operation}, call.caller_label, call.origin);
    // This comes before the arguments are looked at: a page without the grant gets the same
    // refusal whether its arguments are well formed or not.
    if (decision != app::GrantDecision::Allowed) return refuse(&operation_not_permitted_text, call);

    const auto is = [&](std::string_view module, std::string_view operation) {
        return call.module == module && call.operation == operation;
    };
    if (is("event", "listen")) {
        const auto args = core::read_arguments<ListenArgs>(call.args);
        if (!args) return refuse_arguments(call, args.error());
        if (args->event.empty()) return refuse_arguments(call, kEmptyEventReason);
        // The number `listen_event` returns is the page's answer, written as JSON: 7 is sent as
        // the text "7".
        return answer({true, std::to_string(listen_event(subscriptions, args->event, args->handler))});
    }
    if (is("event", "unlisten")) {
        const auto args = core::read_arguments<UnlistenArgs>(call.args);
        if (!args) return refuse_arguments(call, args.error());
        // Unlistening twice is harmless: the page drops its handler before it asks.
        unlisten_event(subscriptions, args->event, args->id);
        return answer(kNull);
    }
    // Called at once, so the branch below can test one value for all three window operations.
    // Another "window" operation gives nullopt and goes on to the refusal at the end.
    const auto own_window_effect = [&]() -> std::optional<ShellEffect> {
        if (call.module != "window") return std::nullopt;
        if (call.operation == "hide") return ShellEffect::HideWindow;
        if (call.operation == "start_dragging") return ShellEffect::StartDragging;
        if (call.operation == "toggle_maximize") return ShellEffect::ToggleMaximize;
        return std::nullopt;
    }();
    if (own_window_effect) {
        const auto args = core::read_arguments<WindowArgs>(call.args);
        if (!args) return refuse_arguments(call, args.error());
        // The label has to name the caller's own window: a call from "main" with the label
        // "settings" is refused. The effect therefore carries no label, and the window shell
        // applies it to the calling window.
        if (args->label != call.caller_label) return refuse(&own_window_only_text, call);
        return answer(kNull, *own_window_effect);
    }
    // Without the registered service this test fails even for a granted call, which then ends as
    // unavailable, not as forbidden. The updater's branches work the same way.
    if (modules.process_control && is("process", "exit")) {
        const auto args = core::read_arguments<ExitArgs>(call.args);
        if (!args) return refuse_arguments(call, args.error());
        ShellOperationOutcome outcome = answer(kNull, ShellEffect::ExitApplication);
        outcome.exit_code = args->code;
        return outcome;
    }
    if (modules.process_control && is("process", "restart")) {
        const auto args = core::read_arguments<NoArgs>(call.args);
        if (!args) return refuse_arguments(call, args.error());
        // The exit code stays 0 here; the effect alone tells a restart from an exit.
        return answer(kNull, ShellEffect::RestartApplication);
    }
    if (modules.updater && is("updater", "check")) {
        const auto args = core::read_arguments<CheckUpdateArgs>(call.args);
        if (!args) return refuse_arguments(call, args.error());
        // Checked before `page_timeout`, which limits large values but would let a zero through.
        if (args->timeout == 0) return refuse_arguments(call, kZeroTimeoutReason);
        return answer_later(ShellEffect::CheckForUpdate, {page_timeout(args->timeout), 0, 0});
    }
    if (modules.updater && is("updater", "download_and_install")) {
        const auto args = core::read_arguments<DownloadAndInstallArgs>(call.args);
        if (!args) return refuse_arguments(call, args.error());
        if (args->timeout == 0) return refuse_arguments(call, kZeroTimeoutReason);
        return answer_later(ShellEffect::DownloadAndInstallUpdate,
                            {page_timeout(args->timeout), args->rid, args->onEvent});
    }
    // This depends on no module flag, so a resource can be released whatever services are
    // registered. The time-out and channel are zero because a release uses neither.
    if (is("resources", "release")) {
        const auto args = core::read_arguments<ReleaseArgs>(call.args);
        if (!args) return refuse_arguments(call, args.error());
        return answer_later(ShellEffect::ReleaseResource, {std::chrono::milliseconds(0), args->rid, 0});
    }
    // Reached by granted calls alone: those with no branch above, and those whose module is not
    // registered.
    return refuse(&operation_unavailable_text, call);
}

}  // namespace tavra::shell
