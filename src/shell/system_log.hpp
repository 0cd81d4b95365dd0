#pragma once

namespace tavra::shell {

// Sends the program's log lines to GLib's structured log under the domain "tavra-bot-desktop":
// warnings reach standard error (or the journal), debug lines only with G_MESSAGES_DEBUG naming
// the domain.
void install_system_log() noexcept;

}  // namespace tavra::shell
