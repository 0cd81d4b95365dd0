/*
 * Compares two ways of reading a chunk line of an event stream: the shortcut
 * read_plain_chunk_line, and the general path of a UTF-8 check followed by EventStreamDecoder. The
 * shortcut may decline a line by reporting zero bytes taken, but content it does take must equal
 * what the general path finds. One test fixes cases by hand, one moves byte sequences across the
 * offsets of the word scan, and one edits a good line at random. Both helpers return an optional
 * string so that their answers can be compared directly.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/text.hpp"
#include "quorvane_client/connection_event_stream.hpp"
#include "quorvane_client/plain_chunk_line.hpp"

using namespace tavra;
using namespace tavra::quorvane;
using namespace std::string_literals;

namespace {

// What the general line path makes of `line` (without its line feed): the chunk's content, or nothing.
std::optional<std::string> general_chunk(std::string_view line) {
    if (!core::is_valid_utf8(line)) return std::nullopt;
    // A new decoder for each line, so reply_text can't carry content over from an earlier one.
    EventStreamDecoder decoder("id");
    auto handled = handle_event_stream_line(decoder, line);
    if (!handled || *handled != LineOutcome::Continue) return std::nullopt;
    return decoder.reply_text;
}

// The shortcut's reading of `text`, and that it touched nothing when it declined.
std::optional<std::string> shortcut_chunk(std::string_view text, std::size_t* length = nullptr) {
    // Starting with text in the reply shows two things: a declined line must leave it as it was,
    // and a taken line must append to it and not overwrite it.
    std::string reply = "kept";
    const std::size_t taken = read_plain_chunk_line(text, reply);
    if (length) *length = taken;
    if (taken == 0) {
        EXPECT_EQ(reply, "kept") << text;
        return std::nullopt;
    }
    // The count includes the line feed, so the next line begins at text[taken].
    EXPECT_EQ(text[taken - 1], '\n') << text;
    // Skips the four bytes of "kept", leaving just what was appended.
    return reply.substr(4);
}

}  // namespace

TEST(PlainChunkLine, TakesTheCommonShapeAndDeclinesTheRest) {
    struct Case {
        std::string text;
        std::optional<std::string> content;
    };
    const Case cases[] = {
        {"data: {\"type\":\"chunk\",\"content\":\"Hello\"}\nnext", "Hello"s},
        {"data: {\"type\":\"chunk\",\"content\":\"ação ✓ 😀\"}\r\n", "ação ✓ 😀"s},
        {R"(data: {"type":"chunk","content":"\"a\"\\\/\b\f\n\r\t"})"
         "\n",
         "\"a\"\\/\b\f\n\r\t"s},
        {R"(data: {"type":"chunk","content":"\u00e9"})"
         "\n",
         std::nullopt},
        {R"(data: {"type":"chunk","content":""})"
         "\n",
         std::nullopt},
        {R"(data: {"type":"chunk","content":"a"})", std::nullopt},
        {R"(data: {"type":"chunk","content":"a"} )"
         "\n",
         std::nullopt},
        {R"(data: {"type":"chunk","content":"a"})"
         "\r\r\n",
         std::nullopt},
        {R"(data: {"type":"chunk","content":"a","x":1})"
         "\n",
         std::nullopt},
        {R"(data:{"type":"chunk","content":"a"})"
         "\n",
         std::nullopt},
        {"data: {\"type\":\"chunk\",\"content\":\"a\tb\"}\n", std::nullopt},
        {"data: {\"type\":\"chunk\",\"content\":\"a\nb\"}\n", std::nullopt},
        {"data: {\"type\":\"chunk\",\"content\":\"\xC3\"}\n", std::nullopt},
        {"data: {\"type\":\"chunk\",\"content\":\"\xC0\x80\"}\n", std::nullopt},
        {"data: {\"type\":\"chunk\",\"content\":\"\xED\xA0\x80\"}\n", std::nullopt},
        {"data: {\"type\":\"chunk\",\"content\":\"\xF4\x90\x80\x80\"}\n", std::nullopt},
        {"data: {\"type\":\"chunk\",\"content\":\"\xE2\x82\"}\n", std::nullopt},
        {R"(data: {"type":"chunk","content":"a\x"})"
         "\n",
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(shortcut_chunk(c.text), c.content) << c.text;

    // A payload of exactly the limit is taken, one byte more is left to the general path.
    const std::string frame = R"({"type":"chunk","content":""})";
    // The frame is the payload with empty content, so the filler brings the payload to exactly
    // kEventStreamLimit bytes. The "data: " prefix and the line ending don't count towards the
    // limit.
    const std::string fits =
        "data: " + R"({"type":"chunk","content":")"s + std::string(kEventStreamLimit - frame.size(), 'x') + "\"}";
    EXPECT_TRUE(shortcut_chunk(fits + "\r\n"));
    std::string over = fits;
    // Two bytes from the end is just before the closing quote and brace, so the extra byte lands
    // in the content and the line keeps its shape.
    over.insert(over.size() - 2, "x");
    EXPECT_FALSE(shortcut_chunk(over + "\n"));
}

TEST(PlainChunkLine, CharactersAtEveryOffsetOfTheWordScan) {
    // The content is scanned eight bytes at a time: each sequence, valid or not, at every offset.
    const std::string sequences[] = {"\xC3\xA9",
                                     "\xC3",
                                     "\xA9",
                                     "\xC3\xC3",
                                     "\xC0\x80",
                                     "\xC1\xBF",
                                     "\xDF\xBF",
                                     "\xE2\x82\xAC",
                                     "\xE2\x82",
                                     "\xED\xA0\x80",
                                     "\xF0\x9F\x98\x80",
                                     "\xF4\x90\x80\x80",
                                     "\xF5\x80\x80\x80",
                                     "\xFF",
                                     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"};
    for (const std::string& sequence : sequences) {
        // Offsets 0 to 16 give each remainder modulo eight at least twice, so longer sequences
        // also fall across the edge between two words.
        for (std::size_t offset = 0; offset < 17; ++offset) {
            // The closing quote comes right after the sequence, one byte later or fifteen bytes
            // later, so a sequence is met both near the end of the content and with more than a
            // word behind it.
            for (std::string_view after : {"", "b", "bcdefghijklmnop"}) {
                const std::string line = R"(data: {"type":"chunk","content":")" + std::string(offset, 'a') + sequence +
                                         std::string(after) + "\"}";
                const auto shortcut = shortcut_chunk(line + "\n");
                EXPECT_EQ(shortcut, general_chunk(line)) << line;
                // The filler is ASCII, so the line is valid exactly when the sequence is.
                // Declining a valid line fails here, unlike in the random test.
                EXPECT_EQ(shortcut.has_value(), core::is_valid_utf8(sequence)) << line;
            }
        }
    }
}

TEST(PlainChunkLine, AgreesWithTheGeneralPathOnEveryLineItTakes) {
    const std::string base = "data: {\"type\":\"chunk\",\"content\":\"Olá \\\"x\\\"\\n ✓ 😀 fim\"}\n";
    const std::string alphabet[] = {"\"",   "\\",   "u",    "n",    "/",        "}",       "{",
                                    "\r",   "\n",   "\t",   "\x01", " ",        "a",       ":",
                                    "\xC3", "\xA9", "\xE2", "\x82", "\xAC",     "\xF0",    "\x9F",
                                    "\xED", "\xA0", "\xC0", "\xFF", "\xC3\xA9", "\\u0041", "\\\\"};
    // A fixed seed gives the same edits on each run, so a failure can be repeated.
    std::mt19937 random(7);
    int taken = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // Mostly in the content and what follows it, where the shortcut has choices to make.
            const std::size_t from = random() % 8 == 0 ? 0 : 30;
            // The + 1 lets the position equal the size, where an insert appends; the other two
            // edits then do nothing.
            const std::size_t at = from + random() % (text.size() - from + 1);
            const std::string& piece = alphabet[random() % std::size(alphabet)];
            switch (random() % 3) {
                case 0: text.insert(at, piece); break;
                case 1:
                    // Erasing a single byte can cut a multi-byte character apart, which is one way
                    // ill-formed UTF-8 gets into the line.
                    if (at < text.size()) text.erase(at, 1);
                    break;
                default:
                    if (at < text.size()) text.replace(at, 1, piece);
            }
        }
        std::size_t length = 0;
        const auto shortcut = shortcut_chunk(text, &length);
        // A declined line is no disagreement, because the shortcut may leave readable lines to the
        // general path.
        if (!shortcut) continue;
        ++taken;
        // An edit may have put a line feed in the middle, so only the part that was taken is
        // compared. Subtracting one drops the line feed, while a carriage return before it stays
        // for the general path to handle.
        ASSERT_EQ(general_chunk(std::string_view(text).substr(0, length - 1)), shortcut) << text;
    }
    // The mutations must leave enough lines for the shortcut to take.
    EXPECT_GT(taken, 10000);
}
