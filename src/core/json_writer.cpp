/*
 * Builds JSON by appending to one string. The value writers and key go through before_value, which
 * decides whether a comma is due from a stack holding one flag per open container and from a mark
 * that a key was just written. Nesting isn't checked: the caller pairs each begin with its end and
 * follows each key with one value.
 */
#include "core/json_writer.hpp"

#include <charconv>

namespace tavra::core {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so bytes from 0x80 up compare above 0x20 and are copied unchanged.
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
        // Plain bytes are copied in runs: for a"b this appends a, then the escape, and the final
        // append adds b.
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (ch) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', kHex[ch >> 4], kHex[ch & 0xF]};
                out.append(escape, sizeof escape);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

void JsonWriter::before_value() {
    // The key already placed any comma, so its value takes none.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_in_container_.empty()) {
        if (!first_in_container_.back()) out_.push_back(',');
        first_in_container_.back() = false;
    }
}

void JsonWriter::begin_object() {
    before_value();
    out_.push_back('{');
    first_in_container_.push_back(true);
}

void JsonWriter::end_object() {
    out_.push_back('}');
    // Uncovers the parent's flag, cleared when this object began, so the next sibling gets a
    // comma. A container must be open here.
    first_in_container_.pop_back();
}

void JsonWriter::begin_array() {
    before_value();
    out_.push_back('[');
    first_in_container_.push_back(true);
}

void JsonWriter::end_array() {
    out_.push_back(']');
    first_in_container_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_.push_back(':');
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
    before_value();
    out_.append("null");
}

void JsonWriter::number(std::uint64_t value) {
    before_value();
    // The largest value has 20 digits, so the conversion always fits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void JsonWriter::number(std::int64_t value) {
    before_value();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void write_text_list(const std::vector<std::string>& texts, JsonWriter& writer) {
    writer.begin_array();
    for (const std::string& text : texts) writer.string(text);
    writer.end_array();
}

}  // namespace tavra::core
