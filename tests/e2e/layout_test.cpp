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

    // The screen's pixels in a rectangle of the main window's page (page coordinates), row by row,
    // when they are the same two frames apart; nothing while the page is still changing them.
    std::vector<unsigned long> steady_pixels(const XWindow& window, int x, int y, int width, int height) {
        Display* display = display_.get();
        const auto read = [&] {
            std::vector<unsigned long> pixels;
            XImage* image = XGetImage(display, DefaultRootWindow(display), window.x + x, window.y + y,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
            if (!image) return pixels;
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) pixels.push_back(XGetPixel(image, column, row));
            }
            XDestroyImage(image);
            return pixels;
        };
        const auto two_frames = [&] {
            static_cast<void>(
                session_->execute_async("const done = arguments[arguments.length - 1];"
                                        "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"));
        };
        two_frames();
        const std::vector<unsigned long> before = read();
        two_frames();
        std::vector<unsigned long> after = read();
        return before == after ? after : std::vector<unsigned long>{};
    }

    // The real pointer, moved by the X server as a person's hand would.
    void move_pointer_to(int x, int y) {
        XTestFakeMotionEvent(display_.get(), -1, x, y, CurrentTime);
        XSync(display_.get(), False);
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

// The workspace's overlay scrollbar widens under the pointer, over the workspace's content: it
// stays clear of the user's bubbles, the widest ones as wide as a bubble may be.
TEST_F(Layout, TheScrollbarWidenedUnderThePointerKeepsClearOfTheUsersBubbles) {
    // No notice comes to scroll the view while the bar is read.
    simulator_.clear_notices();
    ASSERT_NO_FATAL_FAILURE(start_with_long_conversation());
    for (const int width : {smallest_width_, default_width_, kWiderWidth}) {
        SCOPED_TRACE(std::to_string(width) + " px wide");
        const XWindow window = size_main_window(width, width);
        // At the conversation's end, its last user bubbles, as wide as any, in view, and the thumb
        // at the foot of its track.
        const Json view = session_->execute_async(
            "const done = arguments[arguments.length - 1];"
            "const workspace = document.querySelector('.vorn-workspace');"
            "workspace.scrollTop = workspace.scrollHeight;"
            "requestAnimationFrame(() => requestAnimationFrame(() => {"
            "  const box = workspace.getBoundingClientRect();"
            "  const bubbles = [...document.querySelectorAll("
            "    '.vorn-messages > .vorn-message--user .vorn-message__content > p')]"
            "    .map((bubble) => bubble.getBoundingClientRect())"
            "    .filter((bubble) => bubble.bottom > box.top && bubble.top < box.bottom);"
            "  done({top: Math.ceil(box.top), right: Math.floor(box.right), bottom: Math.floor(box.bottom),"
            "    widest: Math.max(...bubbles.map((bubble) => bubble.width)),"
            "    bubbleRight: Math.max(...bubbles.map((bubble) => bubble.right))});"
            "}));");
        const int right = view["right"].get<int>();
        const int top = view["top"].get<int>();
        const int bottom = view["bottom"].get<int>();
        const double bubble_right = view["bubbleRight"].get<double>();
        ASSERT_GT(view["widest"].get<double>(), width / 2) << "no wide user bubble in view";

        // The workspace's right strip with the pointer away from the bar, on the composer's hint,
        // then on the bar. The engine takes the scrollbar's hover from the pointer events that
        // give the page its own, so the bar is drawn as the page's hover says once the next frames
        // are.
        constexpr int kStrip = 48;
        const auto hovered_element = [&](const std::string& css) {
            return session_->execute("return document.querySelector(arguments[0]).matches(':hover');",
                                     Json::array({css})) == true;
        };
        const Json hint = session_->execute(
            "const box = document.querySelector('.vorn-composer__hint').getBoundingClientRect();"
            "return [Math.round(box.left + 20), Math.round(box.top + box.height / 2)];");
        move_pointer_to(window.x + hint[0].get<int>(), window.y + hint[1].get<int>());
        ASSERT_TRUE(page_eventually([&] { return hovered_element(".vorn-composer__hint"); }))
            << "the page did not see the pointer on the composer's hint";
        const auto strip = [&] { return steady_pixels(window, right - kStrip, top, kStrip, bottom - top); };
        std::vector<unsigned long> away;
        ASSERT_TRUE(page_eventually([&] { return !(away = strip()).empty(); })) << "the workspace kept changing";
        move_pointer_to(window.x + right - 2, window.y + bottom - 20);
        ASSERT_TRUE(page_eventually([&] { return hovered_element(".vorn-workspace"); }))
            << "the page did not see the pointer on the scrollbar";
        // The widened bar runs the track's length: its left edge is the first column where most
        // of the strip's pixels changed. A few pixels the engine draws anew elsewhere (a bubble's
        // rounded corner) are no part of it.
        const auto bar_left_of = [&](const std::vector<unsigned long>& hovered) {
            std::vector<int> changed(kStrip, 0);
            for (std::size_t i = 0; i < hovered.size(); ++i) {
                if (hovered[i] != away[i]) ++changed[i % kStrip];
            }
            const auto column =
                std::find_if(changed.begin(), changed.end(), [&](int count) { return count >= (bottom - top) / 2; });
            return right - kStrip + static_cast<int>(column - changed.begin());
        };
        int bar_left = right;
        ASSERT_TRUE(page_eventually([&] {
            const std::vector<unsigned long> hovered = strip();
            return !hovered.empty() && (bar_left = bar_left_of(hovered)) < right;
        })) << "no bar the length of the track under the pointer";
        desktop_screenshot("scrollbar-hovered-at-" + std::to_string(width) + ".png");
        EXPECT_GT(bar_left, bubble_right) << "the hovered scrollbar begins at x " << bar_left
                                          << ", over the user's bubbles ending at x " << bubble_right;
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}

// The overflow menu hangs from its toggle, some way from the window's right edge: it opens whole in
// the window, at the smallest width too.
TEST_F(Layout, TheOverflowMenuOpensWhollyInsideTheWindow) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const int width : {smallest_width_, default_width_, kWiderWidth}) {
        SCOPED_TRACE(std::to_string(width) + " px wide");
        const XWindow window = size_main_window(width, width);
        const Json at = session_->execute(
            "const box = document.querySelector('[aria-label=\"Abrir mais opções\"]').getBoundingClientRect();"
            "return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];");
        display_.click(window.x + at[0].get<int>(), window.y + at[1].get<int>());
        Json panel;
        ASSERT_TRUE(page_eventually([&] {
            panel = session_->execute(
                "const panel = document.querySelector('.vorn-overflow-menu__panel');"
                "if (!panel) return null;"
                "const box = panel.getBoundingClientRect();"
                "return [box.left, box.top, box.right, box.bottom, innerWidth, innerHeight];");
            return panel.is_array();
        })) << "a click on the toggle opened no menu";
        screenshot("menu-open-at-" + std::to_string(width) + ".png");
        EXPECT_TRUE(panel[0] >= 0 && panel[1] >= 0 && panel[2] <= panel[4] && panel[3] <= panel[5])
            << "the menu lies at x " << panel[0] << "-" << panel[2] << ", y " << panel[1] << "-" << panel[3] << " in a "
            << panel[4] << "x" << panel[5] << " window";

        display_.click(window.x + at[0].get<int>(), window.y + at[1].get<int>());
        ASSERT_TRUE(page_eventually([&] {
            return session_->execute("return document.querySelector('.vorn-overflow-menu__panel') === null;") == true;
        })) << "a second click on the toggle left the menu open";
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
