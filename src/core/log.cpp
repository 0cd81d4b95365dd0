/*
 * Holds one process-wide sink in an atomic, so threads can log while another swaps it; a null sink
 * drops the line.
 */
#include "core/log.hpp"

#include <atomic>

namespace tavra::core {

namespace {
std::atomic<LogSink> g_sink{nullptr};
}  // namespace

void set_log_sink(LogSink sink) noexcept { g_sink.store(sink, std::memory_order_release); }

void log_line(LogLevel level, std::string_view message) noexcept {
    if (const LogSink sink = g_sink.load(std::memory_order_acquire)) sink(level, message);
}

}  // namespace tavra::core
