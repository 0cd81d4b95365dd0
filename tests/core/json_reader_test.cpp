/*
 * Checks a JSON reader by feeding it text and comparing either the values it yields or the
 * JsonReadFailure it reports. Small record types are declared first and bound to JSON keys by
 * JsonRecord specialisations; the tests then read those types with read_json. Later tests go below
 * that call, tokenizing text straight into a JsonTape or reading through a JsonDocument and a
 * JsonCursor, so the layers can be compared. Two tests mutate a valid text with fixed seeds and
 * use nlohmann as the referee for what is well-formed. A failing input is therefore the same on
 * each run.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/json_document.hpp"
#include "core/json_reader.hpp"

using namespace tavra::core;
using namespace std::string_literals;

namespace {

// Element type of a nested list. The name has to be present, while the note may be missing or null
// and then stays empty.
struct Item {
    std::string name;
    std::optional<std::string> note;
};

// Covers the main field kinds in one record: text, flag, unsigned, optional signed, list of
// strings and list of records. Only delta may be left out of the object form; leaving out another
// field gives MissingField.
struct Sample {
    std::string id;
    bool flag = false;
    std::uint32_t count = 0;
    std::optional<std::int64_t> delta;
    std::vector<std::string> scopes;
    std::vector<Item> items;
};

// The record that refuses unknown keys. Its optional byte also shows that an out-of-range number
// is an error and does not turn into an empty value.
struct StrictRecord {
    std::string a;
    std::optional<std::uint8_t> b;
};

// Contains a list of itself, so a text can nest it to whatever depth the limit test wants.
struct Node {
    std::vector<Node> children;
};

// A file's bytes beside other lists of numbers, and a pair of small numbers that may come as an array.
struct Blob {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> wide;
};

// Two byte-sized fields, so its array form, such as [7,9], looks exactly like a list of bytes and
// must still be read as a record.
struct Pair {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
};

struct Holder {
    Pair pair;
    std::vector<Blob> blobs;
};

}  // namespace

// The unnamed namespace is closed before the specialisations because they have to be declared in a
// scope that encloses tavra::core. It is reopened afterwards for the helpers.
template <>
struct tavra::core::JsonRecord<Item> {
    static constexpr std::array kFields{json_field<&Item::name>("name"), json_field<&Item::note>("note")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<Sample> {
    // The order here is also the slot order of the array form: in ["r2",false,3,-4,["s"],[]] the
    // fourth value is delta because delta is listed fourth. Reordering the entries changes which
    // arrays are accepted.
    static constexpr std::array kFields{
        json_field<&Sample::id>("id"),       json_field<&Sample::flag>("flag"),     json_field<&Sample::count>("count"),
        json_field<&Sample::delta>("delta"), json_field<&Sample::scopes>("scopes"), json_field<&Sample::items>("items"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<StrictRecord> {
    static constexpr std::array kFields{json_field<&StrictRecord::a>("a"), json_field<&StrictRecord::b>("b")};
    // With Refuse, a key outside kFields fails the read with UnknownField instead of being passed
    // over.
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<Blob> {
    static constexpr std::array kFields{json_field<&Blob::bytes>("bytes"), json_field<&Blob::wide>("wide")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<Pair> {
    static constexpr std::array kFields{json_field<&Pair::a>("a"), json_field<&Pair::b>("b")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<Holder> {
    static constexpr std::array kFields{json_field<&Holder::pair>("pair"), json_field<&Holder::blobs>("blobs")};
    // Skip is needed by the byte-array test, which puts an extra key holding [1,2,3] before the
    // pair.
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<Node> {
    static constexpr std::array kFields{json_field<&Node::children>("children")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

namespace {

// Holds both ways for an optional to be empty: delta is an explicit null, and the item has no note
// key at all.
constexpr const char* kGood =
    R"({"id":"r1","flag":true,"count":7,"delta":null,"scopes":["a","b"],"items":[{"name":"x"}]})";

// Turns a read into a value that fits a table: nullopt for success, otherwise the reason. The
// values read are dropped, so callers check only the outcome.
std::optional<JsonReadFailure> failure_of(const std::string& input) {
    auto r = read_json<Sample>(input);
    if (r) return std::nullopt;
    return r.error();
}

}  // namespace

TEST(JsonReader, ReadsARecordWithListsNestedRecordsAndOptionals) {
    auto r = read_json<Sample>(kGood);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "r1");
    EXPECT_TRUE(r->flag);
    EXPECT_EQ(r->count, 7u);
    EXPECT_FALSE(r->delta);
    EXPECT_EQ(r->scopes, (std::vector<std::string>{"a", "b"}));
    // Stops the test here if the size is wrong, since the next lines index element 0.
    ASSERT_EQ(r->items.size(), 1u);
    EXPECT_EQ(r->items[0].name, "x");
    EXPECT_FALSE(r->items[0].note);
}

TEST(JsonReader, WhiteSpaceAndTrailingContent) {
    struct Case {
        std::string input;
        std::optional<JsonReadFailure> expected;
    };
    const std::string g = kGood;
    // Text after a complete document is TrailingContent, while a bad start or an incomplete
    // document is Malformed. Vertical tab and form feed are not JSON white space, so the first
    // fails as trailing content and the second as a bad start. Cutting one character from the good
    // text removes its closing brace.
    const Case cases[] = {
        {g + "\n  ", std::nullopt},
        {" \t\r\n" + g, std::nullopt},
        {g + "x", JsonReadFailure::TrailingContent},
        {g + g, JsonReadFailure::TrailingContent},
        {g + " 1", JsonReadFailure::TrailingContent},
        {g + "\v", JsonReadFailure::TrailingContent},
        {"\xEF\xBB\xBF" + g, JsonReadFailure::Malformed},  // a BOM is not white space
        {"\f" + g, JsonReadFailure::Malformed},
        {"", JsonReadFailure::Malformed},
        {"  \n ", JsonReadFailure::Malformed},
        {g.substr(0, g.size() - 1), JsonReadFailure::Malformed},
        {"{\"id\":\"r1\",}", JsonReadFailure::Malformed},  // trailing comma
        {"{'id':\"r1\"}", JsonReadFailure::Malformed},
        {"{\"id\":\"r1\" /* c */}", JsonReadFailure::Malformed},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(c.input), c.expected) << c.input;
}

TEST(JsonReader, KeysDuplicatesUnknownsAndMissingFields) {
    struct Case {
        std::string input;
        std::optional<JsonReadFailure> expected;
    };
    // Repeats are judged by key, not by value, so delta given as 1 and then null is still a
    // duplicate. Keys are case-sensitive: "ID" is skipped as unknown, which leaves id missing. A
    // required field given as null is WrongKind, not MissingField.
    const Case cases[] = {
        {R"({"id":"a","id":"a","flag":true,"count":1,"scopes":[],"items":[]})", JsonReadFailure::DuplicateField},
        {R"({"id":"a","flag":true,"count":1,"scopes":[],"items":[],"delta":1,"delta":null})",
         JsonReadFailure::DuplicateField},
        {R"({"id":"a","flag":true,"count":1,"scopes":[],"items":[],"x":{"y":[[1,{"z":[]}],"w"]}})", std::nullopt},
        {R"({"id":"a","x":1,"x":2,"flag":true,"count":1,"scopes":[],"items":[]})",
         std::nullopt},  // unknown repeats are skipped
        {R"({"ID":"a","flag":true,"count":1,"scopes":[],"items":[]})", JsonReadFailure::MissingField},
        {R"({"flag":true,"count":1,"scopes":[],"items":[]})", JsonReadFailure::MissingField},
        {R"({"id":"a","flag":true,"count":1,"scopes":[],"items":[{"note":"n"}]})", JsonReadFailure::MissingField},
        {R"({"i\u0064":"a","flag":true,"count":1,"scopes":[],"items":[]})", std::nullopt},  // escapes resolved in keys
        {R"({"id":null,"flag":true,"count":1,"scopes":[],"items":[]})", JsonReadFailure::WrongKind},
        {R"({"id":"a","flag":"true","count":1,"scopes":[],"items":[]})", JsonReadFailure::WrongKind},
        {R"({"id":"a","flag":1,"count":1,"scopes":[],"items":[]})", JsonReadFailure::WrongKind},
        {R"({"id":"a","flag":true,"count":1,"scopes":"a","items":[]})", JsonReadFailure::WrongKind},
        {R"({"id":"a","flag":true,"count":1,"scopes":["a",1],"items":[]})", JsonReadFailure::WrongKind},
        {R"("just a string")", JsonReadFailure::WrongKind},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(c.input), c.expected) << c.input;
}

TEST(JsonReader, RecordsWhoseTypeRefusesUnknownKeys) {
    EXPECT_TRUE(read_json<StrictRecord>(R"({"a":"x"})"));
    EXPECT_TRUE(read_json<StrictRecord>(R"({"b":null,"a":"x"})"));
    EXPECT_EQ(read_json<StrictRecord>(R"({"a":"x","c":{}})").error(), JsonReadFailure::UnknownField);
    // The object has both an unknown key "A" and no "a"; the unknown key is what gets reported.
    EXPECT_EQ(read_json<StrictRecord>(R"({"A":"x"})").error(), JsonReadFailure::UnknownField);
    // 256 is one more than a std::uint8_t can hold, and being optional does not excuse it.
    EXPECT_EQ(read_json<StrictRecord>(R"({"a":"x","b":256})").error(), JsonReadFailure::WrongKind);
}

// A record may also be written as an array of its field values without keys, and the two forms may
// be mixed within one list. Without a value for delta, ["s"] lands in the delta slot and fails as
// WrongKind before the length matters.
TEST(JsonReader, ArrayFormHoldsEveryFieldInOrder) {
    auto r = read_json<Sample>(R"(["r2",false,3,-4,["s"],[["n","note"],{"name":"m"}]])");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "r2");
    EXPECT_EQ(r->delta, -4);
    ASSERT_EQ(r->items.size(), 2u);
    EXPECT_EQ(r->items[0].note, "note");
    EXPECT_EQ(r->items[1].name, "m");
    // Optional fields still take their slot in the array form.
    EXPECT_EQ(read_json<Sample>(R"(["r2",false,3,["s"],[]])").error(), JsonReadFailure::WrongKind);
    // Each of the five values fits its slot, so the only thing wrong is that the sixth, items, is
    // absent. The next case has seven values for six fields.
    EXPECT_EQ(read_json<Sample>(R"(["r2",false,3,null,[]])").error(), JsonReadFailure::WrongArity);
    EXPECT_EQ(read_json<Sample>(R"(["r2",false,3,null,[],[],1])").error(), JsonReadFailure::WrongArity);
    // Leaving out an optional is allowed in an object but not in an array, where null has to hold
    // its place.
    EXPECT_EQ(read_json<StrictRecord>(R"(["x"])").error(), JsonReadFailure::WrongArity);
    EXPECT_TRUE(read_json<StrictRecord>(R"(["x",null])"));
}

TEST(JsonReader, NumberGrammarsByFieldKind) {
    struct Case {
        const char* count;
        const char* delta;
        bool ok;
    };
    // Each row is spliced into the text unquoted, so it can be invalid JSON as well as a bad
    // value. The accepted extremes are the limits of the 32-bit unsigned and 64-bit signed fields,
    // and their neighbours one step outside must fail. 18446744073709551616 is 2^64, which would
    // wrap to 0 in unchecked 64-bit arithmetic and look valid.
    const Case cases[] = {
        {"0", "0", true},
        {"4294967295", "-9223372036854775808", true},
        {"4294967296", "0", false},  // beyond the unsigned field's width
        {"-0", "0", false},          // a sign on an unsigned field
        {"1", "-0", true},           // minus zero fits a signed field
        {"1.0", "0", false},
        {"1e3", "0", false},
        {"1E+0", "0", false},
        {"\"1\"", "0", false},  // quoted numbers are strings
        {"01", "0", false},     // leading zero is not JSON
        {"1", "9223372036854775807", true},
        {"1", "9223372036854775808", false},
        {"1", "-9223372036854775809", false},
        {"1", "18446744073709551616", false},
        {"1", "-", false},
        {"1", "1.", false},
        {"1", ".5", false},
        {"1", "+1", false},
    };
    for (const Case& c : cases) {
        // The s suffix makes the first operand a std::string; without it the first + would try to
        // add two character pointers.
        const std::string input = "{\"id\":\"a\",\"flag\":true,\"count\":"s + c.count + ",\"delta\":" + c.delta +
                                  ",\"scopes\":[],\"items\":[]}";
        EXPECT_EQ(static_cast<bool>(read_json<Sample>(input)), c.ok) << input;
    }
}

TEST(JsonReader, StringsAreValidUtf8WithStandardEscapes) {
    // Takes the string with its quotes and escapes already written, places it in a StrictRecord,
    // and returns the decoded text or nullopt when the read fails.
    const auto id_of = [](const std::string& json_string) -> std::optional<std::string> {
        auto r = read_json<StrictRecord>("{\"a\":" + json_string + "}");
        return r ? std::optional(r->a) : std::nullopt;
    };
    EXPECT_EQ(id_of(R"("\"\\\/\b\f\n\r\t")"), "\"\\/\b\f\n\r\t");
    // The s suffix keeps the embedded zero byte in the expected value; a plain literal would be
    // cut off there and compare as two bytes instead of four.
    EXPECT_EQ(id_of(R"("\u00e7\u0000x")"), "\xC3\xA7\0x"s);
    // The two escapes form one surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
    // takes four bytes in UTF-8.
    EXPECT_EQ(id_of(R"("\ud83d\ude00")"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(id_of("\"conexão\""), "conexão");
    // In order: a lone high surrogate, a lone low one, a high one followed by a plain letter, a
    // high one followed by an escape that is not a low one, an escape JSON lacks, too few hex
    // digits, a raw tab, a cut-off UTF-8 sequence, a surrogate encoded directly as bytes, and a
    // string that never closes.
    for (const std::string& bad : {R"("\ud83d")"s, R"("\ude00")"s, R"("\ud83dx")"s, R"("\ud83d\u0041")"s, R"("\x41")"s,
                                   R"("\u12")"s, "\"tab\there\""s, "\"\xC3\""s, "\"\xED\xA0\x80\""s, "\"a"s}) {
        EXPECT_FALSE(id_of(bad)) << bad;
    }
}

TEST(JsonReader, DepthLimitCountsRecordsAndListsButNotSkippedValues) {
    // Builds the given number of nested Node objects, the innermost with an empty list: nested(2)
    // is {"children":[{"children":[]}]}.
    const auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels - 1; ++i) s += "{\"children\":[";
        s += "{\"children\":[]}";
        for (int i = 0; i < levels - 1; ++i) s += "]}";
        return s;
    };
    // Each Node level is a record plus its list: 63 nodes use 126 levels, 64 would need 128.
    EXPECT_TRUE(read_json<Node>(nested(63)));
    EXPECT_EQ(read_json<Node>(nested(64)).error(), JsonReadFailure::TooDeep);

    // A value under an unknown key may nest 100000 deep and the read still succeeds, so skipping
    // must not use call stack in proportion to the depth.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string input = R"({"id":"a","flag":true,"count":1,"scopes":[],"items":[],"unknown":)" + deep + "}";
    EXPECT_TRUE(read_json<Sample>(input));
    // The same depth without closing braces has to be reported as Malformed, not TooDeep.
    const std::string open_only = R"({"id":"a","x":)" + std::string(100000, '{');
    EXPECT_EQ(failure_of(open_only), JsonReadFailure::Malformed);
}

namespace {

// One to three random insertions, deletions or replacements from `alphabet`; `seed` moves on.
std::string random_edit(std::string s, std::string_view alphabet, std::uint32_t& seed) {
    // A linear congruential step whose unsigned overflow wraps modulo 2^32. It writes back to the
    // caller's seed, so successive calls continue one sequence instead of repeating the same
    // edits.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const int edits = 1 + static_cast<int>(next() % 3);
    for (int e = 0; e < edits; ++e) {
        // The range includes the end of the string, which lets an insertion append, and the + 1
        // avoids a modulo by zero when deletions have emptied the string. Deletions and
        // replacements drawn at the end do nothing.
        const std::size_t at = next() % (s.size() + 1);
        const char ch = alphabet[next() % alphabet.size()];
        switch (next() % 3) {
            case 0: s.insert(s.begin() + static_cast<long>(at), ch); break;
            case 1:
                if (at < s.size()) s.erase(at, 1);
                break;
            default:
                if (at < s.size()) s[at] = ch;
        }
    }
    return s;
}

}  // namespace

TEST(JsonReader, AgreesWithNlohmannOnWhatIsWellFormed) {
    // Random mutations of a valid document: whenever nlohmann (strict, no BOM) refuses the text,
    // so must we; when it accepts and the document still has our shape, we read the same values.
    std::string base =
        R"({"id":"r\u00e9","flag":false,"count":12,"delta":-3,"scopes":["a","b c"],"items":[{"name":"n","note":null}],"x":[1.5e3,true,null,{}]})";
    // Besides JSON punctuation and the letters of its literals, this has a control character and
    // the two bytes of one UTF-8 letter as separate choices, so edits can produce broken
    // sequences.
    const char alphabet[] = "{}[]\",:\\ 0123456789-+.eEtrufalsn\x01\xC3\xA9";
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Each round edits the untouched base, so a text is at most three edits away from valid
        // JSON and many of them stay well-formed.
        const std::string s = random_edit(base, alphabet, seed);
        const bool theirs = nlohmann::json::accept(s.begin(), s.end());
        JsonTape tape;
        // Tokenizing directly leaves the record layer out: an edit that only renames a key or
        // changes a value's kind must not count as a refusal.
        const bool ours = tape.tokenize(s).ok();
        ASSERT_EQ(ours, theirs) << s;
    }
}

namespace {

// The same input read from a read-only text and in place (as the shell reads a page's request).
template <class T>
std::pair<tavra::Result<T, JsonReadFailure>, tavra::Result<T, JsonReadFailure>> read_both_ways(
    const std::string& input) {
    // A lambda called at once, so each stage can return early with its own error. Failures come
    // from two places: JsonDocument::read returns its error directly, while read_value only
    // signals failure and leaves the reason in the cursor.
    auto in_place = [&]() -> tavra::Result<T, JsonReadFailure> {
        auto document = JsonDocument::read(input);
        if (!document) return document.error();
        // The document stays in scope until the value has been read, because the cursor works on
        // its tape.
        JsonCursor cursor((*document)->tape());
        T value{};
        if (!read_value(cursor, value)) return cursor.failure();
        return value;
    }();
    return {read_json<T>(input), std::move(in_place)};
}

// nlohmann refuses numbers beyond a double's range, which JSON allows: an exponent of three digits
// may be one.
bool has_long_exponent(const std::string& s) {
    // Looks at each e, including those inside keys, where no digits follow and the count stays 0.
    // It errs on the side of skipping: 23e200 fits a double but has three exponent digits, so it
    // returns true. Only a lower-case e is looked for, which suits the one caller, whose alphabet
    // has no capital E.
    for (std::size_t at = s.find('e'); at != std::string::npos; at = s.find('e', at + 1)) {
        std::size_t digits = 0;
        std::size_t i = at + 1;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
        if (digits >= 3) return true;
    }
    return false;
}

}  // namespace

// Arrays of small numbers take the compact path; whatever takes it reads exactly as before: byte
// lists, wider lists, records in array form and skipped keys, and every array that turns out not to
// be one of bytes part-way through.
TEST(JsonReader, ArraysOfByteValuesReadAsThePlainArraysTheyAre) {
    // The two lists are compared only when failure is empty; in the failing rows they are just
    // placeholders.
    struct Case {
        std::string blob;  // the value of a Blob
        std::optional<JsonReadFailure> failure;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint16_t> wide;
    };
    // The first row has values on both sides of each change in digit count, 9 to 10 and 99 to 100,
    // up to the largest byte, 255. The failing rows separate two outcomes: [1,-0] and [1,1e0] are
    // valid JSON that a byte field refuses, so WrongKind, whereas [1,01] and [1,] are not JSON at
    // all, so Malformed.
    const Case cases[] = {
        {R"({"bytes":[0,1,9,10,99,100,199,200,249,250,255],"wide":[7]})",
         std::nullopt,
         {0, 1, 9, 10, 99, 100, 199, 200, 249, 250, 255},
         {7}},
        {"{\"bytes\":[ 104 ,\n\t105\r, 0 ] ,\"wide\":[ 1,2 ]}", std::nullopt, {104, 105, 0}, {1, 2}},
        {R"({"bytes":[],"wide":[]})", std::nullopt, {}, {}},
        {R"(["",[300,1,2]])", JsonReadFailure::WrongKind, {}, {}},
        {R"([[3],[1,2,300]])", std::nullopt, {3}, {1, 2, 300}},  // a byte array up to its third value
        {R"([[3],[1,2,1000,4]])", std::nullopt, {3}, {1, 2, 1000, 4}},
        {R"({"bytes":[1,2,256]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,-1]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,-0]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,1.0]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,1e0]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,2E+1]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,"1"]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,[2]]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,null]})", JsonReadFailure::WrongKind, {}, {}},
        {R"({"bytes":[1,01]})", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[00]})", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[1,]})", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[,1]})", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[1 2]})", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[1,,2]})", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[1,2)", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[1,2})", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[1,2]]})", JsonReadFailure::Malformed, {}, {}},
        {R"({"bytes":[1,2]} [3])", JsonReadFailure::TrailingContent, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blob);
        auto [read_only, in_place] = read_both_ways<Blob>(c.blob);
        // Both results face the same expectations, so the two ways of reading must agree on the
        // failure reason as well as on the values. Iterating over pointers avoids copying the
        // results.
        for (const auto* result : {&read_only, &in_place}) {
            if (c.failure) {
                ASSERT_FALSE(result->ok());
                EXPECT_EQ(result->error(), *c.failure);
            } else {
                ASSERT_TRUE(result->ok());
                EXPECT_EQ((*result)->bytes, c.bytes);
                EXPECT_EQ((*result)->wide, c.wide);
            }
        }
    }

    // A record whose fields are small numbers, in its array form; a skipped key; the levels a byte
    // list counts.
    auto [pair, pair_in_place] =
        read_both_ways<Holder>(R"({"skipped":[1,2,3],"pair":[7,9],"blobs":[[[5],[6]],{"bytes":[8],"wide":[]}]})");
    // The first blob is in array form, where [5] fills bytes and [6] fills wide; the second is an
    // object. The pair comes from [7,9], which must fill two fields and not be taken for a list.
    for (const auto* result : {&pair, &pair_in_place}) {
        ASSERT_TRUE(result->ok());
        EXPECT_EQ((*result)->pair.a, 7);
        EXPECT_EQ((*result)->pair.b, 9);
        ASSERT_EQ((*result)->blobs.size(), 2u);
        EXPECT_EQ((*result)->blobs[0].wide, (std::vector<std::uint16_t>{6}));
        EXPECT_EQ((*result)->blobs[1].bytes, (std::vector<std::uint8_t>{8}));
    }
    // The number of values in a byte-like array is still checked against the two fields of Pair,
    // both for one too many and for one too few.
    EXPECT_EQ(read_json<Holder>(R"({"pair":[7,9,1],"blobs":[]})").error(), JsonReadFailure::WrongArity);
    EXPECT_EQ(read_json<Holder>(R"({"pair":[7],"blobs":[]})").error(), JsonReadFailure::WrongArity);
    const auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += "[";
        s += "1";
        for (int i = 0; i < levels; ++i) s += "]";
        return s;
    };
    using Deep = std::vector<std::vector<std::vector<std::uint8_t>>>;
    EXPECT_TRUE(read_json<Deep>(nested(3)));
    // Three list levels match the type, so with four the reader meets an array where it expects a
    // byte. That is a mismatch of kind, far below the depth limit.
    EXPECT_EQ(read_json<Deep>(nested(4)).error(), JsonReadFailure::WrongKind);
}

// Random edits of a document full of byte arrays: the compact path never makes us disagree with
// nlohmann on what is well-formed, and what reads holds the same numbers nlohmann sees.
TEST(JsonReader, ByteArraysAgreeWithNlohmann) {
    const std::string base = R"({"bytes":[0,12,255,7,100],"wide":[1,23,200]})";
    const char alphabet[] = "[],0123456789 -.e\"x";
    std::uint32_t seed = 987;
    for (int i = 0; i < 20000; ++i) {
        const std::string s = random_edit(base, alphabet, seed);
        // The check comes after the edit, so the seed has already moved on and skipping a text
        // cannot repeat it.
        if (has_long_exponent(s)) continue;
        const bool theirs = nlohmann::json::accept(s.begin(), s.end());
        auto [read_only, in_place] = read_both_ways<Blob>(s);
        ASSERT_EQ(read_only.ok(), in_place.ok()) << s;
        if (!read_only.ok()) {
            ASSERT_EQ(read_only.error(), in_place.error()) << s;
            // Failures other than these two concern the record's shape, and they are allowed only
            // if nlohmann accepts the text. So when a text has a wrong kind early and a syntax
            // error later, the syntax error must be the one reported.
            ASSERT_EQ(read_only.error() != JsonReadFailure::Malformed &&
                          read_only.error() != JsonReadFailure::TrailingContent,
                      theirs)
                << s;
            continue;
        }
        ASSERT_TRUE(theirs) << s;
        // Looking up by key works because a text that reads here is still an object. The array
        // form would need both braces and both colons changed, four edits, and random_edit makes
        // at most three. Both fields are required, so both keys are present.
        const auto doc = nlohmann::json::parse(s);
        for (const auto* blob : {&read_only, &in_place}) {
            ASSERT_EQ((*blob)->bytes, doc["bytes"].get<std::vector<std::uint8_t>>()) << s;
            ASSERT_EQ((*blob)->wide, doc["wide"].get<std::vector<std::uint16_t>>()) << s;
        }
    }
}
