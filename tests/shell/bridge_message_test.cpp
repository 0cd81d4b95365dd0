#include "shell/bridge_message.hpp"

#include <gtest/gtest.h>

namespace tavra::shell {
namespace {

TEST(ReadBridgeRequest, ReadsCommandsAndShellOperations) {
    const auto command =
        read_bridge_request(R"({"kind":"command","name":"send_quorvane_message","args":{"content":"oi"}})");
    ASSERT_TRUE(command.ok());
    EXPECT_EQ(*command,
              (BridgeRequest{BridgeRequestKind::command, "send_quorvane_message", "", R"({"content":"oi"})"}));

    const auto operation = read_bridge_request(
        R"( { "args" : { "label" : "avatar" } , "operation":"hide", "module":"window", "kind":"shell" } )");
    ASSERT_TRUE(operation.ok());
    EXPECT_EQ(*operation, (BridgeRequest{BridgeRequestKind::shell, "hide", "window", R"({"label":"avatar"})"}));
}

// The dispatcher receives the arguments as one compact JSON text that means exactly what the page sent.
TEST(ReadBridgeRequest, RewritesArgumentsCompactlyWithoutChangingThem) {
    const auto request = read_bridge_request(
        "{\"kind\":\"command\",\"name\":\"x\",\"args\":{ \"a\" : [ 1 , -2 , -0 , 1.5e3 , 18446744073709551615 , "
        "99999999999999999999 ] , \"b\\u0041\" : { \"c\" : [ ] , \"d\" : { } } , \"e\" : \"\\\"\\\\\\n\\u0001é\\/\" , "
        "\"f\" : [ true , false , null , [ [ ] ] ] }}");
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(request->args_json,
              "{\"a\":[1,-2,-0,1.5e3,18446744073709551615,99999999999999999999],\"bA\":{\"c\":[],\"d\":{}},"
              "\"e\":\"\\\"\\\\\\n\\u0001é/\",\"f\":[true,false,null,[[]]]}");
}

TEST(ReadBridgeRequest, RefusesAnythingButTheTwoShapes) {
    struct Case {
        std::string_view message;
        BridgeMessageError error;
    };
    const Case cases[] = {
        {"", BridgeMessageError::not_json},
        {R"({"kind":"command",)", BridgeMessageError::not_json},
        {"\xEF\xBB\xBF{}", BridgeMessageError::not_json},
        {R"(["command"])", BridgeMessageError::not_an_object},
        {R"("command")", BridgeMessageError::not_an_object},
        {R"({"kind":"command","name":"x","args":{},"extra":1})", BridgeMessageError::unknown_key},
        {R"({"kind":"command","name":"x","module":"m","args":{}})", BridgeMessageError::unknown_key},
        {R"({"kind":"shell","name":"x","module":"m","operation":"o","args":{}})", BridgeMessageError::unknown_key},
        {R"({"kind":"command","name":"x","name":"y","args":{}})", BridgeMessageError::repeated_key},
        {R"({"kind":"command","args":{}})", BridgeMessageError::missing_key},
        {R"({"kind":"command","name":"x"})", BridgeMessageError::missing_key},
        {R"({"kind":"shell","module":"m","args":{}})", BridgeMessageError::missing_key},
        {R"({"name":"x","args":{}})", BridgeMessageError::missing_key},
        {R"({"kind":"event","name":"x","args":{}})", BridgeMessageError::wrong_kind},
        {R"({"kind":"command","name":7,"args":{}})", BridgeMessageError::wrong_kind},
        {R"({"kind":"command","name":"x","args":[]})", BridgeMessageError::wrong_kind},
        {R"({"kind":"command","name":"x","args":null})", BridgeMessageError::wrong_kind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto request = read_bridge_request(c.message);
        ASSERT_FALSE(request.ok());
        EXPECT_EQ(request.error(), c.error);
    }
}

TEST(BridgeAnswers, WriteTheTransportsShapes) {
    EXPECT_EQ(write_bridge_answer({true, R"({"status":"ready"})"}), R"({"ok":{"status":"ready"}})");
    EXPECT_EQ(write_bridge_answer({true, "null"}), R"({"ok":null})");
    EXPECT_EQ(write_bridge_answer({false, "janela \"main\"\n"}), R"({"error":"janela \"main\"\n"})");
    EXPECT_EQ(write_callback_message(7, write_event_payload("vorn-avatar-visual-state", 3, R"("thinking")")),
              R"({"callback":7,"payload":{"event":"vorn-avatar-visual-state","id":3,"payload":"thinking"}})");
}

}  // namespace
}  // namespace tavra::shell
