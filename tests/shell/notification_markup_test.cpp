#include "shell/notification_markup.hpp"

#include <gtest/gtest.h>

namespace tavra::shell {
namespace {

// Notification servers that read bodies as markup know only a handful of named entities: what the
// user reads must be what the notice said, never styled and never showing an entity's letters.
TEST(NotificationBodyMarkup, EscapesOnlyWhatMarkupWouldTakeForItsOwn) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Orçamento pronto", "Orçamento pronto"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"<b>urgente</b>", "&lt;b&gt;urgente&lt;/b&gt;"},
        {"&amp; já escapado", "&amp;amp; já escapado"},
        {"d'água e \"aspas\"\tcom tabulação", "d'água e \"aspas\"\tcom tabulação"},
        {"sino\x07 e\x1f controle", "sino\x07 e\x1f controle"},
        {"", ""},
    };
    for (const auto& [text, markup] : cases) EXPECT_EQ(notification_body_markup(text), markup) << text;
}

}  // namespace
}  // namespace tavra::shell
