#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/wipe.hpp"

namespace tavra::core {

// A secret text (token, verifier, state) that wipes its buffer when it is released. Copies wipe
// themselves too; a move leaves nothing behind in the source.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string text) noexcept : text_(std::move(text)) {}
    SecretText(const SecretText& other) : text_(other.text_) {}
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { wipe(other.text_); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            SecretText copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe(text_);
            text_ = std::move(other.text_);
            wipe(other.text_);
        }
        return *this;
    }
    ~SecretText() { wipe(text_); }

    [[nodiscard]] std::string_view view() const noexcept { return text_; }
    [[nodiscard]] bool empty() const noexcept { return text_.empty(); }

    friend bool operator==(const SecretText& a, const SecretText& b) noexcept { return a.text_ == b.text_; }

private:
    std::string text_;
};

}  // namespace tavra::core
