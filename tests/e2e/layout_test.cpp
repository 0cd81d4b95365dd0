// The main window's page as the user sizes the window, in the engine the program runs: a long
// conversation at the smallest, the default and a wider width, and the window's resize border
// beside the conversation's scrollbar.

#include "e2e/end_to_end_fixture.hpp"

#include "app/window_definitions.hpp"

namespace {

using namespace tavra::e2e;

// Where the tests place the main window: the screen holds it whole at every width they give it.
constexpr int kPlacedAtX = 100;
constexpr int kWiderWidth = 640;

class Layout : public EndToEnd {
protected:
    // A conversation several windows tall, from the account's history, whose user messages are of
    // every length: the long ones as wide as a bubble may be at any width.
    void start_with_long_conversation() {
        constexpr int kExchanges = 20;
        for (int i = 1; i <= kExchanges; ++i) {
            const std::string number = std::to_string(i);
            simulator_.add_history_message(
                "user", i % 3 == 0 ? "Ok " + number
                                   : "Pergunta " + number +
                                         ": você pode conferir a agenda da semana, os lembretes pendentes e as "
                                         "contas que vencem até sexta, e me dizer o que falta resolver?");
            simulator_.add_history_message("assistant", "Resposta " + number + ": tudo conferido.");
        }
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(connect_account());
        ASSERT_TRUE(page_eventually([&] { return conversation().size() == 2 * kExchanges; })) << conversation().size();
    }

    // Asks for the main window at `width` (its height as it is) and waits until the window and its
    // page have the width the window manager gives: `expected`, where the window's hints bound it.
    XWindow size_main_window(int width, int expected) {
        const XWindow placed = display_.program_windows().at("main");
        display_.move_resize(placed.id, kPlacedAtX, placed.y, width, placed.height);
        XWindow sized;
        EXPECT_TRUE(page_eventually([&] {
            sized = display_.program_windows().at("main");
            return sized.x == kPlacedAtX && sized.width == expected &&
                   session_->execute("return window.innerWidth;") == expected;
        })) << "the main window is "
            << sized.width << " wide, not " << expected;
        return sized;
    }

    // Scrolls the workspace through the whole conversation, half a view at a time, from its start
    // down or from its end up, and tells at each stop what lies outside the view: a user's bubble
    // in sight that the view does not hold whole, or a workspace wider than its view. One script
    // a stop: each waits a few frames, however long the conversation.
    std::vector<std::string> faults_scrolling_through(bool down) {
        std::vector<std::string> faults;
        int bubbles = 0;
        for (Json top = nullptr;;) {
            const Json stop = scroll_stop(down, top);
            for (const Json& fault : stop["faults"]) faults.push_back(fault.get<std::string>());
            bubbles += stop["bubbles"].get<int>();
            if (stop["last"].get<bool>()) break;
            top = stop["top"];
        }
        if (bubbles == 0) faults.emplace_back("no user bubble came into view");
        return faults;
    }

    // The stop after `top` (the first: nullptr), once three frames have been drawn there.
    Json scroll_stop(bool down, const Json& top) {
        return session_->execute_async(
            "const [down, from, done] = arguments;"
            "const workspace = document.querySelector('.vorn-workspace');"
            "const frames = (count) => new Promise((resolve) => {"
            "  const next = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => next(left - 1)));"
            "  next(count);"
            "});"
            "const faults = [];"
            "let bubbles = 0;"
            "const check = () => {"
            "  const view = workspace.getBoundingClientRect();"
            "  const left = view.left + workspace.clientLeft;"
            "  const right = left + workspace.clientWidth;"
            "  const at = `at scrollTop ${Math.round(workspace.scrollTop)}`;"
            "  if (workspace.scrollWidth > workspace.clientWidth || workspace.scrollLeft !== 0) {"
            "    faults.push(`${at}: the workspace is ${workspace.scrollWidth} wide in a view of `"
            "      + `${workspace.clientWidth}, scrolled ${workspace.scrollLeft} sideways`);"
            "  }"
            "  for (const entry of document.querySelectorAll('.vorn-messages > .vorn-message--user')) {"
            "    const reach = entry.getBoundingClientRect();"
            "    if (reach.bottom <= view.top || reach.top >= view.bottom) continue;"
            "    const bubble = entry.querySelector('.vorn-message__content > p');"
            "    const box = bubble.getBoundingClientRect();"
            "    bubbles += 1;"
            "    if (box.left < left - 0.5 || box.right > right + 0.5) {"
            "      faults.push(`${at}: \"${bubble.textContent.slice(0, 12)}\" lies at x `"
            "        + `${Math.round(box.left)}-${Math.round(box.right)} in a view of `"
            "        + `${Math.round(left)}-${Math.round(right)}`);"
            "    }"
            "  }"
            "};"
            "const step = workspace.clientHeight / 2;"
            "const end = () => workspace.scrollHeight - workspace.clientHeight;"
            "const top = from === null ? (down ? 0 : end()) : from + (down ? step : -step);"
            "workspace.scrollTop = top;"
            "frames(3).then(() => {"
            "  check();"
            "  done({top, faults, bubbles, last: down ? top >= end() : top <= 0});"
            "});",
            Json::array({down, top}));
    }

    const tavra::app::WindowDefinition main_definition_ = tavra::app::main_window_definition();
    const int default_width_ = static_cast<int>(main_definition_.inner_size.width);
    const int smallest_width_ = static_cast<int>(main_definition_.min_inner_size->width);
};

// An entry skipped out of view lays out at the size it last had, a wider window's once the window
// has been narrowed: the conversation keeps to the view all the same, at every width.
TEST_F(Layout, TheUsersBubblesStayInTheViewAsTheWindowNarrowsAfterAWiderReading) {
    ASSERT_NO_FATAL_FAILURE(start_with_long_conversation());
    ASSERT_NO_FATAL_FAILURE(size_main_window(kWiderWidth, kWiderWidth));
    EXPECT_EQ(faults_scrolling_through(true), std::vector<std::string>{}) << "at " << kWiderWidth << " px";
    static_cast<void>(
        session_->execute("const workspace = document.querySelector('.vorn-workspace');"
                          "workspace.scrollTop = (workspace.scrollHeight - workspace.clientHeight) / 2;"));
    screenshot("01-read-through-wider.png");

    // Narrowed with the view amid the conversation, then read upwards from its end and down again.
    ASSERT_NO_FATAL_FAILURE(size_main_window(default_width_, default_width_));
    screenshot("02-narrowed-to-the-default.png");
    EXPECT_EQ(faults_scrolling_through(false), std::vector<std::string>{}) << "at " << default_width_ << " px";
    EXPECT_EQ(faults_scrolling_through(true), std::vector<std::string>{}) << "at " << default_width_ << " px";

    // Asked for less than the window allows, it takes its smallest width.
    ASSERT_NO_FATAL_FAILURE(size_main_window(smallest_width_ / 2, smallest_width_));
    screenshot("03-narrowed-to-the-smallest.png");
    EXPECT_EQ(faults_scrolling_through(false), std::vector<std::string>{}) << "at " << smallest_width_ << " px";
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The pointer on the scrollbar's outermost pixel drags the thumb; the pointer on the window's
// outermost pixel resizes the window.
TEST_F(Layout, TheScrollbarsRightmostPixelScrollsAndTheRightEdgeStillResizes) {
    ASSERT_NO_FATAL_FAILURE(start_with_long_conversation());
    for (const int width : {smallest_width_, default_width_, kWiderWidth}) {
        SCOPED_TRACE(std::to_string(width) + " px wide");
        const XWindow window = size_main_window(width, width);
        // At the conversation's end the thumb lies at the foot of its track, some way above the
        // workspace's lower edge.
        const Json thumb = session_->execute_async(
            "const done = arguments[arguments.length - 1];"
            "const workspace = document.querySelector('.vorn-workspace');"
            "workspace.scrollTop = workspace.scrollHeight;"
            "requestAnimationFrame(() => requestAnimationFrame(() => {"
            "  workspace.scrollTop = workspace.scrollHeight;"
            "  const box = workspace.getBoundingClientRect();"
            "  done([Math.round(box.right) - 1, Math.round(box.bottom) - 20, workspace.scrollTop]);"
            "}));");
        const int at_end = thumb[2].get<int>();
        const auto scroll_top = [&] {
            return session_->execute("return document.querySelector('.vorn-workspace').scrollTop;").get<double>();
        };
        display_.drag(
            window.x + thumb[0].get<int>(), window.y + thumb[1].get<int>(), 0, -4,
            [&] { return scroll_top() < at_end; }, [&] { return scroll_top() < at_end - 150; });
        EXPECT_LT(scroll_top(), at_end - 150) << "a drag of the thumb at x " << thumb[0] << " did not scroll";
        EXPECT_EQ(display_.program_windows().at("main").width, width) << "the drag on the scrollbar resized the window";
        screenshot("thumb-dragged-at-" + std::to_string(width) + ".png");

        XWindow resized;
        const auto taken = [&] {
            resized = display_.program_windows().at("main");
            return resized.width != width;
        };
        const auto far_enough = [&] {
            resized = display_.program_windows().at("main");
            return resized.width >= width + 40;
        };
        display_.drag(window.x + window.width - 1, window.y + window.height / 2, 4, 0, taken, far_enough);
        EXPECT_TRUE(far_enough()) << "the right edge's drag left the window " << resized.width << " wide";
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The engine skips an entry out of view whole and tells everything inside it out of view, however
// near: a character just above the view still counts as in view, so that it moves as it scrolls in.
TEST_F(Layout, ACharacterJustAboveTheViewCountsAsInViewAndOneFarAboveDoesNot) {
    // No notice comes to take the view back to the conversation's end, once it has gone there.
    simulator_.clear_notices();
    ASSERT_NO_FATAL_FAILURE(start_with_long_conversation());
    ASSERT_TRUE(page_eventually([&] {
        return session_->execute(
                   "const workspace = document.querySelector('.vorn-workspace');"
                   "return workspace.scrollTop + workspace.clientHeight >= workspace.scrollHeight - 1;") == true;
    }));
    // Puts the middle character `gap` px above the workspace's top edge and names it and one more
    // than 400 px above; tells whether there was such a one.
    const auto place = [&](int gap) {
        return session_->execute(
                   "const gap = arguments[0];"
                   "const workspace = document.querySelector('.vorn-workspace');"
                   "const characters = [...document.querySelectorAll('.vorn-messages .vorn-avatar')];"
                   "characters.forEach((character) => character.removeAttribute('data-test-place'));"
                   "const middle = characters[Math.floor(characters.length / 2)];"
                   "const view = workspace.getBoundingClientRect();"
                   "workspace.scrollTop += middle.getBoundingClientRect().bottom - view.top + gap;"
                   "middle.setAttribute('data-test-place', 'near');"
                   "const past = (character) => view.top - character.getBoundingClientRect().bottom;"
                   "const far = characters.find((character) => past(character) > 400);"
                   "far?.setAttribute('data-test-place', 'far');"
                   "return far !== undefined;",
                   Json::array({gap})) == true;
    };
    const auto marked = [&](const std::string& name) {
        return session_->execute(
                   "return document.querySelector(`[data-test-place=\"${arguments[0]}\"]`)"
                   "  .hasAttribute('data-vorn-out-of-view');",
                   Json::array({name})) == true;
    };

    // First well out of reach, so that the mark has been set and has to be taken off again.
    ASSERT_TRUE(place(300)) << "no character lies far above the view";
    ASSERT_TRUE(page_eventually([&] { return marked("near"); }));
    ASSERT_TRUE(place(40)) << "no character lies far above the view";
    EXPECT_TRUE(page_eventually([&] { return !marked("near") && marked("far"); }))
        << "the character 40 px above the view is " << (marked("near") ? "" : "not ") << "marked out of view, the one "
        << "far above is " << (marked("far") ? "" : "not ") << "marked";
    screenshot("character-just-above-the-view.png");
    ASSERT_NO_FATAL_FAILURE(quit());
}

}  // namespace
