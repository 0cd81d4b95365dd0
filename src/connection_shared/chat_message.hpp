#pragma once

// What every chat-send command of either connection uses: the client message id that names a
// message (and an upload) to the service, and the reply object answered to the page.

#include <string>

namespace tavra::connection {

// A fresh version-4 UUID from the system's secure random source, lower-case hexadecimal, 36 characters.
[[nodiscard]] std::string new_client_message_id();

// {"content":reply}: what every chat-send command answers the page.
[[nodiscard]] std::string write_chat_reply(std::string reply);

}  // namespace tavra::connection
