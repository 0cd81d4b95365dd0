#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavra::core {

// Compact JSON output: no white space, keys in the order the caller writes them, commas placed
// automatically. Strings escape only what JSON requires (quote, backslash, control characters);
// the solidus, DEL and every non-ASCII character are written unchanged.
class JsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view text);
    void boolean(bool value);
    void null();
    void number(std::uint64_t value);
    void number(std::int64_t value);

    [[nodiscard]] const std::string& text() const& noexcept { return out_; }
    [[nodiscard]] std::string take() && { return std::move(out_); }
    // The output buffer may hold secrets (tokens, verifiers) that the caller wipes.
    [[nodiscard]] std::string& buffer() noexcept { return out_; }

private:
    void before_value();

    std::string out_;
    std::vector<bool> first_in_container_;
    bool after_key_ = false;
};

// Appends `texts` as a JSON array of strings.
void write_text_list(const std::vector<std::string>& texts, JsonWriter& writer);

// A key and its text value.
inline void write_text_member(JsonWriter& out, std::string_view key, std::string_view value) {
    out.key(key);
    out.string(value);
}

// A key and its text value; an absent text is written as null.
inline void write_optional_text_member(JsonWriter& out, std::string_view key, const std::optional<std::string>& value) {
    out.key(key);
    if (value) {
        out.string(*value);
    } else {
        out.null();
    }
}

// Appends `text` as a quoted, escaped JSON string.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tavra::core
