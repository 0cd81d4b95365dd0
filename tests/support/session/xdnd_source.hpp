#pragma once

// Another program's drag, dropped on a window of the display: the source side of the X drag-and-drop
// protocol (XDND), spoken from this process with a window of its own, offering one text as
// text/uri-list, as a browser's dragged link does. (A plain-text offer as well would be read by
// GTK's target and answered only after its selection time-out.) Include after session_support.hpp.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

namespace tavra::desktop_session {

using namespace std::chrono_literals;

// What the target answered to a drop.
struct DropAnswer {
    bool status = false;     // it answered the pointer's position (XdndStatus)
    bool accepted = false;   // ... and would take the drop there
    bool data_read = false;  // it asked for the dragged data
    bool finished = false;   // it said it was done with the drop (XdndFinished)
};

class XdndSource {
public:
    explicit XdndSource(Display* display) : display_(display) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
    }
    ~XdndSource() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // Drags `uri_list` over `target` (a top-level window that takes part in XDND) to the point
    // (x, y) of the screen and drops it there, whatever the target said of the position: a hostile
    // source drops regardless. Waits for each answer as long as a busy program may take.
    DropAnswer drop(::Window target, int x, int y, std::string_view uri_list, std::chrono::seconds patience) {
        data_ = uri_list;
        DropAnswer answer;
        const Time time = server_time();
        XSetSelectionOwner(display_, atom("XdndSelection"), window_, time);
        send(target, "XdndEnter",
             {static_cast<long>(window_), 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0});
        const auto give_up = std::chrono::steady_clock::now() + patience;
        // The pointer moves on over the window, as a person's drag does, until the target has said
        // what it would do with the drop there.
        for (int step = 0; !answer.status && std::chrono::steady_clock::now() < give_up; ++step) {
            send(target, "XdndPosition",
                 {static_cast<long>(window_), 0, (static_cast<long>(x + step % 2) << 16) | (y & 0xffff),
                  static_cast<long>(time), static_cast<long>(atom("XdndActionCopy"))});
            answer.status = wait_for("XdndStatus", std::min(give_up, std::chrono::steady_clock::now() + 250ms), answer);
        }
        send(target, "XdndDrop", {static_cast<long>(window_), 0, static_cast<long>(time), 0, 0});
        answer.finished = wait_for("XdndFinished", give_up, answer);
        return answer;
    }

private:
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    void send(::Window target, const char* type, std::initializer_list<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display_;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        int i = 0;
        for (long value : data) event.xclient.data.l[i++] = value;
        XSendEvent(display_, target, False, NoEventMask, &event);
        XFlush(display_);
    }

    // A timestamp of the server's clock, as selections need: a property change reports one.
    Time server_time() {
        XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event{};
        XWindowEvent(display_, window_, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // Serves the target's requests for the data until the message `type` comes, or time runs out.
    bool wait_for(const char* type, std::chrono::steady_clock::time_point give_up, DropAnswer& answer) {
        const Atom wanted = atom(type);
        while (std::chrono::steady_clock::now() < give_up) {
            XEvent event{};
            if (XCheckTypedWindowEvent(display_, window_, SelectionRequest, &event)) {
                answer.data_read = answer.data_read || serve(event.xselectionrequest);
                continue;
            }
            if (XCheckTypedWindowEvent(display_, window_, ClientMessage, &event) &&
                event.xclient.message_type == wanted) {
                if (wanted == atom("XdndStatus")) answer.accepted = (event.xclient.data.l[1] & 1) != 0;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Answers one request for the selection; true when it asked for the data itself.
    bool serve(const XSelectionRequestEvent& request) {
        const Atom targets = atom("TARGETS");
        const Atom offered[] = {atom("text/uri-list")};
        Atom property = request.property != 0 ? request.property : request.target;
        bool data = false;
        if (request.target == targets) {
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 1);
        } else if (std::find(std::begin(offered), std::end(offered), request.target) != std::end(offered)) {
            XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data_.data()), static_cast<int>(data_.size()));
            data = true;
        } else {
            property = 0;
        }
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.display = display_;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = property;
        notify.xselection.time = request.time;
        XSendEvent(display_, request.requestor, False, NoEventMask, &notify);
        XFlush(display_);
        return data;
    }

    Display* display_;
    ::Window window_;
    std::string data_;
};

}  // namespace tavra::desktop_session
