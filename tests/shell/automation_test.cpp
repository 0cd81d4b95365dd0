/*
 * Checks when a start counts as one for automation and what is then left of WebKit's inspector
 * variables. The first test passes the arguments and the address directly. The second goes through
 * the process environment: it sets both variables, runs the confinement and reads them back, so
 * its cases share state and have to set up everything they depend on.
 */
#include "shell/automation.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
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
        // An empty list has no front and a null pointer cannot be streamed as text, so both get a
        // placeholder in the failure message.
        EXPECT_EQ(started_for_automation(c.arguments, c.inspector_server), c.expected)
            << (c.arguments.empty() ? "(none)" : c.arguments.front()) << " / "
            << (c.inspector_server ? c.inspector_server : "(unset)");
    }
}

// Copies the value, since a later setenv or unsetenv may invalidate the pointer from getenv. An
// unset variable gives nullopt, which differs from one set to empty text.
std::optional<std::string> variable(const char* name) {
    const char* value = getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Null removes the variable. A failed ASSERT leaves just this function, so callers wrap the call
// in ASSERT_NO_FATAL_FAILURE to stop as well.
void set_variable(const char* name, const char* value) {
    if (value) {
        ASSERT_EQ(setenv(name, value, 1), 0);
    } else {
        ASSERT_EQ(unsetenv(name), 0);
    }
}

// WebKit serves its inspector for either variable, whatever the program allows: only a start for
// automation keeps one, the loopback WEBKIT_INSPECTOR_SERVER its driver connects to.
TEST(ConfineInspectorToAutomation, LeavesOnlyTheAutomationStartsLoopbackServer) {
    struct Case {
        std::vector<const char*> arguments;
        const char* inspector_server;
        const char* http_server;
        bool automation;
    };
    const Case cases[] = {
        {{}, "127.0.0.1:9222", "127.0.0.1:9349", false},
        {{}, nullptr, "127.0.0.1:9349", false},
        {{"--automation"}, nullptr, "127.0.0.1:9349", false},
        {{"--automation"}, "0.0.0.0:9222", nullptr, false},
        {{"--automation"}, "127.0.0.1:9222", "127.0.0.1:9349", true},
        {{"--automation"}, "127.0.0.1:9222", nullptr, true},
    };
    for (const Case& c : cases) {
        // The confinement call below changes the environment, so both variables are set anew for
        // each case, including unset ones.
        ASSERT_NO_FATAL_FAILURE(set_variable(kInspectorServerVariable, c.inspector_server));
        ASSERT_NO_FATAL_FAILURE(set_variable(kInspectorHttpServerVariable, c.http_server));
        EXPECT_EQ(confine_inspector_to_automation(c.arguments), c.automation);
        EXPECT_EQ(variable(kInspectorServerVariable),
                  c.automation ? std::optional<std::string>(c.inspector_server) : std::nullopt);
        // The HTTP variable goes even in a start for automation.
        EXPECT_EQ(variable(kInspectorHttpServerVariable), std::nullopt);
    }
}

}  // namespace
}  // namespace tavra::shell
