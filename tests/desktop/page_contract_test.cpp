// The page and the back end are built apart: these checks fail the build's tests when the page
// calls a command the back end does not route, or matches a phrase no send command answers.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "commands/quorvane_chat_commands.hpp"
#include "desktop/command_table.hpp"

namespace tavra::desktop {
namespace {

std::string source_file(const std::string& relative) {
    std::ifstream in(std::string(TAVRA_WEB_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> all_matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

TEST(PageContract, EveryCommandThePageCallsIsRouted) {
    const std::string commands = source_file("src/shell/commands.ts");
    const std::size_t list = commands.find("const PAGE_COMMAND_NAMES");
    ASSERT_NE(list, std::string::npos) << "the page's command list moved";
    const std::string block = commands.substr(list, commands.find("};", list) - list);
    const std::vector<std::string> names = all_matches(block, std::regex(R"(\n\s+([a-z_]+): true,)"));
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        EXPECT_NE(find_command(name), nullptr) << name << " is called by the page but not routed";
    }
}

TEST(PageContract, EveryPhraseThePageMatchesIsInASendText) {
    const std::vector<std::string> phrases =
        all_matches(source_file("src/chat/send-failure.ts"), std::regex(R"re(_PHRASE = "([^"]+)";)re"));
    ASSERT_EQ(phrases.size(), 2u) << "the page matches another set of phrases: check them here";
    const std::string_view send_texts[] = {
        commands::kSendMessageWindowRefusal, commands::kSendMessageNotConnected, commands::kSendMessageResumeConflict,
        commands::kSendMessageExpired,       commands::kSendMessageInterrupted,  commands::kSendMessageNoChat,
        commands::kSendMessageFailure,       commands::kSendMediaWindowRefusal,  commands::kSendMediaNotConnected,
        commands::kSendMediaInvalid,         commands::kSendMediaExpired,        commands::kSendMediaInterrupted,
        commands::kSendMediaUnavailable,     commands::kSendMediaNotAllowed,     commands::kSendMediaFailure,
    };
    for (const std::string& phrase : phrases) {
        bool answered = false;
        for (const std::string_view text : send_texts) answered = answered || text.find(phrase) != std::string_view::npos;
        EXPECT_TRUE(answered) << "no send command answers a text holding \"" << phrase << "\"";
    }
}

}  // namespace
}  // namespace tavra::desktop
