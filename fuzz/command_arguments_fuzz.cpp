// Every page command's argument reader, without running any command: the first byte picks the
// command, the rest is its arguments as the page writes them. The arguments are taken the two ways
// they reach a reader: inside the request the bridge read (an object somewhere in a larger
// document), and read on their own (an object at the start, or a raw payload without keys). The
// same object must read the same both ways, and a refusal's reason, which the page shows, must be
// UTF-8.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commands/activity_arguments.hpp"
#include "commands/chat_arguments.hpp"
#include "core/json_arguments.hpp"
#include "core/text.hpp"
#include "desktop/command_table.hpp"
#include "desktop/visual_state_arguments.hpp"
#include "shell/bridge_message.hpp"

namespace {

using namespace tavra;
using desktop::CommandId;

constexpr std::size_t kCommandCount = static_cast<std::size_t>(CommandId::complete_quorvane_browser_approval) + 1;

void check(bool holds) {
    if (!holds) std::abort();
}

// What a reading gave, as one comparable text: the values read, or the reason for the refusal.
struct Reading {
    bool ok = false;
    std::string text;
    friend bool operator==(const Reading&, const Reading&) = default;
};

void add(std::string& out, std::string_view value) {
    out += std::to_string(value.size());
    out += ':';
    out += value;
}

std::string written(const commands::SendMessageArguments& a) {
    std::string out;
    add(out, a.content);
    add(out, a.continuityHandoffId ? std::to_string(*a.continuityHandoffId) : "-");
    add(out, a.startNewTask ? (*a.startNewTask ? "t" : "f") : "-");
    return out;
}

std::string written(const commands::SendMediaArguments& a) {
    std::string out;
    add(out, a.content);
    for (const auto& attachment : a.attachments) {
        add(out, attachment.name);
        add(out, attachment.mimeType);
        add(out, std::string_view(reinterpret_cast<const char*>(attachment.bytes.data()), attachment.bytes.size()));
    }
    return out;
}

std::string written(const commands::SendTextArguments& a) { return a.content; }

std::string written(const commands::ArchiveArguments& a) { return std::to_string(a.handoffId); }

std::string written(const commands::NoticeActionArguments& a) {
    std::string out;
    add(out, a.eventId);
    add(out, a.actionId);
    add(out, a.action);
    return out;
}

std::string written(const desktop::VisualStateArguments& a) { return a.state; }

template <class T>
Reading read_as(const core::JsonArguments& arguments) {
    auto read = core::read_arguments<T>(arguments);
    if (!read) return {false, read.error()};
    return {true, written(*read)};
}

// The command's own reader; nothing for a command that takes no arguments.
std::optional<Reading> read_for(CommandId id, const core::JsonArguments& arguments) {
    switch (id) {
        case CommandId::send_quorvane_message: return read_as<commands::SendMessageArguments>(arguments);
        case CommandId::send_quorvane_message_with_media:
        case CommandId::send_message_with_media: return read_as<commands::SendMediaArguments>(arguments);
        case CommandId::send_text_message: return read_as<commands::SendTextArguments>(arguments);
        case CommandId::archive_quorvane_continuity: return read_as<commands::ArchiveArguments>(arguments);
        case CommandId::apply_quorvane_proactive_action: return read_as<commands::NoticeActionArguments>(arguments);
        case CommandId::set_avatar_visual_state: return read_as<desktop::VisualStateArguments>(arguments);
        default: return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto id = static_cast<CommandId>(data[0] % kCommandCount);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto alone = read_for(id, core::JsonArguments::from_text(text));
    if (!alone) return 0;
    if (!alone->ok) check(core::is_valid_utf8(alone->text));

    auto request = shell::read_bridge_request(R"({"kind":"command","name":"x","args":)" + text + "}");
    if (!request) return 0;
    check(read_for(id, request->args) == alone);
    return 0;
}
