// What a connected user does beyond chatting: moving the main window by its title bar, the
// account's history replacing the window's conversation and the local history, the recent-work
// view steering the next message, and the account's notices in the conversation, on the desktop
// and at the avatar.

#include "e2e/end_to_end_fixture.hpp"

#include <cmath>

namespace {

using namespace tavra::e2e;
namespace simulator = tavra::simulator;

// Where the main window is placed at start, on the test display.
constexpr int kMainPlacedAtX = 1466;

bool maximised(const XWindow& window) {
    return window.has_state("_NET_WM_STATE_MAXIMIZED_VERT") && window.has_state("_NET_WM_STATE_MAXIMIZED_HORZ");
}

TEST_F(EndToEnd, TheTitleBarMovesTheMainWindowAndADoublePressMaximisesAndRestores) {
    ASSERT_NO_FATAL_FAILURE(start());
    XWindow placed;
    ASSERT_TRUE(eventually([&] {
        placed = display_.program_windows().at("main");
        return placed.x == kMainPlacedAtX;
    }));
    // The product's name in the title bar, where the page lets the window manager take the window.
    const Json name = session_->execute(
        "const box = document.querySelector('.vorn-titlebar__name').getBoundingClientRect();"
        "return [Math.round(box.left + 10), Math.round(box.top + box.height / 2)];");
    const int press_x = placed.x + name[0].get<int>();
    const int press_y = placed.y + name[1].get<int>();
    screenshot("01-placed.png");

    XWindow moved;
    const auto taken = [&] {
        moved = display_.program_windows().at("main");
        return moved.x != placed.x || moved.y != placed.y;
    };
    const auto far_enough = [&] {
        moved = display_.program_windows().at("main");
        return moved.x < placed.x - 90 && moved.y > placed.y + 60;
    };
    display_.drag(press_x, press_y, -3, 2, taken, far_enough);
    ASSERT_TRUE(far_enough()) << "main window still at " << moved.x << "," << moved.y;
    EXPECT_FALSE(maximised(moved));
    EXPECT_EQ(moved.width, placed.width);
    desktop_screenshot("02-screen-moved.png");

    // Each double press lands on another spot of the bar, so that the page counts it afresh.
    display_.click(moved.x + name[0].get<int>(), moved.y + name[1].get<int>(), 2);
    XWindow large;
    ASSERT_TRUE(eventually([&] {
        large = display_.program_windows().at("main");
        return maximised(large) && large.width > placed.width && large.height > placed.height;
    }));
    desktop_screenshot("03-screen-maximised.png");
    display_.click(large.x + name[0].get<int>() + 40, large.y + name[1].get<int>(), 2);
    EXPECT_TRUE(eventually([&] {
        const XWindow restored = display_.program_windows().at("main");
        return !maximised(restored) && restored.width == placed.width && restored.height == placed.height;
    }));
    desktop_screenshot("04-screen-restored.png");
    EXPECT_EQ(text_of(".vorn-status"), "Pronto");
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The window manager takes the button's release while it moves the avatar, so the page hears of
// no release: the next press must still start afresh, a drag as a drag and a click as a click.
TEST_F(EndToEnd, TheAvatarMovesOnEachOfTwoDragsInARowAndTheNextClickOpensTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(press("Fechar Tavra Bot"));
    ASSERT_TRUE(eventually([&] { return !display_.program_windows().at("main").viewable; }));
    use_avatar();
    const Json centre = session_->execute(
        "const box = document.querySelector('.vorn-avatar-float__button').getBoundingClientRect();"
        "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];");
    const auto drag_avatar = [&](const std::string& shot) {
        const XWindow placed = display_.program_windows().at("avatar");
        XWindow moved;
        const auto taken = [&] {
            moved = display_.program_windows().at("avatar");
            return moved.x != placed.x || moved.y != placed.y;
        };
        const auto far_enough = [&] {
            moved = display_.program_windows().at("avatar");
            return moved.x < placed.x - 60 && moved.y < placed.y - 40;
        };
        // Placed at the screen's bottom right: each drag goes up and to the left.
        display_.drag(placed.x + centre[0].get<int>(), placed.y + centre[1].get<int>(), -3, -2, taken, far_enough);
        EXPECT_TRUE(far_enough()) << "avatar still at " << moved.x << "," << moved.y;
        desktop_screenshot(shot);
        return moved;
    };
    drag_avatar("01-screen-avatar-dragged.png");
    const XWindow moved = drag_avatar("02-screen-avatar-dragged-again.png");
    EXPECT_FALSE(display_.program_windows().at("main").viewable) << "a drag opened the main window";

    display_.click(moved.x + centre[0].get<int>(), moved.y + centre[1].get<int>());
    EXPECT_TRUE(eventually([&] { return display_.program_windows().at("main").viewable; }))
        << "the click after the drags did not open the main window";
    desktop_screenshot("03-screen-opened-after-drags.png");
    use_main();
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(EndToEnd, TheAccountsHistoryReplacesTheWindowsConversationAndClearingKeepsOnlyNotices) {
    // What the account said elsewhere before this computer connected.
    simulator_.add_history_message("user", "Você pode lembrar do dentista na sexta?");
    simulator_.add_history_message("assistant", "Claro: **sexta às 15h**, dentista.");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(page_eventually([&] { return session_->find("section.vorn-connection-summary--login").has_value(); }));
    ASSERT_EQ(conversation().size(), 1U) << "the welcome alone";

    ASSERT_NO_FATAL_FAILURE(connect_account());
    std::vector<Entry> entries;
    ASSERT_TRUE(page_eventually([&] {
        entries = conversation();
        return entries.size() == 2;
    })) << entries.size();
    EXPECT_EQ(entries[0].className, "vorn-message vorn-message--user");
    EXPECT_EQ(entries[0].text, "Você pode lembrar do dentista na sexta?");
    EXPECT_EQ(entries[1].className, "vorn-message vorn-message--vorn");
    EXPECT_EQ(entries[1].text, "Claro: sexta às 15h, dentista.");
    EXPECT_EQ(texts_of(".vorn-messages > article:not(.vorn-message--notice) strong"),
              std::vector<std::string>{"sexta às 15h"});
    // The account's two waiting notices come in beside it.
    ASSERT_TRUE(page_eventually([&] { return texts_of("article.vorn-message--notice").size() == 2; }));
    screenshot("01-remote-history.png");

    ASSERT_NO_FATAL_FAILURE(choose_from_menu("Histórico local"));
    ASSERT_TRUE(page_eventually([&] { return session_->find("section.vorn-history").has_value(); }));
    EXPECT_EQ(text_of(".vorn-history__header .vorn-history__line"), "4 mensagens nesta janela");
    EXPECT_EQ(texts_of(".vorn-history-message__meta > span"),
              (std::vector<std::string>{"Você", "Tavra Bot", "Tavra Bot", "Tavra Bot"}));
    screenshot("02-local-history.png");

    ASSERT_NO_FATAL_FAILURE(press("Limpar histórico local"));
    ASSERT_TRUE(page_eventually([&] { return texts_of(".vorn-history-message").size() == 2; }));
    EXPECT_EQ(texts_of(".vorn-history-message--vorn").size(), 2U);
    EXPECT_NE(text_of(".vorn-history__list").find("Sua pesquisa de preços terminou"), std::string::npos);
    screenshot("03-cleared.png");

    ASSERT_NO_FATAL_FAILURE(press("Voltar à conversa"));
    ASSERT_TRUE(page_eventually([&] { return session_->find("section.vorn-conversation").has_value(); }));
    EXPECT_TRUE(conversation().empty()) << "the welcome and the account's messages are gone";
    EXPECT_EQ(texts_of("article.vorn-message--notice").size(), 2U);
    screenshot("04-chat-after-clearing.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The chat request's steering fields: the handoff id, and whether a new task starts.
std::pair<Json, Json> steering(const tavra::test::RecordedRequest& request) {
    const Json body = Json::parse(request.body);
    return {body.value("continuityHandoffId", Json()), body.value("startNewTask", Json())};
}

TEST_F(EndToEnd, RecentWorkChoosesWhatTheNextMessageContinuesStartsNewWorkAndArchives) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(connect_account());
    ASSERT_TRUE(ready_to_chat());

    // --- the list, read when the user asks for it ---
    ASSERT_NO_FATAL_FAILURE(choose_from_menu("Trabalhos recentes"));
    ASSERT_NO_FATAL_FAILURE(press("Atualizar trabalho recente"));
    ASSERT_TRUE(page_eventually([&] { return texts_of(".vorn-unified-history__entry").size() == 2; }));
    EXPECT_EQ(texts_of(".vorn-unified-history__entry strong"),
              (std::vector<std::string>{"Revisar o contrato de aluguel", "Agendar a consulta de retorno"}));
    EXPECT_EQ(texts_of(".vorn-unified-history__approval"),
              (std::vector<std::string>{"Sem ação pendente", "Aprovação pendente"}));
    EXPECT_EQ(text_of(".vorn-unified-history__feedback"),
              "Metadados pessoais atualizados. Nenhuma tarefa foi retomada.");
    screenshot("01-recent-work.png");

    // --- a chosen task travels with the next message only ---
    ASSERT_NO_FATAL_FAILURE(
        press_within(".vorn-unified-history__entry", "Agendar a consulta de retorno", "Usar este trabalho agora"));
    ASSERT_TRUE(
        page_eventually([&] { return session_->find("section[aria-label=\"Retomada selecionada\"]").has_value(); }));
    EXPECT_EQ(session_->execute("return document.activeElement?.id;"), "vorn-message");
    screenshot("02-task-chosen.png");
    ASSERT_NO_FATAL_FAILURE(send_message("Pode remarcar para a semana que vem?"));
    ASSERT_TRUE(replied_to("Pode remarcar para a semana que vem?"));
    EXPECT_FALSE(session_->find("section.vorn-continuity-active").has_value()) << "the banner stays after the send";
    auto chats = simulator_.requests(simulator::kChatPath);
    ASSERT_EQ(chats.size(), 1U);
    EXPECT_EQ(steering(chats[0]), std::make_pair(Json(102), Json()));
    screenshot("03-sent-with-the-task.png");

    // --- new work, cancelled, then chosen and carried ---
    ASSERT_NO_FATAL_FAILURE(choose_from_menu("Novo assunto"));
    ASSERT_TRUE(page_eventually(
        [&] { return session_->find("section[aria-label=\"Novo trabalho selecionado\"]").has_value(); }));
    screenshot("04-new-work.png");
    ASSERT_NO_FATAL_FAILURE(press("Cancelar"));
    ASSERT_TRUE(page_eventually([&] { return !session_->find("section.vorn-continuity-active").has_value(); }));
    ASSERT_NO_FATAL_FAILURE(send_message("E o resto da semana?"));
    ASSERT_TRUE(replied_to("E o resto da semana?"));
    ASSERT_NO_FATAL_FAILURE(choose_from_menu("Novo assunto"));
    ASSERT_NO_FATAL_FAILURE(send_message("Quero planejar uma viagem."));
    ASSERT_TRUE(replied_to("Quero planejar uma viagem."));
    EXPECT_FALSE(session_->find("section.vorn-continuity-active").has_value());
    chats = simulator_.requests(simulator::kChatPath);
    ASSERT_EQ(chats.size(), 3U);
    EXPECT_EQ(steering(chats[1]), std::make_pair(Json(), Json())) << "a cancelled new task still went";
    EXPECT_EQ(steering(chats[2]), std::make_pair(Json(), Json(true)));

    // --- archiving one task leaves the other ---
    ASSERT_NO_FATAL_FAILURE(choose_from_menu("Trabalhos recentes"));
    ASSERT_NO_FATAL_FAILURE(press_within(".vorn-unified-history__entry", "Revisar o contrato de aluguel", "Arquivar"));
    ASSERT_TRUE(page_eventually([&] { return texts_of(".vorn-unified-history__entry").size() == 1; }));
    EXPECT_EQ(texts_of(".vorn-unified-history__entry strong"),
              std::vector<std::string>{"Agendar a consulta de retorno"});
    EXPECT_EQ(text_of(".vorn-unified-history__feedback"),
              "Tarefa pessoal arquivada. Nenhuma mensagem, aprovação ou integração foi executada.");
    const auto remaining = simulator_.recent_work();
    ASSERT_EQ(remaining.size(), 1U);
    EXPECT_EQ(remaining[0].handoffId, 102);
    screenshot("05-archived.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The notice cards' titles and their status lines, in the conversation's order.
std::vector<std::pair<std::string, std::string>> notice_cards(WebDriverSession& session) {
    const Json cards = session.execute(
        "return [...document.querySelectorAll('article.vorn-message--notice .vorn-notice')].map((card) => ["
        "  card.querySelector('strong').textContent,"
        "  card.querySelector('.vorn-notice__status')?.textContent ?? '']);");
    return cards.get<std::vector<std::pair<std::string, std::string>>>();
}

TEST_F(EndToEnd, EachNoticeShowsOnceInTheConversationAndOnTheDesktopAndTheAvatarReactsAsThePreferenceSays) {
    NotificationServer notifications;
    ASSERT_TRUE(eventually([&] { return notifications.serving(); }));
    simulator_.clear_notices();
    // Markup in a title ('<' and '>' the service never sends) is the service's text, never markup
    // to the page or to the desktop.
    const std::string marked = "Exame & retorno &lt;b&gt;às 9h&lt;/b&gt;";
    simulator_.raise_notice(marked, "safe_summary");
    simulator_.raise_notice("Resultado do exame", "generic");

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(count_avatar_reactions());
    ASSERT_NO_FATAL_FAILURE(connect_account());

    // --- the first poll, at connecting ---
    ASSERT_TRUE(eventually([&] { return notifications.received().size() == 2; }));
    auto received = notifications.received();
    EXPECT_EQ(received[0].summary, "Tavra Bot");
    EXPECT_EQ(received[0].body, "Exame &amp; retorno &amp;lt;b&amp;gt;às 9h&amp;lt;/b&amp;gt;");
    EXPECT_EQ(received[1].summary, "Tavra Bot");
    EXPECT_EQ(received[1].body, "Você recebeu uma nova atualização no Tavra Bot.");
    std::vector<std::pair<std::string, std::string>> cards;
    ASSERT_TRUE(page_eventually([&] { return (cards = notice_cards(*session_)).size() == 2; }));
    EXPECT_TRUE(cards[0].first == marked || cards[1].first == marked) << "the title is not shown as it came";
    EXPECT_TRUE(page_eventually([&] { return avatar_reactions() == 1; })) << avatar_reactions();
    screenshot("01-notices.png");

    // --- the next poll, on the page's own cadence: only the new notice is new ---
    simulator_.raise_notice("Reunião remarcada para 14h", "safe_summary");
    ASSERT_TRUE(page_eventually([&] { return notice_cards(*session_).size() == 3; }));
    cards = notice_cards(*session_);
    std::vector<std::string> titles;
    for (const auto& card : cards) titles.push_back(card.first);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{marked, "Resultado do exame", "Reunião remarcada para 14h"}));
    received = notifications.received();
    ASSERT_EQ(received.size(), 3U);
    EXPECT_EQ(received[2].body, "Reunião remarcada para 14h");
    EXPECT_TRUE(page_eventually([&] { return avatar_reactions() == 2; })) << avatar_reactions();
    screenshot("02-next-poll.png");

    // --- snooze one, dismiss another ---
    press_within("article.vorn-message--notice", marked, "Adiar");
    ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-proactive-status") == "Aviso adiado por 10 minutos."; }))
        << text_of(".vorn-proactive-status");
    press_within("article.vorn-message--notice", "Resultado do exame", "Dispensar");
    ASSERT_TRUE(page_eventually([&] { return text_of(".vorn-proactive-status") == "Aviso dispensado."; }))
        << text_of(".vorn-proactive-status");
    cards = notice_cards(*session_);
    for (const auto& [title, status] : cards) {
        const std::string expected = title == marked                 ? "Adiado por 10 minutos"
                                     : title == "Resultado do exame" ? "Dispensado"
                                                                     : "";
        EXPECT_EQ(status, expected) << title;
    }
    std::map<std::string, std::string> at_service;
    for (const auto& notice : simulator_.notices()) at_service[notice.title] = notice.status;
    EXPECT_EQ(at_service[marked], "snoozed");
    EXPECT_EQ(at_service["Resultado do exame"], "dismissed");
    screenshot("03-snoozed-and-dismissed.png");

    // --- the avatar's reaction switched off, across a restart ---
    ASSERT_NO_FATAL_FAILURE(choose_from_menu("Reação do avatar a avisos"));
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_NO_FATAL_FAILURE(keep_stored_connection_current());
    simulator_.raise_notice("Pagamento do aluguel vence amanhã", "safe_summary");
    // The poll after the restart waits until the avatar is watched.
    simulator_.hold(simulator::kClaimPath);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(count_avatar_reactions());
    simulator_.release(simulator::kClaimPath);
    ASSERT_TRUE(eventually([&] { return notifications.received().size() == 4; }));
    EXPECT_EQ(notifications.received()[3].body, "Pagamento do aluguel vence amanhã");
    ASSERT_TRUE(page_eventually([&] {
        cards = notice_cards(*session_);
        return std::any_of(cards.begin(), cards.end(),
                           [](const auto& card) { return card.first == "Pagamento do aluguel vence amanhã"; });
    }));
    EXPECT_EQ(avatar_reactions(), 0);
    screenshot("04-after-restart.png");
    ASSERT_NO_FATAL_FAILURE(press("Abrir mais opções"));
    EXPECT_EQ(text_of("[role=\"menuitemcheckbox\"]"), " Reação do avatar a avisos Desativada");
    EXPECT_EQ(notifications.received().size(), 4U) << "a notice was shown on the desktop twice";
    ASSERT_NO_FATAL_FAILURE(quit());
}

// Where the workspace has scrolled, where the notice holding `title` and its outcome line lie, the
// notice's status, and the room the outcome line takes in the card (its height and the space before it).
constexpr const char* kNoticePlace =
    "const workspace = document.querySelector('.vorn-workspace');"
    "const view = workspace.getBoundingClientRect();"
    "const entry = [...document.querySelectorAll('article.vorn-message--notice')]"
    "  .find((article) => article.textContent.includes(arguments[0]));"
    "const outcome = entry?.querySelector('.vorn-proactive-status');"
    "const inView = (element) => {"
    "  const box = element.getBoundingClientRect();"
    "  return box.top >= view.top - 1 && box.bottom <= view.bottom + 1;"
    "};"
    "return {scrollTop: workspace.scrollTop, entryInView: !!entry && inView(entry),"
    "  status: entry?.querySelector('.vorn-notice__status')?.textContent ?? '',"
    "  outcome: outcome?.textContent ?? '', outcomeInView: !!outcome && inView(outcome),"
    "  outcomeRoom: outcome ? outcome.getBoundingClientRect().height"
    "    + parseFloat(getComputedStyle(outcome.parentElement).rowGap) : 0};";

// Resolves once the workspace has kept its place for three frames in a row: no scroll is under way.
constexpr const char* kWorkspaceAtRest =
    "const done = arguments[arguments.length - 1];"
    "const workspace = document.querySelector('.vorn-workspace');"
    "let last = workspace.scrollTop, still = 0;"
    "const frame = () => {"
    "  still = workspace.scrollTop === last ? still + 1 : 0;"
    "  last = workspace.scrollTop;"
    "  if (still >= 3) done(true); else requestAnimationFrame(frame);"
    "};"
    "requestAnimationFrame(frame);";

// A notice's button leaves the reader with the notice at each size of the window: with the account's
// history loaded and the notices after it, "Adiar" on the last notice that still offers it keeps
// that notice and the text of what came of it in view, and the conversation moves no further than
// the room that text takes: at the conversation's end, the line an earlier action left on the notice
// below goes as this one's comes, and the end comes up by as much.
TEST_F(EndToEnd, ANoticesButtonKeepsTheReaderWithTheNoticeAtEachSizeOfTheWindow) {
    for (int i = 1; i <= 30; ++i) {
        simulator_.add_history_message(i % 2 == 1 ? "user" : "assistant",
                                       "Mensagem " + std::to_string(i) + " de uma conversa mais alta que a janela.");
    }
    simulator_.clear_notices();
    const std::vector<std::string> titles{"Reunião remarcada para 14h", "Lembrete da consulta",
                                          "Pagamento do aluguel vence amanhã"};
    for (const std::string& title : titles) simulator_.raise_notice(title, "safe_summary");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(connect_account());
    ASSERT_TRUE(page_eventually(
        [&] { return conversation().size() == 30 && texts_of("article.vorn-message--notice").size() == 3; }));

    // The default window, the smallest one and a wider one.
    const std::vector<std::pair<int, int>> sizes{{430, 680}, {360, 520}, {640, 800}};
    for (const auto& window_size : sizes) {
        const int width = window_size.first;
        const int height = window_size.second;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const XWindow placed = display_.program_windows().at("main");
        display_.move_resize(placed.id, placed.x, placed.y, width, height);
        ASSERT_TRUE(page_eventually([&] {
            return session_->execute("return [innerWidth, innerHeight];") == Json::array({width, height});
        }));
        // The reader at the conversation's end, or as near it as the last notice that still offers
        // the button can be seen; then that notice's title and the button's middle on the screen.
        const Json target = session_->execute(
            "const workspace = document.querySelector('.vorn-workspace');"
            "workspace.scrollTo({top: workspace.scrollHeight, behavior: 'instant'});"
            "const button = [...document.querySelectorAll('article.vorn-message--notice button')]"
            "  .filter((b) => b.textContent.trim() === 'Adiar').at(-1);"
            "button.closest('article').scrollIntoView({block: 'nearest', behavior: 'instant'});"
            "const box = button.getBoundingClientRect();"
            "return [button.closest('article').querySelector('strong').textContent,"
            "  Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];");
        const std::string title = target[0].get<std::string>();
        static_cast<void>(session_->execute_async(kWorkspaceAtRest));
        const Json before = session_->execute(kNoticePlace, Json::array({title}));
        ASSERT_TRUE(before["entryInView"].get<bool>()) << title;

        const XWindow main = display_.program_windows().at("main");
        display_.click(main.x + target[1].get<int>(), main.y + target[2].get<int>());
        ASSERT_TRUE(page_eventually([&] {
            return session_->execute(kNoticePlace, Json::array({title}))["status"] == "Adiado por 10 minutos";
        })) << title;
        static_cast<void>(session_->execute_async(kWorkspaceAtRest));
        screenshot("adiar-" + size + ".png");
        const Json after = session_->execute(kNoticePlace, Json::array({title}));
        EXPECT_EQ(after["outcome"].get<std::string>(), "Aviso adiado por 10 minutos.");
        EXPECT_TRUE(after["entryInView"].get<bool>()) << after.dump();
        EXPECT_TRUE(after["outcomeInView"].get<bool>()) << after.dump();
        EXPECT_LE(std::abs(after["scrollTop"].get<double>() - before["scrollTop"].get<double>()),
                  after["outcomeRoom"].get<double>())
            << before.dump() << " -> " << after.dump();
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}

// A notification server that takes every call and answers none holds up no window: the notices
// still go to the desktop, in order and as their text, and both the poll's answer and the page's
// next commands come back while the server sits on every call.
TEST_F(EndToEnd, ANotificationServerThatNeverAnswersHoldsUpNoPage) {
    NotificationServer notifications(tavra::desktop_session::ServerManner{.answers = false});
    ASSERT_TRUE(eventually([&] { return notifications.serving(); }));
    simulator_.clear_notices();
    simulator_.raise_notice("Exame & retorno às 9h", "safe_summary");
    simulator_.raise_notice("Resultado do exame", "generic");

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(connect_account());
    ASSERT_TRUE(eventually([&] { return notifications.received().size() == 2; }));
    const auto received = notifications.received();
    // A server that never said it reads markup gets the text as it is.
    EXPECT_EQ(received[0].body, "Exame & retorno às 9h");
    EXPECT_EQ(received[1].body, "Você recebeu uma nova atualização no Tavra Bot.");
    ASSERT_TRUE(page_eventually([&] { return notice_cards(*session_).size() == 2; }));

    ASSERT_NO_FATAL_FAILURE(choose_from_menu("Trabalhos recentes"));
    ASSERT_NO_FATAL_FAILURE(press("Atualizar trabalho recente"));
    EXPECT_TRUE(page_eventually([&] { return texts_of(".vorn-unified-history__entry").size() == 2; }));
    screenshot("01-server-never-answers.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

}  // namespace
