/*
 * Answers conversation commands from a table of texts, and every command found there ends in a
 * failure answer. A call is looked up by its id, its arguments are read into the record its
 * payload kind selects, and then the window label is compared. The values read are thrown away, as
 * what counts is whether they can be read. The namespace is closed in the middle because the
 * JsonRecord specialisations must stand in a namespace that encloses tavra::core.
 */
#include "desktop/unbuilt_commands.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_arguments.hpp"
#include "core/json_arguments.hpp"
#include "quorvane_client/media_input.hpp"

namespace tavra::desktop {
namespace {

struct ContentArguments {
    std::string content;
};

// The form of each attachment is set by the client's media type, so a change there also changes
// which calls are turned down here.
struct MediaArguments {
    std::string content;
    std::vector<quorvane::VornDesktopMediaInput> attachments;
};

}  // namespace
}  // namespace tavra::desktop

// Both specialisations must come before check_arguments is used with these types, since a template
// may not be specialised after it has been instantiated.
template <>
struct tavra::core::JsonRecord<tavra::desktop::ContentArguments> {
    using T = tavra::desktop::ContentArguments;
    static constexpr std::array kFields{json_field<&T::content>("content")};
    // Extra keys sent by the page are passed over and do not fail the call.
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<tavra::desktop::MediaArguments> {
    using T = tavra::desktop::MediaArguments;
    static constexpr std::array kFields{json_field<&T::content>("content"),
                                       json_field<&T::attachments>("attachments")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

namespace tavra::desktop {
namespace {

// Selects what check_payload reads. With None nothing is read, so whatever comes along with
// read_unified_history is ignored.
enum class Payload : std::uint8_t { None, Content, ContentAndAttachments };

struct UnbuiltCommand {
    CommandId id;
    std::string_view name;
    Payload payload;
    std::string_view refusal;  // to another window than `main`
    std::string_view failure;
};

// The array's size follows from its rows. A row's name goes into the invalid-arguments answer, and
// its payload must match what the page sends.
constexpr std::array kUnbuilt{
    UnbuiltCommand{CommandId::send_text_message, "send_text_message", Payload::Content,
                   "janela não autorizada a enviar mensagem",
                   "não foi possível concluir o chat textual agora; nada foi enviado por outro canal"},
    UnbuiltCommand{CommandId::send_message_with_media, "send_message_with_media", Payload::ContentAndAttachments,
                   "janela não autorizada a enviar mídia",
                   "não foi possível concluir o envio explícito agora; seu rascunho foi preservado nesta janela."},
    UnbuiltCommand{CommandId::read_unified_history, "read_unified_history", Payload::None,
                   "janela não autorizada a consultar o histórico unificado",
                   "não foi possível atualizar o histórico unificado agora"},
};

// The pointer leads into the constant table and stays valid as long as the program runs; null
// means the id has no row.
const UnbuiltCommand* find_unbuilt(CommandId id) noexcept {
    const auto found =
        std::find_if(kUnbuilt.begin(), kUnbuilt.end(), [id](const UnbuiltCommand& c) { return c.id == id; });
    return found == kUnbuilt.end() ? nullptr : &*found;
}

template <class Arguments>
Result<void, std::string> check_arguments(const core::JsonArguments& arguments) {
    auto read = core::read_arguments<Arguments>(arguments);
    if (read) return {};
    return read.error();
}

// Fails with why the arguments cannot be taken.
Result<void, std::string> check_payload(Payload payload, const core::JsonArguments& arguments) {
    switch (payload) {
        case Payload::None: return {};
        case Payload::Content: return check_arguments<ContentArguments>(arguments);
        case Payload::ContentAndAttachments: return check_arguments<MediaArguments>(arguments);
    }
    // Reached only by a value outside the enumerators, which then passes as None does.
    return {};
}

}  // namespace

std::optional<commands::CommandAnswer> answer_unbuilt_command(CommandId id, std::string_view window_label,
                                                              const core::JsonArguments& arguments) {
    const UnbuiltCommand* command = find_unbuilt(id);
    if (!command) return std::nullopt;
    // Arguments come before the window: unreadable ones are reported as such even when the call is
    // from a window that would be refused.
    if (const auto checked = check_payload(command->payload, arguments); !checked) {
        return commands::invalid_arguments_answer(command->name, checked.error());
    }
    if (window_label != commands::kMainWindow) return commands::failure_answer(command->refusal);
    return commands::failure_answer(command->failure);
}

}  // namespace tavra::desktop
