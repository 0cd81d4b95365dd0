#pragma once

#include <cstdint>
#include <string_view>

namespace tavra::core {

enum class LogLevel : std::uint8_t {
    Debug,    // what a developer looking into a fault wants; hidden unless asked for
    Warning,  // something the program could not do but went on without
};

// Where log lines go. The desktop program hands them to the system's log; with no sink they go
// nowhere. Lines never carry secrets or service texts.
using LogSink = void (*)(LogLevel level, std::string_view message) noexcept;

void set_log_sink(LogSink sink) noexcept;
void log_line(LogLevel level, std::string_view message) noexcept;

}  // namespace tavra::core
