/*
 * Brings the program up in a fixed order: wiping allocators, log, the long-lived `DesktopApp` and
 * its services, context, application, event loop. A context or application that cannot be built
 * ends the process through `fail_start`; after that, control stays in the event loop, where
 * `handle_run_event` rules on exit requests.
 */
#include "desktop/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/app_context.hpp"
#include "app/embedded_assets.hpp"
#include "core/log.hpp"
#include "core/wiping_allocation.hpp"
#include "desktop/exit_rule.hpp"
#include "desktop/start_up.hpp"
#include "shell/system_log.hpp"

namespace tavra::desktop {
namespace {

void write_line_to_standard_error(std::string_view line) {
    // Written by length, since a string view need not end in a null character.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

[[noreturn]] void fail_start(std::string_view message) {
    write_line_to_standard_error(message);
    // Skips exit handlers and static destructors, and need not flush streams, so the message is
    // flushed before this.
    std::_Exit(101);
}

}  // namespace

void run(int argc, char** argv) {
    // Before anything starts libcurl or OpenSSL, so that both release their memory wiped.
    const core::WipingAllocation wiping = core::install_wiping_allocation();
    shell::install_system_log();
    if (!wiping.openssl || !wiping.curl) {
        core::log_line(core::LogLevel::Warning, "memory that held tokens may be released without being wiped");
    }
    // Lives until the process ends, which it does without unwinding.
    auto* app = new DesktopApp;
    app->credential_store = vault::make_secret_service_store();
    app->write_error_line = &write_line_to_standard_error;
    app->browser = commands::make_desktop_browser_opener();
    app->notifier = commands::make_desktop_notifier();

    shell::ShellBuilder builder = assemble_application(*app);

    auto context = app::build_app_context_on_thread(app::embedded_asset_table());
    if (!context) fail_start(app::context_build_failure_text(context.error()));
    // Read here because the context is moved into the application below; while the folder is
    // empty, no mark is found or written.
    app->forgets.folder = program_state_folder(context->config.identifier);

    auto application = shell::build_shell_application(std::move(builder), std::move(*context), argc, argv);
    if (!application) fail_start("erro ao iniciar Tavra Bot Desktop: " + application.error());

    shell::run_shell_application(std::move(*application), &handle_run_event);
}

}  // namespace tavra::desktop
