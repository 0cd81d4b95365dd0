/*
 * Turns the shell's failures into the Portuguese texts that callers print or pass on. Fixed texts
 * are views of string literals, valid for the whole process and free of allocation; texts with a
 * variable part are built by `joined` and owned by the caller. The enum lookups feed the composed
 * texts, as when a window that cannot be built reports its label and then its reason.
 */
#include "shell/shell_error_texts.hpp"

#include "shell/global_shortcut.hpp"
#include "shell/tray.hpp"
#include "shell/window_shell.hpp"

namespace tavra::shell {
namespace {

// Copies both parts, so the result stays valid after a temporary `detail`, such as a
// std::to_string result, has gone. Adds no separator: each prefix brings its own trailing space.
std::string joined(std::string_view prefix, std::string_view detail) {
    std::string text(prefix);
    text += detail;
    return text;
}

}  // namespace

std::string_view shell_error_text(ShellError error) noexcept {
    switch (error) {
        case ShellError::EventLoopGone: return "o laço de eventos não aceita mais pedidos";
        case ShellError::NoSuchWindow: return "janela inexistente";
        case ShellError::WindowExists: return "já existe uma janela com esse rótulo";
        case ShellError::WindowNotBuilt: return "a janela ou sua página não pôde ser criada";
        case ShellError::MonitorQueryFailed: return "não foi possível consultar os monitores";
        case ShellError::NotOnEventLoop: return "operação permitida apenas no laço de eventos";
        case ShellError::RequestDropped: return "o pedido foi descartado sem resposta";
        case ShellError::ServiceMissing: return "serviço não registrado";
    }
    // Reached only by a value outside the listed cases. With no default label in the switch, a
    // compiler that checks enum switches can point out an enumerator added without a text.
    return "erro desconhecido da janela";
}

std::string_view tray_error_text(TrayError error) noexcept {
    switch (error) {
        case TrayError::MenuNotBuilt: return "o menu da bandeja não pôde ser criado";
        case TrayError::IconNotBuilt: return "o ícone da bandeja não pôde ser criado";
        case TrayError::NoMenu: return "o ícone da bandeja precisa de um menu";
    }
    return "erro desconhecido da bandeja";
}

std::string_view shortcut_error_text(ShortcutError error) noexcept {
    switch (error) {
        case ShortcutError::UnreadableAccelerator: return "combinação de teclas ilegível";
        case ShortcutError::UnknownKey: return "a tecla não existe neste teclado";
        case ShortcutError::AlreadyTaken: return "a combinação já está em uso por outro programa";
        case ShortcutError::NoDisplay: return "sem tela X11";
    }
    return "erro desconhecido do atalho";
}

// A namespace-scope const is internal to its file unless declared extern earlier, so these
// definitions rely on the header's declarations to be visible elsewhere.
const std::string_view kMalformedMessageText = "mensagem inválida para o Tavra Bot Desktop";
const std::string_view kUnansweredCallText = "o comando terminou sem resposta";

std::string unknown_command_text(std::string_view name) { return joined("comando desconhecido: ", name); }

std::string operation_not_permitted_text(std::string_view operation) {
    return joined("operação não permitida nesta janela: ", operation);
}

std::string own_window_only_text(std::string_view operation) {
    return joined("uma janela só pode agir sobre si mesma: ", operation);
}

std::string operation_unavailable_text(std::string_view operation) {
    return joined("operação indisponível: ", operation);
}

const std::string_view kEmptyEventReason = "chave \"event\" vazia";
const std::string_view kZeroTimeoutReason = "chave \"timeout\" precisa ser maior que zero";

const std::string_view kUpdateCheckFailedText =
    "Não foi possível verificar atualizações agora. A conversa e a conexão atual continuam funcionando normalmente.";
// Promises that no version was replaced, so it suits only failures that leave the installed
// program as it was.
const std::string_view kUpdateInstallFailedText =
    "Não foi possível instalar esta atualização. Nenhuma versão foi substituída; tente novamente mais tarde.";

std::string no_such_resource_text(std::uint64_t rid) { return joined("recurso inexistente: ", std::to_string(rid)); }

// Label "main" with NoSuchWindow gives "erro ao criar a janela main: janela inexistente".
std::string window_not_built_text(std::string_view label, ShellError error) {
    std::string text = joined("erro ao criar a janela ", label);
    text += ": ";
    text += shell_error_text(error);
    return text;
}

std::string setup_failed_text(std::string_view failure) {
    return joined("erro na preparação do aplicativo: ", failure);
}

// For a start that ends in an exception, where no failure text is at hand; a hook that returns its
// failure goes through setup_failed_text.
const std::string_view kSetupFailedText = "erro na preparação do aplicativo";

// A null `display` means the variable is unset and must be replaced before it becomes a
// string_view, which cannot be built from null. A variable set but empty leaves nothing after the
// prefix.
std::string display_unavailable_text(const char* display) {
    return joined("não foi possível abrir a tela X11 ", display ? display : "(DISPLAY ausente)");
}

// An empty `message`, passed when GLib gave no error, leaves just the prefix.
std::string instance_registration_text(std::string_view message) {
    return joined("registro de instância única: ", message);
}

const std::string_view kEndingInstanceText =
    "o Tavra Bot Desktop em execução não terminou de encerrar; abra-o novamente";

std::string invalid_application_id_text(std::string_view identifier) {
    return joined("identificador de aplicativo inválido: ", identifier);
}

const std::string_view kPageNotFoundText = "no such page";

}  // namespace tavra::shell
