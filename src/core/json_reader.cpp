/*
 * Cuts JSON text into a flat vector of tokens and lets a cursor walk them. The tokenizer keeps a
 * stack of open containers in place of recursion and switches between expecting a value and having
 * just read one. Escaped strings, and the byte arrays of read-only input, share one decode buffer;
 * their tokens hold offsets into it until the whole input is read, and only then become pointers.
 * The cursor steps through a byte array as if it were separate tokens. Readers stop at the first
 * failure, which the cursor keeps, and return false up through their callers.
 */
#include "core/json_reader.hpp"

#include <sodium.h>

#include <cstring>

#include "core/text.hpp"

namespace tavra::core {

namespace {

constexpr bool is_json_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The whole number 0..255 written at p, JSON's way (no sign, no leading zero), that is followed by
// something other than a digit: how many digits it has, 0 when there is no such number. Four
// characters at once when four can be read: the branch on the number of digits is what a file of
// random bytes would otherwise mispredict, once a value.
struct ByteNumber {
    unsigned digits = 0;
    unsigned value = 0;
};

// Needs little-endian byte order: the arithmetic on the loaded word takes the first character to
// be its lowest byte.
ByteNumber byte_number(const char* p, const char* end) noexcept {
    if (end - p >= 4) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        // A byte's top bit is set where it is below '0' or above '9'. Borrows and carries only run
        // towards later characters, so the lowest marked byte is the first non-digit.
        const std::uint32_t marks = ((word - 0x30303030U) | (word + 0x46464646U)) & 0x80808080U;
        // No mark means four digits, too many for 0..255. A mark on the first byte means no digit
        // at all; leaving here also keeps `digits` above 0, as a shift by 32 below would be
        // undefined.
        if (marks == 0 || (marks & 0x80U)) return {};
        // Each mark is bit 7 of its byte, so dividing by 8 gives the byte's index: in `12,3` the
        // comma sets bit 23, and 23 / 8 = 2 digits.
        const unsigned digits = static_cast<unsigned>(__builtin_ctz(marks)) / 8;
        // The digits moved to the top bytes, the rest shifted out.
        const std::uint32_t aligned = (word - 0x30303030U) << (32 - 8 * digits);
        // The last digit is always in the top byte and absent leading digits are zero. For `12,3`
        // the shift is 16, which leaves 0, 1 and 2 as hundreds, tens and units.
        const unsigned value = ((aligned >> 8) & 0xFF) * 100 + ((aligned >> 16) & 0xFF) * 10 + (aligned >> 24);
        // Refuses `07` and `256`, while a lone `0` passes.
        if ((digits > 1 && p[0] == '0') || value > 255) return {};
        return {digits, value};
    }
    // Fewer than four characters are left, so reading a whole word would run past the input.
    ByteNumber number;
    while (p + number.digits < end && is_digit(p[number.digits])) {
        if (++number.digits > 3) return {};
        number.value = number.value * 10 + static_cast<unsigned>(p[number.digits - 1] - '0');
    }
    // A number that touches the end of the input is refused as well: its array has no closing
    // bracket, and the general path then reports that.
    if (number.digits == 0 || p + number.digits == end || (number.digits > 1 && p[0] == '0') || number.value > 255) {
        return {};
    }
    return number;
}

// Returns -1 for anything but a hex digit, which read_hex4 takes as a failure.
int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Serves one input only: the position, the stack and the list of decoded tokens are never reset.
// Tokens and decoded bytes go straight into the caller's containers, which must outlive it.
class Tokenizer {
public:
    // `writable` is the input itself when its byte arrays may be decoded where they stand, else null.
    Tokenizer(std::string_view input, char* writable, std::vector<JsonToken>& tokens, std::string& decoded)
        : in_(input), writable_(writable), tokens_(tokens), decoded_(decoded) {}

    // On failure the tokens read so far stay in the vector, some still holding offsets, so the
    // caller has to drop them.
    Result<void, JsonReadFailure> run();
    // Escaped strings and byte arrays of a read-only input are decoded into a buffer that grows
    // while the input is read, so their tokens hold offsets until the end; this turns them into
    // pointers.
    void point_decoded_tokens() noexcept;

private:
    void skip_space() noexcept {
        while (pos_ < in_.size() && is_json_space(in_[pos_])) ++pos_;
    }
    [[nodiscard]] bool at(char c) const noexcept { return pos_ < in_.size() && in_[pos_] == c; }

    // Whole: one token pushed, position past the bracket. Opened: the array's begin token and its
    // first values pushed, position at the next value. None: nothing pushed or moved.
    enum class ByteArrayScan : std::uint8_t { Whole, Opened, None };
    ByteArrayScan byte_array();
    bool scalar();
    bool string(JsonTokenKind kind);
    bool read_hex4(char32_t& out) noexcept;
    bool number();
    bool literal(std::string_view word, JsonTokenKind kind);
    bool key_and_colon();
    void push(JsonTokenKind kind) { tokens_.push_back(JsonToken{kind, 0, {nullptr}}); }
    // Takes the end token's index before pushing it and stores it in the begin token, which is
    // what lets skip_value jump. For `[[]]` the inner begin, token 1, gets 2 and the outer, token
    // 0, gets 3.
    void close(JsonTokenKind kind) {
        const std::uint32_t end = static_cast<std::uint32_t>(tokens_.size());
        tokens_[open_.back()].size = end;
        open_.pop_back();
        push(kind);
        ++pos_;
    }

    std::string_view in_;
    char* writable_;
    std::size_t pos_ = 0;
    std::vector<JsonToken>& tokens_;
    std::string& decoded_;
    // Indexes in tokens_ of the begin tokens not yet closed, innermost last. They are indexes
    // because tokens_ may move as it grows.
    std::vector<std::uint32_t> open_;
    std::vector<std::size_t> decoded_tokens_;  // tokens whose text is an offset into decoded_
};

Result<void, JsonReadFailure> Tokenizer::run() {
    // Checking the encoding once up front covers every string: outside strings the grammar admits
    // ASCII only, so any non-ASCII byte there fails below anyway.
    if (!is_valid_utf8(in_)) return JsonReadFailure::Malformed;
    // Text lengths and end indexes are stored in 32 bits. No token takes less than one character,
    // so this one limit covers the number of tokens too.
    if (in_.size() >= std::numeric_limits<std::uint32_t>::max()) return JsonReadFailure::Malformed;

    for (;;) {
        // A value is expected here.
        skip_space();
        // Reached for empty input and for input that stops after a comma, a colon or an opening
        // bracket.
        if (pos_ >= in_.size()) return JsonReadFailure::Malformed;
        const char c = in_[pos_];
        const ByteArrayScan scan = c == '[' ? byte_array() : ByteArrayScan::None;
        // The position is already at a value of the opened array, possibly a bad one: in `[1,]` it
        // is the `]`, which scalar then refuses.
        if (scan == ByteArrayScan::Opened) continue;
        if (scan == ByteArrayScan::Whole) {
            // One token for the whole array; what follows it is read as after any value.
        } else if (c == '{' || c == '[') {
            const bool object = c == '{';
            // Must come before the push, so that the index saved is that of the begin token
            // itself.
            open_.push_back(static_cast<std::uint32_t>(tokens_.size()));
            push(object ? JsonTokenKind::ObjectBegin : JsonTokenKind::ArrayBegin);
            ++pos_;
            skip_space();
            // Only right after the opening may a container close without a value before it. An
            // empty one then counts as a finished value.
            if (at(object ? '}' : ']')) {
                close(object ? JsonTokenKind::ObjectEnd : JsonTokenKind::ArrayEnd);
            } else {
                // The key is read before going back to the top, so the outer loop starts at a
                // value in objects and arrays alike.
                if (object && !key_and_colon()) return JsonReadFailure::Malformed;
                continue;
            }
        } else if (!scalar()) {
            return JsonReadFailure::Malformed;
        }
        // After a value: close containers, or move on to the next element.
        for (;;) {
            skip_space();
            // With no container open, the value just read was the outermost one, and only white
            // space may follow.
            if (open_.empty()) {
                if (pos_ != in_.size()) return JsonReadFailure::TrailingContent;
                return {};
            }
            // The innermost open container decides which bracket may close it and whether a key
            // must follow a comma.
            const bool in_object = tokens_[open_.back()].kind == JsonTokenKind::ObjectBegin;
            if (at(',')) {
                ++pos_;
                // A trailing comma as in `{"a":1,}` fails here, because `}` does not start a key.
                if (in_object && !key_and_colon()) return JsonReadFailure::Malformed;
                break;
            }
            if (at(in_object ? '}' : ']')) {
                close(in_object ? JsonTokenKind::ObjectEnd : JsonTokenKind::ArrayEnd);
                // The closed container is itself a finished value of the one around it, so a run
                // such as `]]}` is closed without leaving this loop.
                continue;
            }
            return JsonReadFailure::Malformed;
        }
    }
}

// Takes the array at pos_ as one ByteArray token when it is nothing but whole numbers 0..255 written
// as JSON writes them (no sign, no leading zero, no fraction or exponent), with at least one value.
// The values are decoded as they are checked: over the input's own text when it is writable (byte i
// lands at or before the first character of value i, which has been read by then), else into the
// decode buffer. At the first value that is not such a number the array is read the general way
// from there on: it is opened, the values before it become Unsigned tokens, and a value is expected
// at that point (`opened`); with no value before it, nothing was read (`none`).
Tokenizer::ByteArrayScan Tokenizer::byte_array() {
    const char* const end = in_.data() + in_.size();
    const char* p = in_.data() + pos_ + 1;
    const auto skip = [&] {
        while (p < end && is_json_space(*p)) ++p;
    };
    skip();
    const char* const first = p;
    // Also selects the mode from here on: null means the bytes go to the decode buffer.
    char* const in_place = writable_ ? writable_ + (first - in_.data()) : nullptr;
    const std::size_t decoded_start = decoded_.size();
    std::uint32_t count = 0;
    for (;;) {
        // Kept so that a value refused after its digits were passed can be read again in full. In
        // `[1,2.5]` the 2 is accepted as digits, the dot is not, and general reading resumes at
        // the 2.
        const char* const value_start = p;
        const ByteNumber number = byte_number(p, end);
        bool taken = number.digits != 0;
        bool last = false;
        if (taken) {
            p += number.digits;
            // Compact JSON: one comma, then the next value.
            if (end - p >= 2 && p[0] == ',' && is_digit(p[1])) {
                ++p;
            } else {
                // Spaces surround the comma, the array ends here, or the text does not fit. Only
                // `]` or `,` may follow the value.
                skip();
                last = p < end && *p == ']';
                taken = last || (p < end && *p == ',');
                if (taken && !last) {
                    ++p;
                    skip();
                }
            }
        }
        if (!taken) {
            // The first value did not fit, so not a byte has been written and the array can be
            // read from its bracket.
            if (count == 0) return ByteArrayScan::None;
            open_.push_back(static_cast<std::uint32_t>(tokens_.size()));
            push(JsonTokenKind::ArrayBegin);
            // The accepted values exist only as bytes by now, in place even written over their own
            // text, so their tokens are made from those bytes.
            for (std::uint32_t i = 0; i < count; ++i) {
                const char byte = in_place ? in_place[i] : decoded_[decoded_start + i];
                JsonToken token{JsonTokenKind::Unsigned, 0, {nullptr}};
                // Goes through unsigned char because char may be signed: 200 would otherwise widen
                // to a huge number.
                token.unsigned_value = static_cast<unsigned char>(byte);
                tokens_.push_back(token);
            }
            // Gives the buffer back its earlier length, after the bytes have been read from it. In
            // place it was never extended.
            decoded_.resize(decoded_start);
            pos_ = static_cast<std::size_t>(value_start - in_.data());
            return ByteArrayScan::Opened;
        }
        const char byte = static_cast<char>(number.value);
        if (in_place) {
            // Written only once the value and what follows it are accepted, so a refused value
            // keeps its text. In `[10,20]` the second value starts at offset 3 and its byte lands
            // at offset 1.
            in_place[count] = byte;
        } else {
            decoded_.push_back(byte);
        }
        ++count;
        if (last) break;
    }
    JsonToken token{JsonTokenKind::ByteArray, count, {in_place}};
    if (!in_place) {
        // Shares storage with the text pointer, so the offset takes its place until
        // point_decoded_tokens. The token's index is noted before the push.
        token.unsigned_value = decoded_start;
        decoded_tokens_.push_back(tokens_.size());
    }
    tokens_.push_back(token);
    // The loop ends with p on the closing bracket; this steps past it.
    pos_ = static_cast<std::size_t>(p - in_.data()) + 1;
    return ByteArrayScan::Whole;
}

bool Tokenizer::scalar() {
    switch (in_[pos_]) {
        case '"': return string(JsonTokenKind::String);
        case 't': return literal("true", JsonTokenKind::True);
        case 'f': return literal("false", JsonTokenKind::False);
        case 'n': return literal("null", JsonTokenKind::Null);
        // Also receives characters that start no value at all; number() refuses them for lack of a
        // digit.
        default: return number();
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
    // Near the end of the input substr gives a shorter piece, which compares unequal. What follows
    // the word is left to run(): `nullx` yields a Null token and then fails on the x.
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    push(kind);
    return true;
}

// Expects the position on the opening quote. Without an escape nothing is copied; at the first
// backslash the text so far moves to the decode buffer and the rest is decoded there.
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
        // Raw control characters are refused; they may only appear as escapes.
        if (ch < 0x20) return false;
        ++pos_;
    }
    // The text ran out before a closing quote. Otherwise the loop stopped at a backslash.
    if (pos_ >= in_.size()) return false;

    const std::size_t out_start = decoded_.size();
    decoded_.append(in_.data() + start, pos_ - start);
    while (pos_ < in_.size()) {
        const auto ch = static_cast<unsigned char>(in_[pos_]);
        if (ch == '"') {
            // The size is that of the decoded text, so `\n` counts as one byte.
            JsonToken token{kind, static_cast<std::uint32_t>(decoded_.size() - out_start), {nullptr}};
            token.unsigned_value = out_start;
            decoded_tokens_.push_back(tokens_.size());
            tokens_.push_back(token);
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
                // A low surrogate is accepted only as the second half of a pair, read below.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    char32_t low = 0;
                    if (!(at('\\') && pos_ + 1 < in_.size() && in_[pos_ + 1] == 'u')) return false;
                    pos_ += 2;
                    if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    // Each half gives ten bits: D83D and DE00 become 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(decoded_, cp);
                break;
            }
            default: return false;
        }
    }
    return false;
}

// Call only when the decode buffer has stopped growing, since an append may move it and leave
// these pointers behind.
void Tokenizer::point_decoded_tokens() noexcept {
    for (const std::size_t index : decoded_tokens_) {
        JsonToken& token = tokens_[index];
        token.text = decoded_.data() + token.unsigned_value;
    }
}

bool Tokenizer::read_hex4(char32_t& out) noexcept {
    // The position never passes the end, so the subtraction cannot wrap. It moves only after all
    // four digits are read.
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
    // A leading zero ends the whole part. In `01` the 1 is left over, and run() refuses it as
    // content after a value.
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
        tokens_.push_back(
            JsonToken{JsonTokenKind::OtherNumber, static_cast<std::uint32_t>(pos_ - start), {in_.data() + start}});
        return true;
    };
    // Any fraction or exponent keeps the number as text, so `1.0` and `1e3` do not read as
    // integers.
    if (!integral) return text_token();

    std::uint64_t magnitude = 0;
    for (std::size_t i = digits_start; i < digits_end; ++i) {
        const auto d = static_cast<std::uint64_t>(in_[i] - '0');
        // Tests before multiplying, so the sum cannot wrap. For 18446744073709551616 the last step
        // has 1844674407370955161 against a limit of 1844674407370955160, and the number stays
        // text; with a final 5 it fits.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return text_token();
        magnitude = magnitude * 10 + d;
    }
    JsonToken token{negative ? JsonTokenKind::Negative : JsonTokenKind::Unsigned, 0, {nullptr}};
    if (!negative) {
        token.unsigned_value = magnitude;
    } else if (magnitude <= std::uint64_t{1} << 63) {
        // Negated as unsigned, so a magnitude of 2^63 gives the lowest signed value without signed
        // overflow. `-0` becomes a Negative token of 0, which unsigned fields refuse.
        token.signed_value = static_cast<std::int64_t>(0 - magnitude);
    } else {
        return text_token();
    }
    tokens_.push_back(token);
    return true;
}

}  // namespace

JsonTape::~JsonTape() { sodium_memzero(decoded_.data(), decoded_.size()); }

Result<void, JsonReadFailure> JsonTape::tokenize(std::string_view input) { return read(input, nullptr); }

Result<void, JsonReadFailure> JsonTape::tokenize_in_place(std::span<char> input) {
    return read(std::string_view(input.data(), input.size()), input.data());
}

// A tape can be used again, but each read drops the earlier tokens and decoded bytes, so cursors
// and views taken from them end here.
Result<void, JsonReadFailure> JsonTape::read(std::string_view input, char* writable) {
    tokens_.clear();
    // Must precede clear(), after which the size is 0 and nothing would be wiped.
    sodium_memzero(decoded_.data(), decoded_.size());
    decoded_.clear();
    Tokenizer tokenizer(input, writable, tokens_, decoded_);
    const auto tokenized = tokenizer.run();
    if (tokenized.ok()) {
        tokenizer.point_decoded_tokens();
    } else {
        // Tokens of a failed read may still hold offsets where pointers belong. A cursor needs a
        // tape that was read with success, as peek checks no bounds.
        tokens_.clear();
    }
    return tokenized;
}

// Inside a byte array the cursor shows one token at a time, made from the decoded bytes.
const JsonToken& JsonCursor::byte_array_token() const noexcept {
    // For the bytes 7 and 9, element_ runs 0 to 3: ArrayBegin, 7, 9, ArrayEnd. The result lives in
    // shown_, so the next peek inside a byte array overwrites it.
    const JsonToken& array = tokens_[pos_];
    if (element_ == 0) {
        shown_ = JsonToken{JsonTokenKind::ArrayBegin, 0, {nullptr}};
    } else if (element_ > array.size) {
        shown_ = JsonToken{JsonTokenKind::ArrayEnd, 0, {nullptr}};
    } else {
        shown_ = JsonToken{JsonTokenKind::Unsigned, 0, {nullptr}};
        shown_.unsigned_value = static_cast<unsigned char>(array.text[element_ - 1]);
    }
    return shown_;
}

// The tape position moves only from the closing bracket, one past the last value; element_ then
// returns to 0 for the next token.
void JsonCursor::advance_in_byte_array() noexcept {
    if (element_ > tokens_[pos_].size) {
        ++pos_;
        element_ = 0;
    } else {
        ++element_;
    }
}

// Needs at_byte_array() to hold: the token must be a ByteArray with the cursor at its opening.
// element_ is thus 0 already and fits the next token.
void JsonCursor::take_byte_array(std::vector<std::uint8_t>& out) {
    const JsonToken& array = tokens_[pos_];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(array.text);
    out.assign(bytes, bytes + array.size);
    ++pos_;
}

void JsonCursor::skip_value() noexcept {
    const JsonToken& t = tokens_[pos_];
    if (t.kind == JsonTokenKind::ByteArray) {
        // At its opening the whole array is one token. Further in, the value at the cursor is a
        // single byte, so only one step is taken.
        if (element_ == 0) {
            ++pos_;
        } else {
            advance_in_byte_array();
        }
    } else if (t.kind == JsonTokenKind::ObjectBegin || t.kind == JsonTokenKind::ArrayBegin) {
        // The begin token's size is the index of its end token, so the cost does not depend on
        // what lies between.
        pos_ = t.size + 1;
    } else {
        ++pos_;
    }
}

bool JsonCursor::enter() noexcept {
    // The 127th nested level is let in and the 128th refused. Each successful enter needs its
    // leave, or later siblings would count as deeper.
    if (depth_ >= kMaxDepth) return fail(JsonReadFailure::TooDeep);
    ++depth_;
    return true;
}

bool JsonCursor::fail(JsonReadFailure why, std::string reason) {
    // Only the first failure is kept, with its reason. The constant false lets a reader write
    // `return c.fail(...)`.
    if (!failure_) {
        failure_ = why;
        reason_ = std::move(reason);
    }
    return false;
}

void JsonCursor::note_failed_field(std::string_view record, std::string_view field) {
    // Records note their field while a failure passes outwards, so the first call comes from the
    // innermost. The field is tested because the record name may be empty. Both names are kept as
    // views and must outlive the cursor.
    if (!failed_field_.empty()) return;
    failed_record_ = record;
    failed_field_ = field;
}

namespace {

std::string_view general_reason(JsonReadFailure failure) noexcept {
    switch (failure) {
        case JsonReadFailure::Malformed: return "JSON malformado";
        case JsonReadFailure::TrailingContent: return "conteúdo depois do valor";
        case JsonReadFailure::WrongKind: return "tipo JSON errado";
        case JsonReadFailure::MissingField: return "chave ausente";
        case JsonReadFailure::DuplicateField: return "chave repetida";
        case JsonReadFailure::UnknownField: return "chave desconhecida";
        case JsonReadFailure::WrongArity: return "tamanho inválido";
        // The number repeats JsonCursor::kMaxDepth and has to change with it.
        case JsonReadFailure::TooDeep: return "mais de 127 níveis de registros e listas";
        case JsonReadFailure::BadValue: return "valor inaceitável";
    }
    return "JSON ilegível";
}

std::string wrong_kind(std::string_view expected) {
    std::string reason = "tipo JSON errado, esperado ";
    reason += expected;
    return reason;
}

// " em struct Name", or nothing for a record without a name.
std::string in_record(std::string_view record) {
    if (record.empty()) return {};
    std::string text = " em struct ";
    text += record;
    return text;
}

std::string quoted_key(std::string_view key) {
    std::string text = "`";
    text += key;
    text += '`';
    return text;
}

bool is_whole_number(const JsonToken& t) noexcept {
    if (t.kind == JsonTokenKind::Unsigned || t.kind == JsonTokenKind::Negative) return true;
    // Whole numbers beyond 64 bits are kept as text; lacking a dot and an exponent, they still
    // count as whole. So 99999999999999999999 is reported as out of range, 1.5 as the wrong kind.
    return t.kind == JsonTokenKind::OtherNumber && t.view().find_first_of(".eE") == std::string_view::npos;
}

}  // namespace

// Puts the innermost failed field, if one was noted, before the reason, as in "chave `id`: tipo
// JSON errado, esperado texto".
std::string JsonCursor::failure_reason() const {
    std::string text;
    if (!failed_field_.empty()) {
        if (!failed_record_.empty()) {
            text += "em struct ";
            text += failed_record_;
            text += ", ";
        }
        text += "chave ";
        text += quoted_key(failed_field_);
        text += ": ";
    }
    // Failures raised without words of their own fall back to the general text for their code.
    text += reason_.empty() ? std::string(general_reason(failure())) : reason_;
    return text;
}

// Both cases carry the code WrongKind and differ only in words. The bounds have different
// signedness so that the lowest signed and the highest unsigned 64-bit values both fit.
bool fail_integer(JsonCursor& c, std::int64_t min, std::uint64_t max) {
    if (!is_whole_number(c.peek())) return c.fail(JsonReadFailure::WrongKind, wrong_kind("número inteiro"));
    return c.fail(JsonReadFailure::WrongKind,
                  "número fora do intervalo de " + std::to_string(min) + " a " + std::to_string(max));
}

bool fail_not_a_list(JsonCursor& c) { return c.fail(JsonReadFailure::WrongKind, wrong_kind("lista")); }

bool fail_record_kind(JsonCursor& c, std::string_view record) {
    return c.fail(JsonReadFailure::WrongKind,
                  record.empty() ? wrong_kind("objeto") : wrong_kind("struct " + std::string(record)));
}

bool fail_record_arity(JsonCursor& c, std::string_view record, std::size_t expected, std::size_t found) {
    // Counts the values the field table did not reach, a nested container as one. For two fields
    // and four values, `found` comes in as 2 and leaves as 4; an array that is too short adds
    // nothing.
    while (!c.at_end() && c.peek().kind != JsonTokenKind::ArrayEnd) {
        c.skip_value();
        ++found;
    }
    std::string reason = "tamanho " + std::to_string(found) + " inválido, esperado ";
    if (record.empty()) {
        reason += "uma lista de " + std::to_string(expected) + " valores";
    } else {
        reason += "struct " + std::string(record) + " with " + std::to_string(expected) + " elements";
    }
    return c.fail(JsonReadFailure::WrongArity, std::move(reason));
}

bool fail_record_key(JsonCursor& c, JsonReadFailure why, std::string_view record, std::string_view key) {
    // Every code but DuplicateField is worded as a missing key, so pass only that one or
    // MissingField.
    const std::string_view what = why == JsonReadFailure::DuplicateField ? " repetida" : " ausente";
    return c.fail(why, "chave " + quoted_key(key) + std::string(what) + in_record(record));
}

bool fail_unknown_key(JsonCursor& c, std::string_view record, std::span<const std::string_view> known) {
    std::string reason = "chave desconhecida" + in_record(record) + ", esperada uma de ";
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (i) reason += ", ";
        reason += quoted_key(known[i]);
    }
    return c.fail(JsonReadFailure::UnknownField, std::move(reason));
}

bool read_value(JsonCursor& c, std::string& out) {
    const JsonToken& t = c.peek();
    if (t.kind != JsonTokenKind::String) return c.fail(JsonReadFailure::WrongKind, wrong_kind("texto"));
    // Copies the text, so the result does not depend on the tape or the input.
    out.assign(t.text, t.size);
    c.advance();
    return true;
}

bool read_value(JsonCursor& c, bool& out) {
    const JsonTokenKind kind = c.peek().kind;
    if (kind != JsonTokenKind::True && kind != JsonTokenKind::False) {
        return c.fail(JsonReadFailure::WrongKind, wrong_kind("booleano"));
    }
    out = kind == JsonTokenKind::True;
    c.advance();
    return true;
}

bool read_value(JsonCursor& c, std::vector<std::uint8_t>& out) {
    // An empty array, or one holding a value outside 0..255, has no ByteArray token and is read
    // value by value, which also reports the bad one.
    if (!c.at_byte_array()) return read_list(c, out);
    // The bulk copy still counts as one level, so the depth limit is the same as when read_list
    // takes the array.
    if (!c.enter()) return false;
    c.take_byte_array(out);
    c.leave();
    return true;
}

}  // namespace tavra::core
