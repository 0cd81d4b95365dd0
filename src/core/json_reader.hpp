#pragma once

// Strict JSON reading into typed records.
//
// Every answer body, streamed-event payload and page argument goes through here. The input is first
// cut into a flat token tape (iteratively, so nesting depth costs no stack), then a cursor walks the
// tape while a record's field table pulls values out of it:
//   - exactly one value, with only space, tab, LF and CR around it (a BOM is not white space);
//   - strings valid UTF-8, lone surrogate escapes refused;
//   - a known key given twice refuses the input, unknown keys are skipped or refused per record type;
//   - a record may also arrive as an array of all its field values in declaration order;
//   - integers only without fraction or exponent, unsigned ones also without sign, within the width;
//   - at most 127 levels of records and lists; a skipped value is not counted, however deep.
// A non-empty array of whole numbers 0..255 (how a page sends a file's bytes) stands in the tape as
// one token over its decoded bytes: a 10 MiB file costs no token per byte, and a byte list is copied
// into its vector at once. Every other reader walks such an array as the plain array it is.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json_writer.hpp"
#include "core/result.hpp"

namespace tavra::core {

enum class JsonReadFailure : std::uint8_t {
    Malformed,        // not RFC 8259 JSON, invalid UTF-8, lone surrogate
    TrailingContent,  // a complete value followed by more than white space
    WrongKind,        // a value of the wrong kind or out of the field's range
    MissingField,
    DuplicateField,
    UnknownField,  // in a record type that refuses unknown keys
    WrongArity,    // the array form of a record with too few or too many values
    TooDeep,
    BadValue,  // a value that reads but is not acceptable (e.g. a URL that does not parse)
};

enum class JsonTokenKind : std::uint8_t {
    ObjectBegin,
    ObjectEnd,
    ArrayBegin,
    ArrayEnd,
    Key,
    String,
    Null,
    True,
    False,
    Unsigned,     // digits only, fits 64 bits
    Negative,     // '-' and digits, fits a signed 64-bit value ("-0" included)
    OtherNumber,  // fraction, exponent or out of 64-bit range; text kept
    ByteArray,    // `size` whole numbers 0..255, decoded: `text` points at `size` bytes. Only the tape holds
                  // these: a cursor shows them as ArrayBegin, Unsigned values and ArrayEnd.
};

struct JsonToken {
    JsonTokenKind kind;
    std::uint32_t size;  // text length, or for a container begin the index of its end token
    union {
        const char* text;
        std::uint64_t unsigned_value;
        std::int64_t signed_value;
    };

    [[nodiscard]] std::string_view view() const noexcept { return {text, size}; }
};

// The tokens of one input. Strings without escapes point into the input, which must outlive the
// tape; strings with escapes, and byte arrays, are decoded into the tape's own buffer, which is wiped
// on destruction since answers carry tokens. An input read in place keeps its byte arrays' bytes
// itself, written over their text: no copy of a large file is made.
class JsonTape {
public:
    JsonTape() = default;
    JsonTape(const JsonTape&) = delete;
    JsonTape& operator=(const JsonTape&) = delete;
    ~JsonTape();

    [[nodiscard]] Result<void, JsonReadFailure> tokenize(std::string_view input);
    // The same; the text of each byte array is overwritten with its bytes (the input is no longer the
    // JSON it was, whatever the outcome), and nothing else is changed.
    [[nodiscard]] Result<void, JsonReadFailure> tokenize_in_place(std::span<char> input);

    [[nodiscard]] const std::vector<JsonToken>& tokens() const noexcept { return tokens_; }

private:
    Result<void, JsonReadFailure> read(std::string_view input, char* writable);

    std::vector<JsonToken> tokens_;
    std::string decoded_;
};

class JsonCursor {
public:
    static constexpr int kMaxDepth = 127;

    explicit JsonCursor(const JsonTape& tape) noexcept : tokens_(tape.tokens()) {}

    [[nodiscard]] const JsonToken& peek() const noexcept {
        const JsonToken& t = tokens_[pos_];
        return t.kind == JsonTokenKind::ByteArray ? byte_array_token() : t;
    }
    void advance() noexcept {
        if (tokens_[pos_].kind == JsonTokenKind::ByteArray) {
            advance_in_byte_array();
        } else {
            ++pos_;
        }
    }
    // Jumps over the value at the cursor, whatever its depth.
    void skip_value() noexcept;
    [[nodiscard]] bool enter() noexcept;
    void leave() noexcept { --depth_; }
    [[nodiscard]] bool at_end() const noexcept { return pos_ >= tokens_.size(); }

    // A whole byte array at the cursor: its bytes copied into `out` at once, and the cursor past it.
    [[nodiscard]] bool at_byte_array() const noexcept {
        return tokens_[pos_].kind == JsonTokenKind::ByteArray && element_ == 0;
    }
    void take_byte_array(std::vector<std::uint8_t>& out);

    bool fail(JsonReadFailure why) noexcept {
        if (!failure_) failure_ = why;
        return false;
    }
    // The same, with the reason in words (see failure_reason).
    bool fail(JsonReadFailure why, std::string reason);
    // Names the record field whose value just failed to read; the innermost one is kept.
    void note_failed_field(std::string_view record, std::string_view field);
    [[nodiscard]] JsonReadFailure failure() const noexcept { return failure_.value_or(JsonReadFailure::Malformed); }
    // Why the read failed, in words. Only a page's command arguments let a person see it; every
    // other caller keeps the failure code alone.
    [[nodiscard]] std::string failure_reason() const;

    // Positions between values only: never inside a byte array.
    [[nodiscard]] std::size_t position() const noexcept { return pos_; }
    void seek(std::size_t pos) noexcept {
        pos_ = pos;
        element_ = 0;
    }

private:
    [[nodiscard]] const JsonToken& byte_array_token() const noexcept;
    void advance_in_byte_array() noexcept;

    const std::vector<JsonToken>& tokens_;
    std::size_t pos_ = 0;
    // Within the byte array at pos_: 0 at its opening, 1..n at its values, n + 1 at its closing.
    std::size_t element_ = 0;
    mutable JsonToken shown_{JsonTokenKind::Null, 0, {nullptr}};
    int depth_ = 0;
    std::optional<JsonReadFailure> failure_;
    std::string reason_;
    std::string_view failed_record_;
    std::string_view failed_field_;
};

// --- record descriptions -------------------------------------------------------------------------

enum class UnknownKeys : std::uint8_t { Skip, Refuse };

template <class T>
struct JsonField {
    std::string_view name;
    bool optional;
    bool (*read)(JsonCursor&, T&);
    // Writes the field's value back in the form it is read in; null for fields that are only read.
    void (*write)(JsonWriter&, const T&) = nullptr;
};

// Specialised once per record type: `static constexpr std::array kFields` (declaration order) and
// `static constexpr UnknownKeys kUnknownKeys`; optionally `static constexpr std::string_view kName`,
// the type's name in reading errors.
template <class T>
struct JsonRecord;

template <class T>
concept JsonRecordType = requires {
    JsonRecord<T>::kFields;
    JsonRecord<T>::kUnknownKeys;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class M>
struct MemberPointer;
template <class C, class V>
struct MemberPointer<V C::*> {
    using Class = C;
    using Value = V;
};

bool read_value(JsonCursor& c, std::string& out);
bool read_value(JsonCursor& c, bool& out);
bool read_value(JsonCursor& c, std::vector<std::uint8_t>& out);

// Refuses the value at the cursor for an integer field of the range [min, max]: out of range when it
// is a whole number, else of the wrong kind.
bool fail_integer(JsonCursor& c, std::int64_t min, std::uint64_t max);

template <class T>
requires(std::unsigned_integral<T> && !std::same_as<T, bool>) bool read_value(JsonCursor& c, T& out) {
    const JsonToken& t = c.peek();
    if (t.kind != JsonTokenKind::Unsigned || t.unsigned_value > std::numeric_limits<T>::max())
        return fail_integer(c, 0, std::numeric_limits<T>::max());
    out = static_cast<T>(t.unsigned_value);
    c.advance();
    return true;
}

template <class T>
requires(std::signed_integral<T>) bool read_value(JsonCursor& c, T& out) {
    const JsonToken& t = c.peek();
    if (t.kind == JsonTokenKind::Unsigned &&
        t.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(t.unsigned_value);
    } else if (t.kind == JsonTokenKind::Negative && t.signed_value >= std::numeric_limits<T>::min()) {
        out = static_cast<T>(t.signed_value);
    } else {
        return fail_integer(c, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
    c.advance();
    return true;
}

template <class T>
bool read_value(JsonCursor& c, std::optional<T>& out);
template <class T>
bool read_value(JsonCursor& c, std::vector<T>& out);
template <JsonRecordType T>
bool read_value(JsonCursor& c, T& out);

template <class T>
bool read_value(JsonCursor& c, std::optional<T>& out) {
    if (c.peek().kind == JsonTokenKind::Null) {
        out.reset();
        c.advance();
        return true;
    }
    T value{};
    if (!read_value(c, value)) return false;
    out = std::move(value);
    return true;
}

bool fail_not_a_list(JsonCursor& c);

template <class T>
bool read_list(JsonCursor& c, std::vector<T>& out) {
    if (c.peek().kind != JsonTokenKind::ArrayBegin) return fail_not_a_list(c);
    if (!c.enter()) return false;
    c.advance();
    out.clear();
    while (c.peek().kind != JsonTokenKind::ArrayEnd) {
        T& element = out.emplace_back();
        if (!read_value(c, element)) return false;
    }
    c.advance();
    c.leave();
    return true;
}

template <class T>
bool read_value(JsonCursor& c, std::vector<T>& out) {
    return read_list(c, out);
}

// Failures of a record as a whole; `record` is the type's name, empty when it has none.
bool fail_record_kind(JsonCursor& c, std::string_view record);
// `found` values read so far; those still before the array's end are counted in.
bool fail_record_arity(JsonCursor& c, std::string_view record, std::size_t expected, std::size_t found);
bool fail_record_key(JsonCursor& c, JsonReadFailure why, std::string_view record, std::string_view key);
bool fail_unknown_key(JsonCursor& c, std::string_view record, std::span<const std::string_view> known);

// The index of the field named `key` (exact bytes), or fields.size() for none.
template <class T>
std::size_t field_index(std::span<const JsonField<T>> fields, std::string_view key) noexcept {
    std::size_t index = 0;
    while (index < fields.size() && fields[index].name != key) ++index;
    return index;
}

// Reads a record from its object or array form by a field table.
template <class T>
bool read_record(JsonCursor& c, T& out, std::span<const JsonField<T>> fields, UnknownKeys unknown,
                 std::string_view name = {}) {
    const auto read_field = [&](const JsonField<T>& f) {
        if (f.read(c, out)) return true;
        c.note_failed_field(name, f.name);
        return false;
    };
    const JsonToken& first = c.peek();
    if (first.kind == JsonTokenKind::ArrayBegin) {
        if (!c.enter()) return false;
        c.advance();
        std::size_t found = 0;
        for (const JsonField<T>& f : fields) {
            if (c.peek().kind == JsonTokenKind::ArrayEnd) return fail_record_arity(c, name, fields.size(), found);
            if (!read_field(f)) return false;
            ++found;
        }
        if (c.peek().kind != JsonTokenKind::ArrayEnd) return fail_record_arity(c, name, fields.size(), found);
        c.advance();
        c.leave();
        return true;
    }
    if (first.kind != JsonTokenKind::ObjectBegin) return fail_record_kind(c, name);
    if (!c.enter()) return false;
    c.advance();
    std::uint64_t seen = 0;
    while (c.peek().kind != JsonTokenKind::ObjectEnd) {
        const std::size_t index = field_index(fields, c.peek().view());
        c.advance();
        if (index == fields.size()) {
            if (unknown == UnknownKeys::Refuse) {
                std::vector<std::string_view> known;
                for (const JsonField<T>& f : fields) known.push_back(f.name);
                return fail_unknown_key(c, name, known);
            }
            c.skip_value();
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << index;
        if (seen & bit) return fail_record_key(c, JsonReadFailure::DuplicateField, name, fields[index].name);
        seen |= bit;
        if (!read_field(fields[index])) return false;
    }
    c.advance();
    c.leave();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].optional && !(seen & (std::uint64_t{1} << i))) {
            return fail_record_key(c, JsonReadFailure::MissingField, name, fields[i].name);
        }
    }
    return true;
}

template <class T>
constexpr std::string_view json_record_name() {
    if constexpr (requires { JsonRecord<T>::kName; }) {
        return JsonRecord<T>::kName;
    } else {
        return {};
    }
}

template <JsonRecordType T>
bool read_value(JsonCursor& c, T& out) {
    static_assert(JsonRecord<T>::kFields.size() <= 64, "the seen-field mask holds 64 fields");
    return read_record<T>(c, out, JsonRecord<T>::kFields, JsonRecord<T>::kUnknownKeys, json_record_name<T>());
}

// --- writing records in the form they are read in --------------------------------------------------

inline void write_value(JsonWriter& out, const std::string& value) { out.string(value); }
inline void write_value(JsonWriter& out, bool value) { out.boolean(value); }

template <class T>
requires(std::unsigned_integral<T> && !std::same_as<T, bool>) void write_value(JsonWriter& out, T value) {
    out.number(static_cast<std::uint64_t>(value));
}

template <class T>
requires(std::signed_integral<T>) void write_value(JsonWriter& out, T value) {
    out.number(static_cast<std::int64_t>(value));
}

template <class T>
void write_value(JsonWriter& out, const std::optional<T>& value);
template <class T>
void write_value(JsonWriter& out, const std::vector<T>& values);
template <JsonRecordType T>
void write_value(JsonWriter& out, const T& record);

// An absent optional value is written as null, never left out.
template <class T>
void write_value(JsonWriter& out, const std::optional<T>& value) {
    if (value) {
        write_value(out, *value);
    } else {
        out.null();
    }
}

template <class T>
void write_value(JsonWriter& out, const std::vector<T>& values) {
    out.begin_array();
    for (const T& value : values) write_value(out, value);
    out.end_array();
}

// An object of the record's fields in the order of its table.
template <JsonRecordType T>
void write_value(JsonWriter& out, const T& record) {
    out.begin_object();
    for (const auto& field : JsonRecord<T>::kFields) {
        out.key(field.name);
        field.write(out, record);
    }
    out.end_object();
}

// A field table entry for a data member; the field is optional exactly when the member is a std::optional.
template <auto Member>
constexpr auto json_field(std::string_view name) {
    using Traits = MemberPointer<decltype(Member)>;
    using Class = typename Traits::Class;
    return JsonField<Class>{
        name,
        IsOptional<typename Traits::Value>::value,
        [](JsonCursor& c, Class& record) { return read_value(c, record.*Member); },
        [](JsonWriter& out, const Class& record) { write_value(out, record.*Member); },
    };
}

// The records of a list as one JSON array.
template <JsonRecordType T>
[[nodiscard]] std::string write_json(const std::vector<T>& records) {
    JsonWriter out;
    write_value(out, records);
    return std::move(out).take();
}

// Reads the whole input as exactly one value of type T.
template <class T>
Result<T, JsonReadFailure> read_json(std::string_view input) {
    JsonTape tape;
    if (const auto tokenized = tape.tokenize(input); !tokenized.ok()) return tokenized.error();
    JsonCursor cursor(tape);
    T value{};
    if (!read_value(cursor, value)) return cursor.failure();
    return value;
}

}  // namespace tavra::core
