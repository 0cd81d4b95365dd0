/*
 * Feeds fixed JSON texts to the two wire parsers, parse_stream_event and
 * parse_chat_completion_response, and compares what comes back. Each test walks a table of cases,
 * so a new wire form is covered by adding a row. Accepted events are checked by type and text,
 * refused ones by their exact failure code through failure_of, and refused completion bodies only
 * by the fact that they fail. The payload is streamed into each check because a failure inside a
 * loop would not otherwise show which row broke.
 */
#include <gtest/gtest.h>

#include "quorvane_client/stream_event.hpp"
#include "wire_test_support.hpp"

using namespace tavra;
using namespace tavra::quorvane;
using core::JsonReadFailure;
using test::failure_of;

TEST(StreamEvent, ReadsEachVariantInAnyMemberOrderAndArrayForm) {
    struct Case {
        std::string payload;
        StreamEventType type;
        std::string text;
    };
    // The four variants name their value differently (phase, content, clientMessageId, code), yet
    // it lands in the one field text. The empty phase shows that an empty string counts as
    // present. In the array form position replaces names: type first, value second.
    const Case cases[] = {
        {R"({"type":"status","phase":"thinking"})", StreamEventType::Status, "thinking"},
        {R"({"type":"status","phase":""})", StreamEventType::Status, ""},
        {R"({"type":"chunk","content":"Olá\n"})", StreamEventType::Chunk, "Olá\n"},
        {R"({"content":"Hel","type":"chunk","extra":{"a":[1,2,{"b":null}]}})", StreamEventType::Chunk, "Hel"},
        {R"(["chunk","Hel"])", StreamEventType::Chunk, "Hel"},
        {R"({"type":"done","clientMessageId":"id-1"})", StreamEventType::Done, "id-1"},
        {R"({"type":"error","code":"rate_limited"})", StreamEventType::Error, "rate_limited"},
        // Members of other variants are just other names here.
        {R"({"type":"chunk","content":"x","phase":1,"phase":2,"code":null})", StreamEventType::Chunk, "x"},
        {" \t{\"type\":\"chunk\",\"content\":\"\\u0041\"} \r\n", StreamEventType::Chunk, "A"},
    };
    for (const Case& c : cases) {
        auto event = parse_stream_event(c.payload);
        // Stops the test before the dereferences below, which need a result that holds an event.
        ASSERT_TRUE(event) << c.payload;
        EXPECT_EQ(event->type, c.type) << c.payload;
        EXPECT_EQ(event->text, c.text) << c.payload;
    }
}

TEST(StreamEvent, RefusesWhatNamesNoVariantOrLacksItsMember) {
    struct Case {
        std::string payload;
        JsonReadFailure expected;
    };
    // The code depends on what breaks first. "Type" is an unknown name, so the type is missing,
    // while "Chunk" is a known member with an unknown value. A repeated member is refused even
    // when both values agree. A second value after a complete one is trailing content, but an
    // unclosed object is malformed.
    const Case cases[] = {
        {R"({"type":"status"})", JsonReadFailure::MissingField},
        {R"({"type":"error"})", JsonReadFailure::MissingField},
        {R"({"type":"chunk","content":null})", JsonReadFailure::WrongKind},
        {R"({"type":"chunk","content":5})", JsonReadFailure::WrongKind},
        {R"({"type":"chunk","content":["a"]})", JsonReadFailure::WrongKind},
        {R"({"type":"chunk","content":"a","content":"a"})", JsonReadFailure::DuplicateField},
        {R"({"type":"chunk","type":"chunk","content":"a"})", JsonReadFailure::DuplicateField},
        {R"({"content":"a"})", JsonReadFailure::MissingField},
        {R"({"type":"Chunk","content":"a"})", JsonReadFailure::BadValue},
        {R"({"type":"delta","content":"a"})", JsonReadFailure::BadValue},
        {R"({"type":null,"content":"a"})", JsonReadFailure::WrongKind},
        {R"({"type":1,"content":"a"})", JsonReadFailure::WrongKind},
        {R"({"Type":"chunk","content":"a"})", JsonReadFailure::MissingField},
        {R"(["chunk"])", JsonReadFailure::WrongArity},
        {R"(["chunk","a","b"])", JsonReadFailure::WrongArity},
        {R"(["chunk",1])", JsonReadFailure::WrongKind},
        {R"([])", JsonReadFailure::WrongArity},
        {R"([1,"a"])", JsonReadFailure::WrongKind},
        {R"("chunk")", JsonReadFailure::WrongKind},
        {R"(42)", JsonReadFailure::WrongKind},
        {R"({"type":"chunk","content":"a"}x)", JsonReadFailure::TrailingContent},
        {R"({"type":"chunk","content":"a"}{})", JsonReadFailure::TrailingContent},
        {R"({"type":"chunk","content":"a")", JsonReadFailure::Malformed},
        {"", JsonReadFailure::Malformed},
    };
    // failure_of gives nullopt for a payload that parsed, which equals no expected code, so
    // wrongly accepted input fails here too.
    for (const Case& c : cases) EXPECT_EQ(failure_of(parse_stream_event(c.payload)), c.expected) << c.payload;
}

TEST(ChatCompletion, ReadsTheFourStates) {
    struct Case {
        std::string body;
        ChatCompletionStatus status;
        std::string content;
    };
    // Content matters only for completed: the pending row carries the number 5 there and still
    // reads, with empty content. A single space is kept untrimmed.
    const Case cases[] = {
        {R"({"status":"pending","content":5,"retryAfterMs":700})", ChatCompletionStatus::Pending, ""},
        {R"({"content":"Olá","status":"completed"})", ChatCompletionStatus::Completed, "Olá"},
        {R"({"status":"completed","content":" "})", ChatCompletionStatus::Completed, " "},
        {R"({"status":"failed"})", ChatCompletionStatus::Failed, ""},
        {R"({"status":"not_found"})", ChatCompletionStatus::NotFound, ""},
        {R"(["completed","x"])", ChatCompletionStatus::Completed, "x"},
        {R"(["pending"])", ChatCompletionStatus::Pending, ""},
    };
    for (const Case& c : cases) {
        auto read = parse_chat_completion_response(c.body);
        ASSERT_TRUE(read) << c.body;
        EXPECT_EQ(read->status, c.status) << c.body;
        EXPECT_EQ(read->content, c.content) << c.body;
    }
    // Completed needs a string content, the status is matched by exact case, and a byte order mark
    // before the object is refused.
    for (std::string_view bad :
         {R"({"status":"completed"})", R"({"status":"completed","content":null})", R"({"status":"done"})",
          R"({"status":"NOT_FOUND"})", R"({})", R"({"status":"failed","status":"failed"})", R"(["pending",1])",
          "\xEF\xBB\xBF{\"status\":\"failed\"}"}) {
        EXPECT_FALSE(parse_chat_completion_response(bad)) << bad;
    }
}
