/*
 * Checks the three steps of a context timeline answer: parse_context_timeline_response turns text
 * into a structure or a JsonReadFailure, validate_context_timeline judges the values, and
 * write_context_timeline turns the structure back into text. Reading looks at shape alone, so a
 * time such as "u" passes both the reader and the writer and is left to the validator. The reading
 * tests measure the parser through the writer, comparing its text with the expected body. The
 * tests share nothing but the constant entry and two small helpers.
 */
#include "pairing_client/context_timeline_wire.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tavra::pairing {
namespace {

using core::JsonReadFailure;

// The keys stand in the order the writer emits them and without white space, because whole texts
// are compared byte for byte. Another order or one blank would break the round trip.
const std::string kEntry = R"({"title":"Relatório","originChannel":"web","approvalState":"pending",)"
                           R"("updatedAt":"2024-05-01T12:00:00Z","expiresAt":"2024-05-02T12:00:00Z"})";

// Puts the entries in as raw text, so an empty string gives an empty list, several objects bring
// their own commas, and a broken entry can sit inside an otherwise correct answer.
std::string answer_with(const std::string& entries) {
    return R"({"protocol":"vorn-desktop-v1","continuity":{"mode":"metadata","entries":[)" + entries + "]}}";
}

// Gives nullopt for a body that was read, so a body accepted by mistake compares unequal to the
// expected failure and is reported, with no error being taken from a successful result.
std::optional<JsonReadFailure> failure_of(std::string_view body) {
    auto read = parse_context_timeline_response(body);
    if (read) return std::nullopt;
    return read.error();
}

TEST(ContextTimelineReading, ObjectFormIsWrittenBackUnchanged) {
    // The last body holds the same entry twice: duplicates are refused among the keys of an
    // object, not among the items of the list.
    for (const std::string& body : {answer_with(""), answer_with(kEntry), answer_with(kEntry + "," + kEntry)}) {
        auto read = parse_context_timeline_response(body);
        ASSERT_TRUE(read) << body;
        EXPECT_EQ(write_context_timeline(*read), body);
    }
    auto read = parse_context_timeline_response(answer_with(kEntry));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->continuity.entries.size(), 1u);
    EXPECT_EQ(read->continuity.entries[0].title, "Relatório");
    EXPECT_EQ(read->continuity.entries[0].expiresAt, "2024-05-02T12:00:00Z");
}

TEST(ContextTimelineReading, ArrayFormsAreWrittenBackAsObjects) {
    // Arrays give the fields by position: protocol, then continuity, and inside that mode, then
    // entries. Blanks around the text are accepted and do not come back.
    auto empty = parse_context_timeline_response(R"( ["vorn-desktop-v1", ["metadata", []]] )");
    ASSERT_TRUE(empty);
    EXPECT_EQ(write_context_timeline(*empty), answer_with(""));

    // The forms may mix from level to level: here an array holds an object, which holds an entry
    // as an array. The object names entries before mode, yet mode is written first, so the input's
    // key order is not kept.
    auto nested = parse_context_timeline_response(
        R"(["vorn-desktop-v1",{"entries":[["Relatório","web","pending","2024-05-01T12:00:00Z","2024-05-02T12:00:00Z"]],"mode":"metadata"}])");
    ASSERT_TRUE(nested);
    EXPECT_EQ(write_context_timeline(*nested), answer_with(kEntry));
}

TEST(ContextTimelineReading, UnknownKeysAreRefusedAtEveryLevelAndEveryFieldIsRequired) {
    // Has no closing brace: each case supplies the end, with or without expiresAt, so that this
    // one field decides the outcome.
    const std::string without_expiry = R"({"title":"t","originChannel":"web","approvalState":"none","updatedAt":"u")";
    struct Case {
        std::string body;
        JsonReadFailure expected;
    };
    // Where two failures meet, the table fixes which one is reported: ExpiresAt is unknown and
    // also leaves expiresAt missing, and UnknownField is expected. A null in place of a value is
    // WrongKind, not MissingField. Arrays need their exact length, 2 for the answer, 2 for
    // continuity and 5 for an entry, so an entry of 4 or 6 items is WrongArity.
    const Case cases[] = {
        {R"({"protocol":"vorn-desktop-v1","x":1,"continuity":{"mode":"metadata","entries":[]}})",
         JsonReadFailure::UnknownField},
        {R"({"protocol":"vorn-desktop-v1","continuity":{"mode":"metadata","entries":[],"x":{}}})",
         JsonReadFailure::UnknownField},
        {answer_with(without_expiry + R"(,"expiresAt":"e","note":"n"})"), JsonReadFailure::UnknownField},
        {answer_with(without_expiry + R"(,"ExpiresAt":"e"})"), JsonReadFailure::UnknownField},
        {answer_with(without_expiry + "}"), JsonReadFailure::MissingField},
        {answer_with(without_expiry + R"(,"expiresAt":null})"), JsonReadFailure::WrongKind},
        {answer_with(without_expiry + R"(,"expiresAt":"e","expiresAt":"e"})"), JsonReadFailure::DuplicateField},
        {answer_with(kEntry + ",{}"), JsonReadFailure::MissingField},
        {R"({"protocol":"vorn-desktop-v1"})", JsonReadFailure::MissingField},
        {R"({"protocol":"vorn-desktop-v1","continuity":null})", JsonReadFailure::WrongKind},
        {R"({"protocol":"vorn-desktop-v1","continuity":{"mode":"metadata","entries":null}})",
         JsonReadFailure::WrongKind},
        {R"(["vorn-desktop-v1"])", JsonReadFailure::WrongArity},
        {R"(["vorn-desktop-v1",["metadata",[]],1])", JsonReadFailure::WrongArity},
        {R"(["vorn-desktop-v1",["metadata"]])", JsonReadFailure::WrongArity},
        {R"(["vorn-desktop-v1",["metadata",[["t","web","none","u"]]]])", JsonReadFailure::WrongArity},
        {R"(["vorn-desktop-v1",["metadata",[["t","web","none","u","e","x"]]]])", JsonReadFailure::WrongArity},
        {answer_with("") + "x", JsonReadFailure::TrailingContent},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(c.body), c.expected) << c.body;
}

// The title limit counts bytes, not characters: 80 characters of 2 bytes make 160 and pass, 81
// make 162 and fail.
TEST(ValidateContextTimeline, EntryRules) {
    const ContextTimelineEntry good{"Relatório final", "web", "pending", "2024-05-01T12:00:00Z",
                                    "2024-05-02T12:00:00Z"};
    const std::string two_bytes = "\xC3\xA9";  // é
    struct Case {
        const char* what;
        std::function<void(ContextTimelineEntry&)> change;
        bool ok;
    };
    // Times are judged by their outline, not as calendar dates: 18 letters followed by T and Z are
    // 20 characters and pass, while 20 + 20 + 1 = 41 characters fail. Channel and approval words
    // must match in case too.
    const Case cases[] = {
        {"160 bytes", [](auto& e) { e.title = std::string(160, 'a'); }, true},
        {"161 bytes", [](auto& e) { e.title = std::string(161, 'a'); }, false},
        {"80 two-byte characters",
         [&](auto& e) {
             e.title.clear();
             for (int i = 0; i < 80; ++i) e.title += two_bytes;
         },
         true},
        {"81 two-byte characters",
         [&](auto& e) {
             e.title.clear();
             for (int i = 0; i < 81; ++i) e.title += two_bytes;
         },
         false},
        {"empty", [](auto& e) { e.title = ""; }, false},
        {"only white space", [](auto& e) { e.title = " "; }, false},
        {"leading space", [](auto& e) { e.title = " a"; }, false},
        {"trailing space", [](auto& e) { e.title = "a "; }, false},
        {"leading tab", [](auto& e) { e.title = "\ta"; }, false},
        {"trailing line feed", [](auto& e) { e.title = "a\n"; }, false},
        {"leading no-break space",
         [](auto& e) {
             // Two literals, because a hex escape takes in every hex digit that follows and the
             // letter a is one of them.
             e.title =
                 "\xC2\xA0"
                 "a";
         },
         false},
        {"trailing no-break space", [](auto& e) { e.title = "a\xC2\xA0"; }, false},
        {"trailing ideographic space", [](auto& e) { e.title = "a\xE3\x80\x80"; }, false},
        {"trailing next line", [](auto& e) { e.title = "a\xC2\x85"; }, false},
        {"zero-width space is not white space", [](auto& e) { e.title = "a\xE2\x80\x8B"; }, true},
        {"inner white space", [](auto& e) { e.title = "a \xC2\xA0\t b"; }, true},
        {"vorn", [](auto& e) { e.originChannel = "vorn"; }, true},
        {"whatsapp", [](auto& e) { e.originChannel = "whatsapp"; }, true},
        {"telegram", [](auto& e) { e.originChannel = "telegram"; }, true},
        {"Web", [](auto& e) { e.originChannel = "Web"; }, false},
        {"email", [](auto& e) { e.originChannel = "email"; }, false},
        {"none", [](auto& e) { e.approvalState = "none"; }, true},
        {"approved", [](auto& e) { e.approvalState = "approved"; }, false},
        {"Pending", [](auto& e) { e.approvalState = "Pending"; }, false},
        {"any 20 with T and Z", [](auto& e) { e.updatedAt = "abcdefghijklmnopqrTZ"; }, true},
        {"updated without Z", [](auto& e) { e.updatedAt = "2024-05-01T12:00:00"; }, false},
        {"updated with an offset", [](auto& e) { e.updatedAt = "2024-05-01T12:00:00+00:00"; }, false},
        {"updated 41", [](auto& e) { e.updatedAt = "2024-05-01T12:00:00." + std::string(20, '0') + "Z"; }, false},
        {"updated with a blank for T", [](auto& e) { e.updatedAt = "2024-05-01 12:00:00Z"; }, false},
        {"expires without Z", [](auto& e) { e.expiresAt = "2024-05-01T12:00:00"; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one field differs from a valid entry and no change
        // is carried into the next case.
        ContextTimelineEntry e = good;
        c.change(e);
        EXPECT_EQ(validate_context_timeline({"vorn-desktop-v1", {"metadata", {e}}}), c.ok) << c.what;
    }
}

TEST(ValidateContextTimeline, AnswerRules) {
    const ContextTimelineEntry entry{"t", "web", "none", "2024-05-01T12:00:00Z", "2024-05-02T12:00:00Z"};
    EXPECT_TRUE(validate_context_timeline({"vorn-desktop-v1", {"metadata", {}}}));
    // Three entries are the most an answer may hold, and they may be equal; the next line adds a
    // fourth valid one and is refused for the count alone.
    EXPECT_TRUE(validate_context_timeline({"vorn-desktop-v1", {"metadata", {entry, entry, entry}}}));
    EXPECT_FALSE(validate_context_timeline({"vorn-desktop-v1", {"metadata", {entry, entry, entry, entry}}}));
    EXPECT_FALSE(validate_context_timeline({"vorn-desktop-v2", {"metadata", {}}}));
    EXPECT_FALSE(validate_context_timeline({"vorn-desktop-v1 ", {"metadata", {}}}));
    EXPECT_FALSE(validate_context_timeline({"vorn-desktop-v1", {"Metadata", {}}}));
    EXPECT_FALSE(validate_context_timeline({"vorn-desktop-v1", {"full", {}}}));
    // The bad entry goes last, after two valid ones, so a check that looked only at the first
    // would be noticed.
    ContextTimelineEntry bad = entry;
    bad.approvalState = "approved";
    EXPECT_FALSE(validate_context_timeline({"vorn-desktop-v1", {"metadata", {entry, entry, bad}}}))
        << "one invalid item fails the whole answer";
}

TEST(ContextTimelineWriter, EscapesOnlyWhatJsonRequires) {
    const ContextTimelineResponse answer{
        "vorn-desktop-v1", {"metadata", {{"a\"b\\c\x01\x1f\b\t\n\f\r/\x7f é 😀", "web", "none", "u", "e"}}}};
    EXPECT_EQ(write_context_timeline(answer),
              R"({"protocol":"vorn-desktop-v1","continuity":{"mode":"metadata","entries":[)"
              R"({"title":"a\"b\\c\u0001\u001f\b\t\n\f\r/)"
              "\x7f"
              R"( é 😀","originChannel":"web",)"
              R"("approvalState":"none","updatedAt":"u","expiresAt":"e"}]}})");
    // What the writer makes reads back to the same text.
    auto again = parse_context_timeline_response(write_context_timeline(answer));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->continuity.entries[0].title, answer.continuity.entries[0].title);
}

}  // namespace
}  // namespace tavra::pairing
