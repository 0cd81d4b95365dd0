#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "core/json_writer.hpp"

namespace tavra::connection {

// Reserves room for a request body holding these texts at their worst escaping (six bytes per byte)
// plus keys and punctuation, so that a body carrying a secret is never moved by a reallocation that
// would leave an unwiped copy behind.
inline void reserve_for_texts(core::JsonWriter& writer, std::initializer_list<std::string_view> texts) {
    std::size_t size = 256;
    for (std::string_view text : texts) size += 6 * text.size();
    writer.buffer().reserve(size);
}

}  // namespace tavra::connection
