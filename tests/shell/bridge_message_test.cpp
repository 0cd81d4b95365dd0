/*
 * Checks the reading of messages from the page and the writing of the answers and callbacks that
 * go back. A request is either a command or a shell operation, and its parsed arguments are then
 * read into a typed record through the JsonRecord description below. Bad messages are matched to a
 * particular error each. The writing tests compare whole output strings, so key order and escaping
 * count too.
 */
#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_arguments.hpp"

namespace tavra::shell {
namespace {

// Covers a number list, a text, a byte list and an optional value that the test message leaves
// out.
struct ProbeArguments {
    std::vector<std::int64_t> a;
    std::string e;
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> kind;
};

}  // namespace
}  // namespace tavra::shell

// A specialization has to be declared in a namespace that encloses the template's own, so
// tavra::shell is closed before it and opened again after. It must also come before the first use
// of read_arguments with this type.
template <>
struct tavra::core::JsonRecord<tavra::shell::ProbeArguments> {
    using T = tavra::shell::ProbeArguments;
    static constexpr std::array kFields{json_field<&T::a>("a"), json_field<&T::e>("e"), json_field<&T::bytes>("bytes"),
                                        json_field<&T::kind>("kind")};
    // The test's arguments hold a key that is no field here; skipping it lets the read succeed.
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

namespace tavra::shell {
namespace {

TEST(ReadBridgeRequest, ReadsCommandsAndShellOperations) {
    const auto command =
        read_bridge_request(R"({"kind":"command","name":"send_quorvane_message","args":{"content":"oi"}})");
    ASSERT_TRUE(command.ok());
    EXPECT_EQ(command->kind, BridgeRequestKind::Command);
    EXPECT_EQ(command->name, "send_quorvane_message");
    EXPECT_EQ(command->module, "");
    EXPECT_TRUE(command->args.has_keys());

    // Keys may come in any order with spaces between the tokens. The operation is handed out as
    // the request's name, next to its module.
    const auto operation = read_bridge_request(
        R"( { "args" : { "label" : "avatar" } , "operation":"hide", "module":"window", "kind":"shell" } )");
    ASSERT_TRUE(operation.ok());
    EXPECT_EQ(operation->kind, BridgeRequestKind::Shell);
    EXPECT_EQ(operation->name, "hide");
    EXPECT_EQ(operation->module, "window");
}

// The command takes its arguments from the request as the shell read it: exactly the arguments
// object, whatever stands around it, still there once the message text is gone.
TEST(ReadBridgeRequest, HandsOverTheArgumentsObjectItRead) {
    // The message is a temporary that is gone after this statement, so the arguments read below
    // cannot lean on its text. The escaped key decodes to "bA", which no field takes, and its
    // nested value has to be skipped as a whole.
    auto request = read_bridge_request(
        "{\"kind\":\"command\",\"args\":{ \"a\" : [ 1 , -2 , 300 ] , \"b\\u0041\" : { \"c\" : [ [ ] ] } , "
        "\"e\" : \"\\\"\\\\\\n\\u0001é\\/\" , \"bytes\" : [ 0 , 255 , 7 ] },\"name\":\"x\"}");
    ASSERT_TRUE(request.ok());
    const auto arguments = core::read_arguments<ProbeArguments>(request->args);
    ASSERT_TRUE(arguments.ok()) << arguments.error();
    EXPECT_EQ(arguments->a, (std::vector<std::int64_t>{1, -2, 300}));
    EXPECT_EQ(arguments->e, "\"\\\n\x01é/");
    EXPECT_EQ(arguments->bytes, (std::vector<std::uint8_t>{0, 255, 7}));
    // The outer message does have a "kind", but the arguments object does not; a value here would
    // mean that the read had strayed outside the object.
    EXPECT_EQ(arguments->kind, std::nullopt);
}

TEST(ReadBridgeRequest, RefusesAnythingButTheTwoShapes) {
    struct Case {
        std::string_view message;
        BridgeMessageError error;
    };
    // Which keys are allowed depends on the kind: "module" is unknown in a command and "name" in a
    // shell request. A missing "kind" is a missing key, while an unfamiliar one is a wrong kind.
    // Arguments must be an object, so a list and null are both refused, and a byte order mark
    // before the object already makes the text no JSON.
    const Case cases[] = {
        {"", BridgeMessageError::NotJson},
        {R"({"kind":"command",)", BridgeMessageError::NotJson},
        {"\xEF\xBB\xBF{}", BridgeMessageError::NotJson},
        {R"(["command"])", BridgeMessageError::NotAnObject},
        {R"("command")", BridgeMessageError::NotAnObject},
        {R"({"kind":"command","name":"x","args":{},"extra":1})", BridgeMessageError::UnknownKey},
        {R"({"kind":"command","name":"x","module":"m","args":{}})", BridgeMessageError::UnknownKey},
        {R"({"kind":"shell","name":"x","module":"m","operation":"o","args":{}})", BridgeMessageError::UnknownKey},
        {R"({"kind":"command","name":"x","name":"y","args":{}})", BridgeMessageError::RepeatedKey},
        {R"({"kind":"command","args":{}})", BridgeMessageError::MissingKey},
        {R"({"kind":"command","name":"x"})", BridgeMessageError::MissingKey},
        {R"({"kind":"shell","module":"m","args":{}})", BridgeMessageError::MissingKey},
        {R"({"name":"x","args":{}})", BridgeMessageError::MissingKey},
        {R"({"kind":"event","name":"x","args":{}})", BridgeMessageError::WrongKind},
        {R"({"kind":"command","name":7,"args":{}})", BridgeMessageError::WrongKind},
        {R"({"kind":"command","name":"x","args":[]})", BridgeMessageError::WrongKind},
        {R"({"kind":"command","name":"x","args":null})", BridgeMessageError::WrongKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto request = read_bridge_request(std::string(c.message));
        ASSERT_FALSE(request.ok());
        EXPECT_EQ(request.error(), c.error);
    }
}

TEST(BridgeAnswers, WriteTheTransportsShapes) {
    // A successful result is already JSON and is put in unquoted; an error is plain text, so its
    // quotes and line break are escaped. The event payload nests in the callback message the same
    // way, as JSON and not as a string.
    EXPECT_EQ(write_bridge_answer({true, R"({"status":"ready"})"}), R"({"ok":{"status":"ready"}})");
    EXPECT_EQ(write_bridge_answer({true, "null"}), R"({"ok":null})");
    EXPECT_EQ(write_bridge_answer({false, "janela \"main\"\n"}), R"({"error":"janela \"main\"\n"})");
    EXPECT_EQ(write_callback_message(7, write_event_payload("vorn-avatar-visual-state", 3, R"("thinking")")),
              R"({"callback":7,"payload":{"event":"vorn-avatar-visual-state","id":3,"payload":"thinking"}})");
}

}  // namespace
}  // namespace tavra::shell
