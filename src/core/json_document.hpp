#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::core {

// One JSON text read into its tape once, held together with the text the tape points into, so that
// whoever reads a part of it later (a command its arguments) reads no text again. The document owns
// its text and reads it in place (its byte arrays decoded over their own text). Shared and never
// changed once read: any thread may read it.
class JsonDocument {
public:
    // `text` must stay valid for as long as `owner` lives, and nobody else may use it: the document
    // keeps `owner` and writes into `text`.
    [[nodiscard]] static Result<std::shared_ptr<const JsonDocument>, JsonReadFailure> read(
        std::span<char> text, std::shared_ptr<const void> owner);
    [[nodiscard]] static Result<std::shared_ptr<const JsonDocument>, JsonReadFailure> read(std::string text);

    [[nodiscard]] const JsonTape& tape() const noexcept { return tape_; }

private:
    explicit JsonDocument(std::shared_ptr<const void> owner) : owner_(std::move(owner)) {}

    std::shared_ptr<const void> owner_;
    JsonTape tape_;
};

}  // namespace tavra::core
