#include "core/json_reader.hpp"

#include <sodium.h>

#include <cstring>

#include "core/text.hpp"

namespace tavra::core {

namespace {

constexpr bool is_json_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


class Tokenizer {
public:
    Tokenizer(std::string_view input, std::vector<JsonToken>& tokens, std::string& decoded)
        : in_(input), tokens_(tokens), decoded_(decoded) {}

    std::optional<JsonReadFailure> run();

private:
    void skip_space() noexcept {
        while (pos_ < in_.size() && is_json_space(in_[pos_])) ++pos_;
    }
    [[nodiscard]] bool at(char c) const noexcept { return pos_ < in_.size() && in_[pos_] == c; }

    bool scalar();
    bool string(JsonTokenKind kind);
    bool read_hex4(char32_t& out) noexcept;
    bool number();
    bool literal(std::string_view word, JsonTokenKind kind);
    bool key_and_colon();
    void push(JsonTokenKind kind) { tokens_.push_back(JsonToken{kind, 0, {nullptr}}); }
    void close(JsonTokenKind kind) {
        const std::uint32_t end = static_cast<std::uint32_t>(tokens_.size());
        tokens_[open_.back()].size = end;
        open_.pop_back();
        push(kind);
        ++pos_;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<JsonToken>& tokens_;
    std::string& decoded_;
    std::vector<std::uint32_t> open_;
};

std::optional<JsonReadFailure> Tokenizer::run() {
    // Checking the encoding once up front covers every string: outside strings the grammar admits
    // ASCII only, so any non-ASCII byte there fails below anyway.
    if (!is_valid_utf8(in_)) return JsonReadFailure::Malformed;
    if (in_.size() >= std::numeric_limits<std::uint32_t>::max()) return JsonReadFailure::Malformed;
    // Escapes never grow text, so the decode buffer never reallocates and token pointers stay valid.
    decoded_.reserve(in_.size());

    for (;;) {
        // A value is expected here.
        skip_space();
        if (pos_ >= in_.size()) return JsonReadFailure::Malformed;
        const char c = in_[pos_];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            open_.push_back(static_cast<std::uint32_t>(tokens_.size()));
            push(object ? JsonTokenKind::ObjectBegin : JsonTokenKind::ArrayBegin);
            ++pos_;
            skip_space();
            if (at(object ? '}' : ']')) {
                close(object ? JsonTokenKind::ObjectEnd : JsonTokenKind::ArrayEnd);
            } else {
                if (object && !key_and_colon()) return JsonReadFailure::Malformed;
                continue;
            }
        } else if (!scalar()) {
            return JsonReadFailure::Malformed;
        }
        // After a value: close containers, or move on to the next element.
        for (;;) {
            skip_space();
            if (open_.empty()) {
                if (pos_ != in_.size()) return JsonReadFailure::TrailingContent;
                return std::nullopt;
            }
            const bool in_object = tokens_[open_.back()].kind == JsonTokenKind::ObjectBegin;
            if (at(',')) {
                ++pos_;
                if (in_object && !key_and_colon()) return JsonReadFailure::Malformed;
                break;
            }
            if (at(in_object ? '}' : ']')) {
                close(in_object ? JsonTokenKind::ObjectEnd : JsonTokenKind::ArrayEnd);
                continue;
            }
            return JsonReadFailure::Malformed;
        }
    }
}

bool Tokenizer::scalar() {
    switch (in_[pos_]) {
        case '"':
            return string(JsonTokenKind::String);
        case 't':
            return literal("true", JsonTokenKind::True);
        case 'f':
            return literal("false", JsonTokenKind::False);
        case 'n':
            return literal("null", JsonTokenKind::Null);
        default:
            return number();
    }
}

bool Tokenizer::key_and_colon() {
    skip_space();
    if (!at('"') || !string(JsonTokenKind::Key)) return false;
    skip_space();
    if (!at(':')) return false;
    ++pos_;
    return true;
}

bool Tokenizer::literal(std::string_view word, JsonTokenKind kind) {
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    push(kind);
    return true;
}

bool Tokenizer::string(JsonTokenKind kind) {
    ++pos_;  // opening quote
    const std::size_t start = pos_;
    // Fast path: no escape, the token points into the input.
    while (pos_ < in_.size()) {
        const auto ch = static_cast<unsigned char>(in_[pos_]);
        if (ch == '"') {
            tokens_.push_back(JsonToken{kind, static_cast<std::uint32_t>(pos_ - start), {in_.data() + start}});
            ++pos_;
            return true;
        }
        if (ch == '\\') break;
        if (ch < 0x20) return false;
        ++pos_;
    }
    if (pos_ >= in_.size()) return false;

    const std::size_t out_start = decoded_.size();
    decoded_.append(in_.data() + start, pos_ - start);
    while (pos_ < in_.size()) {
        const auto ch = static_cast<unsigned char>(in_[pos_]);
        if (ch == '"') {
            tokens_.push_back(JsonToken{kind, static_cast<std::uint32_t>(decoded_.size() - out_start),
                                        {decoded_.data() + out_start}});
            ++pos_;
            return true;
        }
        if (ch < 0x20) return false;
        if (ch != '\\') {
            decoded_.push_back(static_cast<char>(ch));
            ++pos_;
            continue;
        }
        if (pos_ + 1 >= in_.size()) return false;
        const char esc = in_[pos_ + 1];
        pos_ += 2;
        switch (esc) {
            case '"': decoded_.push_back('"'); break;
            case '\\': decoded_.push_back('\\'); break;
            case '/': decoded_.push_back('/'); break;
            case 'b': decoded_.push_back('\b'); break;
            case 'f': decoded_.push_back('\f'); break;
            case 'n': decoded_.push_back('\n'); break;
            case 'r': decoded_.push_back('\r'); break;
            case 't': decoded_.push_back('\t'); break;
            case 'u': {
                char32_t cp = 0;
                if (!read_hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    char32_t low = 0;
                    if (!(at('\\') && pos_ + 1 < in_.size() && in_[pos_ + 1] == 'u')) return false;
                    pos_ += 2;
                    if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(decoded_, cp);
                break;
            }
            default:
                return false;
        }
    }
    return false;
}

bool Tokenizer::read_hex4(char32_t& out) noexcept {
    if (in_.size() - pos_ < 4) return false;
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hex_value(in_[pos_ + static_cast<std::size_t>(i)]);
        if (h < 0) return false;
        value = (value << 4) | static_cast<char32_t>(h);
    }
    pos_ += 4;
    out = value;
    return true;
}

bool Tokenizer::number() {
    const std::size_t start = pos_;
    const bool negative = at('-');
    if (negative) ++pos_;
    if (pos_ >= in_.size() || !is_digit(in_[pos_])) return false;
    const std::size_t digits_start = pos_;
    if (in_[pos_] == '0') {
        ++pos_;
    } else {
        while (pos_ < in_.size() && is_digit(in_[pos_])) ++pos_;
    }
    const std::size_t digits_end = pos_;
    bool integral = true;
    if (at('.')) {
        integral = false;
        ++pos_;
        if (pos_ >= in_.size() || !is_digit(in_[pos_])) return false;
        while (pos_ < in_.size() && is_digit(in_[pos_])) ++pos_;
    }
    if (at('e') || at('E')) {
        integral = false;
        ++pos_;
        if (at('+') || at('-')) ++pos_;
        if (pos_ >= in_.size() || !is_digit(in_[pos_])) return false;
        while (pos_ < in_.size() && is_digit(in_[pos_])) ++pos_;
    }
    const auto text_token = [&] {
        tokens_.push_back(JsonToken{JsonTokenKind::OtherNumber, static_cast<std::uint32_t>(pos_ - start),
                                    {in_.data() + start}});
        return true;
    };
    if (!integral) return text_token();

    std::uint64_t magnitude = 0;
    for (std::size_t i = digits_start; i < digits_end; ++i) {
        const auto d = static_cast<std::uint64_t>(in_[i] - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return text_token();
        magnitude = magnitude * 10 + d;
    }
    JsonToken token{negative ? JsonTokenKind::Negative : JsonTokenKind::Unsigned, 0, {nullptr}};
    if (!negative) {
        token.unsigned_value = magnitude;
    } else if (magnitude <= std::uint64_t{1} << 63) {
        token.signed_value = static_cast<std::int64_t>(0 - magnitude);
    } else {
        return text_token();
    }
    tokens_.push_back(token);
    return true;
}

}  // namespace

JsonTape::~JsonTape() {
    sodium_memzero(decoded_.data(), decoded_.size());
}

std::optional<JsonReadFailure> JsonTape::tokenize(std::string_view input) {
    tokens_.clear();
    sodium_memzero(decoded_.data(), decoded_.size());
    decoded_.clear();
    Tokenizer tokenizer(input, tokens_, decoded_);
    const auto failure = tokenizer.run();
    if (failure) tokens_.clear();
    return failure;
}

void JsonCursor::skip_value() noexcept {
    const JsonToken& t = tokens_[pos_];
    if (t.kind == JsonTokenKind::ObjectBegin || t.kind == JsonTokenKind::ArrayBegin) {
        pos_ = t.size + 1;
    } else {
        ++pos_;
    }
}

bool JsonCursor::enter() noexcept {
    if (depth_ >= kMaxDepth) return fail(JsonReadFailure::TooDeep);
    ++depth_;
    return true;
}

bool read_value(JsonCursor& c, std::string& out) {
    const JsonToken& t = c.peek();
    if (t.kind != JsonTokenKind::String) return c.fail(JsonReadFailure::WrongKind);
    out.assign(t.text, t.size);
    c.advance();
    return true;
}

bool read_value(JsonCursor& c, bool& out) {
    const JsonTokenKind kind = c.peek().kind;
    if (kind != JsonTokenKind::True && kind != JsonTokenKind::False) return c.fail(JsonReadFailure::WrongKind);
    out = kind == JsonTokenKind::True;
    c.advance();
    return true;
}

}  // namespace tavra::core
