#include "shell/automation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tavra::shell {
namespace {

// A driver may take control only when both the argument and the inspector server address are there.
TEST(StartedForAutomation, NeedsTheArgumentAndTheInspectorAddress) {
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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(started_for_automation(c.arguments, c.inspector_server), c.expected)
            << (c.arguments.empty() ? "(none)" : c.arguments.front()) << " / "
            << (c.inspector_server ? c.inspector_server : "(unset)");
    }
}

}  // namespace
}  // namespace tavra::shell
