/*
 * Makes and checks the ids that name a chat message, and wraps a reply as JSON for the page. Ids
 * are made in lower case, so each one new_client_message_id returns also passes
 * is_client_message_id.
 */
#include "connection_shared/chat_message.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "core/json_writer.hpp"
#include "core/wipe.hpp"

namespace tavra::connection {

namespace {

constexpr std::size_t kClientMessageIdLength = 36;

constexpr bool is_hex_digit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string new_client_message_id() {
    // Without a working random source an id could repeat, and the service would take a new message for
    // an old one; there is no sound way on.
    if (sodium_init() < 0) std::abort();
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    // Byte 6 becomes the version digit 4 plus four random bits, and byte 8 keeps six random bits
    // under the variant bits 10: 0xFF turns into 0x4F and 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(kClientMessageIdLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where
        // is_client_message_id looks for them.
        if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
        id.push_back(kHex[bytes[i] >> 4]);
        id.push_back(kHex[bytes[i] & 0x0F]);
    }
    core::wipe(bytes);
    return id;
}

bool is_client_message_id(std::string_view id) noexcept {
    if (id.size() != kClientMessageIdLength) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (i == 14) {
            if (c != '4') return false;
        } else if (i == 19) {
            if (c != '8' && c != '9' && c != 'a' && c != 'b') return false;
        } else if (!is_hex_digit(c)) {
            return false;
        }
    }
    return true;
}

std::string write_chat_reply(std::string reply) {
    core::JsonWriter w;
    // Sixteen bytes cover the 14 of the object around the reply; a reply with characters to escape
    // can still outgrow this.
    w.buffer().reserve(reply.size() + 16);
    w.begin_object();
    w.key("content");
    w.string(reply);
    w.end_object();
    return std::move(w).take();
}

}  // namespace tavra::connection
