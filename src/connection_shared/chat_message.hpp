#pragma once

// What every chat-send command of either connection uses: the client message id that names a
// message (and an upload) to the service, and the reply object answered to the page.

#include <string>
#include <string_view>

namespace tavra::connection {

// A fresh version-4 UUID from the system's secure random source, lower-case hexadecimal, 36 characters.
[[nodiscard]] std::string new_client_message_id();

// Whether `id` has the version-4 UUID shape the service accepts for a client message id: the variant
// digit must be lower case, while the other digits may be either case.
[[nodiscard]] bool is_client_message_id(std::string_view id) noexcept;

// {"content":reply}: what every chat-send command answers the page.
[[nodiscard]] std::string write_chat_reply(std::string reply);

}  // namespace tavra::connection
