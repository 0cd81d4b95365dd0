#pragma once

#include <string>
#include <string_view>

namespace tavra::shell {

// A notification body as text that servers which read bodies as markup show exactly as given:
// '&', '<' and '>' become "&amp;", "&lt;" and "&gt;", and nothing else changes. Servers accept only
// a few named entities, so a numeric reference (as GLib writes an apostrophe) or "&quot;" would show
// up as typed.
[[nodiscard]] std::string notification_body_markup(std::string_view text);

}  // namespace tavra::shell
