/*
 * Escapes text byte by byte; UTF-8 sequences pass through intact, since none of their bytes equals
 * one of the three ASCII characters replaced.
 */
#include "shell/notification_markup.hpp"

namespace tavra::shell {

std::string notification_body_markup(std::string_view text) {
    std::string markup;
    markup.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': markup += "&amp;"; break;
            case '<': markup += "&lt;"; break;
            case '>': markup += "&gt;"; break;
            default: markup += c;
        }
    }
    return markup;
}

}  // namespace tavra::shell
