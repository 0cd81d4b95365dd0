// The page and the back end are built apart: these checks fail the build's tests when the page
// calls a command the back end does not route, sends arguments under other keys than the command
// reads, listens for an event no one sends, or matches a phrase no send command answers.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/activity_arguments.hpp"
#include "commands/chat_arguments.hpp"
#include "commands/quorvane_chat_commands.hpp"
#include "desktop/command_table.hpp"
#include "desktop/status_avatar_commands.hpp"
#include "desktop/visual_state_arguments.hpp"
#include "quorvane_client/media_input.hpp"
#include "shell/window_shell.hpp"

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

// An argument key as one side names it, and whether that side may leave it out.
using ArgumentKeys = std::map<std::string, bool>;

// The text between the "{" at `open` and the "}" that closes it.
std::string braced(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}' && --depth == 0) return text.substr(open + 1, i - open - 1);
    }
    ADD_FAILURE() << "unclosed braces at " << open;
    return {};
}

// The members of a TypeScript object type's body, name to type text: members end at a ";" or a line
// end outside nested braces, and comment lines are not members.
std::map<std::string, std::string> type_members(const std::string& body) {
    std::map<std::string, std::string> members;
    std::string member;
    int depth = 0;
    const auto close_member = [&] {
        static const std::regex shape(R"(^\s*(\w+\??)\s*:\s*([\s\S]*?)\s*$)");
        std::smatch match;
        if (std::regex_match(member, match, shape)) {
            members[match[1].str()] = match[2].str();
        } else {
            EXPECT_TRUE(std::regex_match(member, std::regex(R"(\s*)"))) << "unread member: " << member;
        }
        member.clear();
    };
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body.compare(i, 2, "//") == 0) {
            i = body.find('\n', i);
            if (i == std::string::npos) break;
        }
        const char c = body[i];
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (depth == 0 && (c == ';' || c == '\n')) {
            close_member();
        } else {
            member += c;
        }
    }
    close_member();
    return members;
}

std::string interface_body(const std::string& source, const std::string& name) {
    const std::size_t at = source.find("interface " + name + " {");
    EXPECT_NE(at, std::string::npos) << "the page's " << name << " moved";
    return at == std::string::npos ? std::string() : braced(source, source.find('{', at));
}

ArgumentKeys page_keys(const std::string& object_type_body) {
    ArgumentKeys keys;
    for (const auto& [name, type] : type_members(object_type_body)) {
        const bool optional = name.ends_with('?');
        keys[optional ? name.substr(0, name.size() - 1) : name] = optional;
    }
    return keys;
}

template <core::JsonRecordType T>
ArgumentKeys record_keys() {
    ArgumentKeys keys;
    for (const auto& field : core::JsonRecord<T>::kFields) keys[std::string(field.name)] = field.optional;
    return keys;
}

// Keys must match by name; a key the page may leave out must be one the back end can go without.
void expect_same_keys(const ArgumentKeys& page, const ArgumentKeys& back_end, const std::string& what) {
    std::set<std::string> page_names;
    std::set<std::string> back_end_names;
    for (const auto& [name, optional] : page) page_names.insert(name);
    for (const auto& [name, optional] : back_end) back_end_names.insert(name);
    EXPECT_EQ(page_names, back_end_names) << what << ": the page's keys, then the back end's";
    for (const auto& [name, optional] : page) {
        const auto read = back_end.find(name);
        if (optional && read != back_end.end()) {
            EXPECT_TRUE(read->second) << what << "." << name << " may be left out by the page but is required";
        }
    }
}

// Each page command that takes arguments, with the record its command reads them into; every other
// command the page calls reads none.
const std::map<std::string, ArgumentKeys>& back_end_arguments() {
    static const std::map<std::string, ArgumentKeys> arguments{
        {"set_avatar_visual_state", record_keys<VisualStateArguments>()},
        {"send_quorvane_message", record_keys<commands::SendMessageArguments>()},
        {"send_quorvane_message_with_media", record_keys<commands::SendMediaArguments>()},
        {"archive_quorvane_continuity", record_keys<commands::ArchiveArguments>()},
        {"apply_quorvane_proactive_action", record_keys<commands::NoticeActionArguments>()},
    };
    return arguments;
}

TEST(PageContract, EveryCommandTakesTheKeysThePageSends) {
    const std::string commands = source_file("src/shell/commands.ts");
    const auto page_commands = type_members(interface_body(commands, "PageCommandArguments"));
    ASSERT_FALSE(page_commands.empty());
    for (const auto& [name, type] : page_commands) {
        const auto read = back_end_arguments().find(name);
        const ArgumentKeys back_end = read == back_end_arguments().end() ? ArgumentKeys{} : read->second;
        if (type == "NoArguments") {
            EXPECT_TRUE(back_end.empty()) << name << " reads arguments the page does not send";
        } else {
            ASSERT_TRUE(type.starts_with('{')) << name << "'s arguments are a type this check does not read: " << type;
            expect_same_keys(page_keys(braced(type, 0)), back_end, name);
        }
    }
    for (const auto& [name, keys] : back_end_arguments()) {
        EXPECT_TRUE(page_commands.contains(name)) << name << " is not a command the page calls";
    }
    // Each attachment is read on its own, refusing any key but its own.
    expect_same_keys(page_keys(interface_body(commands, "MediaAttachmentArgument")),
                     record_keys<quorvane::VornDesktopMediaInput>(), "attachment");
}

TEST(PageContract, ThePageListensForTheEventsTheShellSends) {
    std::set<std::string> listened;
    const std::string commands = source_file("src/shell/commands.ts");
    for (const std::string& names : all_matches(commands, std::regex(R"(export type \w+Event = ([^;]+);)"))) {
        for (const std::string& name : all_matches(names, std::regex(R"re("([^"]+)")re"))) listened.insert(name);
    }
    const std::set<std::string> sent{std::string(kAvatarNoticeEvent), std::string(kAvatarVisualStateEvent),
                                     std::string(shell::kWindowCoveredEvent)};
    EXPECT_EQ(listened, sent) << "the events the page listens for, then those the shell sends";
}

TEST(PageContract, EveryPhraseThePageMatchesIsInASendText) {
    std::vector<std::string> phrases =
        all_matches(source_file("src/chat/send-failure.ts"), std::regex(R"re(_PHRASE = "([^"]+)";)re"));
    const std::string gone = source_file("src/account/connection-gone.ts");
    const std::size_t list = gone.find("const CONNECTION_GONE_PHRASES = [");
    ASSERT_NE(list, std::string::npos) << "the page's connection-gone phrases moved";
    for (std::string& phrase :
         all_matches(gone.substr(list, gone.find("];", list) - list), std::regex(R"re(\n\s+"([^"]+)",)re"))) {
        phrases.push_back(std::move(phrase));
    }
    ASSERT_EQ(phrases.size(), 4u) << "the page matches another set of phrases: check them here";
    const std::string_view send_texts[] = {
        commands::kSendMessageWindowRefusal, commands::kSendMessageNotConnected, commands::kSendMessageResumeConflict,
        commands::kSendMessageExpired,       commands::kSendMessageInterrupted,  commands::kSendMessageNoChat,
        commands::kSendMessageFailure,       commands::kSendMediaWindowRefusal,  commands::kSendMediaNotConnected,
        commands::kSendMediaInvalid,         commands::kSendMediaExpired,        commands::kSendMediaInterrupted,
        commands::kSendMediaUnavailable,     commands::kSendMediaNotAllowed,     commands::kSendMediaFailure,
    };
    for (const std::string& phrase : phrases) {
        bool answered = false;
        for (const std::string_view text : send_texts)
            answered = answered || text.find(phrase) != std::string_view::npos;
        EXPECT_TRUE(answered) << "no send command answers a text holding \"" << phrase << "\"";
    }
}

}  // namespace
}  // namespace tavra::desktop
