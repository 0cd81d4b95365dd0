#pragma once

#include <cstdint>
#include <string_view>

namespace tavra::connection {

// Whether an approval page has been opened in the browser; both connections report it.
enum class BrowserWord : std::uint8_t { NotOpened, Opened };

[[nodiscard]] constexpr std::string_view to_text(BrowserWord word) noexcept {
    return word == BrowserWord::Opened ? "opened" : "notOpened";
}

}  // namespace tavra::connection
