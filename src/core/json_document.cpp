#include "core/json_document.hpp"

namespace tavra::core {

Result<std::shared_ptr<const JsonDocument>, JsonReadFailure> JsonDocument::read(std::span<char> text,
                                                                                std::shared_ptr<const void> owner) {
    std::shared_ptr<JsonDocument> document(new JsonDocument(std::move(owner)));
    if (const auto tokenized = document->tape_.tokenize_in_place(text); !tokenized.ok()) return tokenized.error();
    return std::shared_ptr<const JsonDocument>(std::move(document));
}

Result<std::shared_ptr<const JsonDocument>, JsonReadFailure> JsonDocument::read(std::string text) {
    // The text moves to the heap first: a short string moved later would leave the tape's pointers behind.
    auto owned = std::make_shared<std::string>(std::move(text));
    const std::span<char> view(owned->data(), owned->size());
    return read(view, std::move(owned));
}

}  // namespace tavra::core
