#include "shell/system_log.hpp"

#include <glib.h>

#include <string>

#include "core/log.hpp"

namespace tavra::shell {

namespace {

void write_to_glib(core::LogLevel level, std::string_view message) noexcept {
    try {
        const std::string text(message);
        const GLogLevelFlags flags = level == core::LogLevel::Warning ? G_LOG_LEVEL_WARNING : G_LOG_LEVEL_DEBUG;
        g_log_structured("tavra-bot-desktop", flags, "MESSAGE", "%s", text.c_str());
    } catch (...) {
        // A line that cannot be copied is dropped rather than taking the program down.
    }
}

}  // namespace

void install_system_log() noexcept { core::set_log_sink(&write_to_glib); }

}  // namespace tavra::shell
