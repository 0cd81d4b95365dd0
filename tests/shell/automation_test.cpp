#include "shell/automation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tavra::shell {
namespace {

// A driver may take control only when both the argument and a loopback inspector server address
// are there.
TEST(StartedForAutomation, NeedsTheArgumentAndALoopbackInspectorAddress) {
    struct Case {
        std::vector<const char*> arguments;
        const char* inspector_server;
        bool expected;
    };
    const Case cases[] = {
        {{"--automation"}, "127.0.0.1:9222", true},
        {{"vorn-quorvane://auth/callback", "--automation"}, "127.0.0.1:9222", true},
        {{}, "127.0.0.1:9222", false},
        {{"--automation"}, nullptr, false},
        {{"--automation"}, "", false},
        {{"--automation=1"}, "127.0.0.1:9222", false},
        {{"--Automation"}, "127.0.0.1:9222", false},
        {{"-automation"}, "127.0.0.1:9222", false},
        {{"--automation"}, "[::1]:9222", true},
        {{"--automation"}, "localhost:65535", true},
        {{"--automation"}, "0.0.0.0:9222", false},
        {{"--automation"}, "192.168.1.20:9222", false},
        {{"--automation"}, "127.0.0.1.evil.example:9222", false},
        {{"--automation"}, "localhost.evil.example:9222", false},
        {{"--automation"}, "127.0.0.1", false},
        {{"--automation"}, "127.0.0.1:", false},
        {{"--automation"}, "127.0.0.1:65536", false},
        {{"--automation"}, "127.0.0.1:09222", false},
        {{"--automation"}, "127.0.0.1:9222 ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(started_for_automation(c.arguments, c.inspector_server), c.expected)
            << (c.arguments.empty() ? "(none)" : c.arguments.front()) << " / "
            << (c.inspector_server ? c.inspector_server : "(unset)");
    }
}

}  // namespace
}  // namespace tavra::shell
