/*
 * Checks how parse_pairing_stream_event turns one payload into a status, chunk, done or error
 * event, or into the JsonReadFailure that says why not. The type tag selects the variant, and the
 * variant decides which single member may stand beside it. An event may be an object or an array
 * of tag and member, and phases and error codes may be a word or an object with one key. Each
 * table covers one side of this: accepted forms, extra or missing members, the word lists, and
 * broken text.
 */
#include <gtest/gtest.h>

#include <optional>

#include "pairing_client/pairing_stream_event.hpp"

using namespace tavra;
using namespace tavra::pairing;
using core::JsonReadFailure;

namespace {

// A payload that is read gives nullopt, which equals no failure, so an acceptance by mistake shows
// up in the comparison.
std::optional<JsonReadFailure> failure_of(std::string_view payload) {
    auto event = parse_pairing_stream_event(payload);
    if (event) return std::nullopt;
    return event.error();
}

}  // namespace

TEST(PairingStreamEvent, ReadsEveryVariantInObjectAndArrayForm) {
    struct Case {
        std::string payload;
        VornDesktopChatStreamEvent expected;
    };
    // The tag may follow the member, so the reader cannot count on knowing the variant when it
    // meets the content. A phase or code written as an object has the word as its key and null or
    // {} as its value: {"accepted":null} reads the same as "accepted".
    const Case cases[] = {
        {R"({"type":"status","phase":"accepted"})", PairingStatusEvent{StreamPhase::Accepted}},
        {R"({"phase":"thinking","type":"status"})", PairingStatusEvent{StreamPhase::Thinking}},
        {R"({"type":"status","phase":{"accepted":null}})", PairingStatusEvent{StreamPhase::Accepted}},
        {R"({"type":"status","phase":{"thinking":{}}})", PairingStatusEvent{StreamPhase::Thinking}},
        {R"({"type":"chunk","content":" Olá\n\"\u00e9\" "})", PairingChunkEvent{" Olá\n\"é\" "}},
        // Emptiness and length are the sequence check's business, not the reader's.
        {R"({"content":"","type":"chunk"})", PairingChunkEvent{""}},
        {R"({"type":"done","clientMessageId":"any text"})", PairingDoneEvent{"any text"}},
        {R"({"type":"error","code":"invalid_request"})", PairingErrorEvent{StreamErrorCode::InvalidRequest}},
        {R"({"type":"error","code":"not_paired"})", PairingErrorEvent{StreamErrorCode::NotPaired}},
        {R"({"code":{"scope_denied":null},"type":"error"})", PairingErrorEvent{StreamErrorCode::ScopeDenied}},
        {R"({"type":"error","code":{"temporarily_unavailable":{}}})",
         PairingErrorEvent{StreamErrorCode::TemporarilyUnavailable}},
        {R"(["chunk","a"])", PairingChunkEvent{"a"}},
        {R"(["status",{"thinking":null}])", PairingStatusEvent{StreamPhase::Thinking}},
        {R"(["error","not_paired"])", PairingErrorEvent{StreamErrorCode::NotPaired}},
        {R"(["done","id"])", PairingDoneEvent{"id"}},
        {" \t\r\n{\"type\":\"chunk\",\"content\":\"a\"} \r\n", PairingChunkEvent{"a"}},
    };
    for (const Case& c : cases) {
        auto event = parse_pairing_stream_event(c.payload);
        ASSERT_TRUE(event) << c.payload;
        EXPECT_EQ(*event, c.expected) << c.payload;
    }
}

TEST(PairingStreamEvent, RefusesAnythingBeyondTheTagAndTheVariantsMember) {
    struct Case {
        std::string payload;
        JsonReadFailure expected;
    };
    // Members are judged by variant: phase is a valid key in a status event and an unknown one in
    // a chunk. Keys differ by case, so Content beside content is unknown, not a duplicate. An
    // unknown tag is BadValue and a tag that is no string is WrongKind.
    const Case cases[] = {
        {R"({"type":"chunk","content":"a","seq":1})", JsonReadFailure::UnknownField},
        {R"({"seq":1,"type":"chunk","content":"a"})", JsonReadFailure::UnknownField},
        {R"({"type":"chunk","content":"a","phase":"accepted"})", JsonReadFailure::UnknownField},
        {R"({"type":"chunk","content":"a","Content":"a"})", JsonReadFailure::UnknownField},
        {R"({"type":"chunk","content":"a","content":"a"})", JsonReadFailure::DuplicateField},
        {R"({"type":"chunk","type":"chunk","content":"a"})", JsonReadFailure::DuplicateField},
        {R"({"type":"status"})", JsonReadFailure::MissingField},
        {R"({"content":"a"})", JsonReadFailure::MissingField},
        {R"({})", JsonReadFailure::MissingField},
        {R"({"type":"Chunk","content":"a"})", JsonReadFailure::BadValue},
        {R"({"type":"delta","content":"a"})", JsonReadFailure::BadValue},
        {R"({"type":1,"content":"a"})", JsonReadFailure::WrongKind},
        {R"({"type":"chunk","content":null})", JsonReadFailure::WrongKind},
        {R"({"type":"chunk","content":[1,2]})", JsonReadFailure::WrongKind},
        {R"({"type":"done","clientMessageId":5})", JsonReadFailure::WrongKind},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(c.payload), c.expected) << c.payload;
}

TEST(PairingStreamEvent, PhaseAndErrorCodeAreClosedWordLists) {
    struct Case {
        std::string value;
        JsonReadFailure expected;
    };
    // In the object form the number of keys counts first: none or two is WrongArity, even when the
    // same key stands twice, where an event object would give DuplicateField. With one key, a
    // wrong word is BadValue, and a value other than null or {} is WrongKind; an empty array does
    // not pass for {}.
    const Case cases[] = {
        {R"("Accepted")", JsonReadFailure::BadValue},
        {R"("idle")", JsonReadFailure::BadValue},
        {R"("")", JsonReadFailure::BadValue},
        {R"(null)", JsonReadFailure::WrongKind},
        {R"(0)", JsonReadFailure::WrongKind},
        {R"(["accepted"])", JsonReadFailure::WrongKind},
        {R"({})", JsonReadFailure::WrongArity},
        {R"({"accepted":null,"thinking":null})", JsonReadFailure::WrongArity},
        {R"({"accepted":null,"accepted":null})", JsonReadFailure::WrongArity},
        {R"({"Accepted":null})", JsonReadFailure::BadValue},
        {R"({"accepted":1})", JsonReadFailure::WrongKind},
        {R"({"accepted":"accepted"})", JsonReadFailure::WrongKind},
        {R"({"accepted":[]})", JsonReadFailure::WrongKind},
        {R"({"accepted":{"x":null}})", JsonReadFailure::WrongKind},
    };
    for (const Case& c : cases) {
        // The value goes in as raw JSON, so strings bring their own quotes and the rest of the
        // event stays correct; the failure can only come from the phase.
        const std::string status = R"({"type":"status","phase":)" + c.value + "}";
        EXPECT_EQ(failure_of(status), c.expected) << status;
    }
    // An error code of the authorization connection's kind is no word of this one's list.
    EXPECT_EQ(failure_of(R"({"type":"error","code":"rate_limited"})"), JsonReadFailure::BadValue);
    // A phase word is no error code: the two lists are separate.
    EXPECT_EQ(failure_of(R"({"type":"error","code":"accepted"})"), JsonReadFailure::BadValue);
}

TEST(PairingStreamEvent, RefusesOtherShapesAndMalformedText) {
    struct Case {
        std::string payload;
        JsonReadFailure expected;
    };
    const Case cases[] = {
        {R"(["chunk"])", JsonReadFailure::WrongArity},
        {R"(["chunk","a","b"])", JsonReadFailure::WrongArity},
        {R"([])", JsonReadFailure::WrongArity},
        {R"(["chunk",1])", JsonReadFailure::WrongKind},
        {R"([1,2])", JsonReadFailure::WrongKind},
        {R"(["delta","a"])", JsonReadFailure::BadValue},
        {R"("chunk")", JsonReadFailure::WrongKind},
        {R"(null)", JsonReadFailure::WrongKind},
        {R"({"type":"chunk","content":"a"} x)", JsonReadFailure::TrailingContent},
        {R"({"type":"chunk","content":"a"}{})", JsonReadFailure::TrailingContent},
        {R"({"type":"chunk","content":"a")", JsonReadFailure::Malformed},
        {R"({"type":"chunk","content":"\ud800"})", JsonReadFailure::Malformed},
        {"\xEF\xBB\xBF{\"type\":\"chunk\",\"content\":\"a\"}", JsonReadFailure::Malformed},
        {"", JsonReadFailure::Malformed},
        {" ", JsonReadFailure::Malformed},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_of(c.payload), c.expected) << c.payload;
}
