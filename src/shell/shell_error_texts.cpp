#include "shell/global_shortcut.hpp"
#include "shell/tray.hpp"
#include "shell/window_shell.hpp"

namespace tavra::shell {

std::string_view shell_error_text(ShellError error) noexcept {
    switch (error) {
        case ShellError::event_loop_gone: return "o laço de eventos não aceita mais pedidos";
        case ShellError::no_such_window: return "janela inexistente";
        case ShellError::window_exists: return "já existe uma janela com esse rótulo";
        case ShellError::window_not_built: return "a janela ou sua página não pôde ser criada";
        case ShellError::monitor_query_failed: return "não foi possível consultar os monitores";
        case ShellError::not_on_event_loop: return "operação permitida apenas no laço de eventos";
        case ShellError::request_dropped: return "o pedido foi descartado sem resposta";
        case ShellError::service_missing: return "serviço não registrado";
    }
    return "erro desconhecido da janela";
}

std::string_view tray_error_text(TrayError error) noexcept {
    switch (error) {
        case TrayError::menu_not_built: return "o menu da bandeja não pôde ser criado";
        case TrayError::icon_not_built: return "o ícone da bandeja não pôde ser criado";
        case TrayError::no_menu: return "o ícone da bandeja precisa de um menu";
    }
    return "erro desconhecido da bandeja";
}

std::string_view shortcut_error_text(ShortcutError error) noexcept {
    switch (error) {
        case ShortcutError::unreadable_accelerator: return "combinação de teclas ilegível";
        case ShortcutError::unknown_key: return "a tecla não existe neste teclado";
        case ShortcutError::already_taken: return "a combinação já está em uso por outro programa";
        case ShortcutError::no_display: return "sem tela X11";
    }
    return "erro desconhecido do atalho";
}

}  // namespace tavra::shell
