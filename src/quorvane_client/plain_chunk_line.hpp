#pragma once

// A shortcut for the one line shape that makes up almost all of a streamed reply.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavra::quorvane {

// Reads a line of exactly the form `data: {"type":"chunk","content":"…"}` followed by "\n" or "\r\n",
// whose content is non-empty valid UTF-8 with no control character and no "\u" escape, and whose
// payload is within the limit: appends the decoded content to `reply` and gives the line's length with
// its line ending. Any other line gives 0 and leaves `reply` as it was; it then takes the general path,
// which reads every line this one takes to the same content.
[[nodiscard]] std::size_t read_plain_chunk_line(std::string_view bytes, std::string& reply);

}  // namespace tavra::quorvane
