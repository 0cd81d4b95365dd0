#pragma once

#include <functional>

namespace tavra::shell {

// Runs `before_exit`, then `settled`, on a thread of its own, and returns at once. Not on the
// application's worker pool: its workers may all be held by commands that wait (for a keyring that
// hangs, for the network), and the end of the process must not queue behind them. False when no
// thread could start: nothing has run then. An exception from `before_exit` does not keep
// `settled` from running.
[[nodiscard]] bool settle_before_exit(std::function<void()> before_exit, std::function<void()> settled) noexcept;

}  // namespace tavra::shell
