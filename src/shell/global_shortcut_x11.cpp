/*
 * Turns an accelerator text into X11 key grabs on the root window and reports the key going down
 * and coming up to a handler. Registration parses the text, maps it to a keycode and modifier
 * mask, grabs that pair once per lock-key mix, and stores a binding only if the server reported no
 * error. A GDK filter on the root window then matches raw key events against the stored bindings.
 * The display and root window are looked up by the first registration whose text parses, and
 * destruction undoes the filter and the grabs.
 */
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <array>
#include <vector>

#include "shell/accelerator.hpp"
#include "shell/callback_guard.hpp"
#include "shell/global_shortcut.hpp"

namespace tavra::shell {
namespace {

// Caps Lock and Num Lock must not stop the combination, so each grab is made under every mix of them.
constexpr std::array<unsigned, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Cleared from an event's state before comparing: Control with Num Lock on arrives as 4 | 16 = 20
// and is matched as 4.
constexpr unsigned kLockMasks = LockMask | Mod2Mask;

unsigned x_modifiers(std::uint8_t modifiers) noexcept {
    unsigned mask = 0;
    if (modifiers & ModifierControl) mask |= ControlMask;
    if (modifiers & ModifierAlt) mask |= Mod1Mask;
    if (modifiers & ModifierShift) mask |= ShiftMask;
    if (modifiers & ModifierSuper) mask |= Mod4Mask;
    return mask;
}

struct Binding {
    KeyCode keycode = 0;
    unsigned modifiers = 0;
    std::function<void(ShortcutState)> handler;
    // True from the reported press to its release, which is how repeated presses are told from the
    // first one.
    bool held = false;
};

class X11GlobalShortcuts final : public GlobalShortcutService {
public:
    X11GlobalShortcuts() = default;
    ~X11GlobalShortcuts() override {
        // Without a root window no registration got as far as a filter or a grab, so nothing needs
        // undoing.
        if (!root_) return;
        gdk_window_remove_filter(root_, &X11GlobalShortcuts::filter, this);
        gdk_x11_display_error_trap_push(display_);
        for (const Binding& binding : bindings_) ungrab(binding.keycode, binding.modifiers);
        gdk_x11_display_error_trap_pop_ignored(display_);
    }

    Result<void, ShortcutError> register_shortcut(std::string_view accelerator,
                                                  std::function<void(ShortcutState)> handler) override {
        const auto parsed = parse_accelerator(accelerator);
        if (!parsed) return ShortcutError::UnreadableAccelerator;
        if (!ensure_display()) return ShortcutError::NoDisplay;
        Display* xdisplay = gdk_x11_display_get_xdisplay(display_);
        const KeySym keysym = XStringToKeysym(parsed->key.c_str());
        // XKeysymToKeycode also gives 0 for a key this keyboard lacks, so 0 covers both an unknown
        // name and a missing key.
        const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, keysym);
        if (keycode == 0) return ShortcutError::UnknownKey;
        const unsigned modifiers = x_modifiers(parsed->modifiers);
        // The server lets one client grab the same combination twice without an error, so a
        // duplicate within this service has to be found here.
        for (const Binding& binding : bindings_) {
            if (binding.keycode == keycode && binding.modifiers == modifiers) return ShortcutError::AlreadyTaken;
        }

        // Another client's grab of the same combination answers BadAccess, which arrives
        // asynchronously: the trap waits for the server's answer.
        gdk_x11_display_error_trap_push(display_);
        for (unsigned locks : kLockVariants) {
            XGrabKey(xdisplay, keycode, modifiers | locks, GDK_WINDOW_XID(root_), False, GrabModeAsync, GrabModeAsync);
        }
        if (gdk_x11_display_error_trap_pop(display_) != 0) {
            gdk_x11_display_error_trap_push(display_);
            // Some of the four grabs may have succeeded before another was refused. All are
            // released, as ungrabbing one that is not held does nothing.
            ungrab(keycode, modifiers);
            gdk_x11_display_error_trap_pop_ignored(display_);
            return ShortcutError::AlreadyTaken;
        }
        bindings_.push_back(Binding{keycode, modifiers, std::move(handler)});
        return {};
    }

private:
    // A set root_ marks the setup as done, so the filter is added once however many shortcuts are
    // registered.
    bool ensure_display() {
        if (root_) return true;
        GdkDisplay* display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
        display_ = display;
        root_ = gdk_get_default_root_window();
        gdk_window_add_filter(root_, &X11GlobalShortcuts::filter, this);
        return true;
    }

    void ungrab(KeyCode keycode, unsigned modifiers) {
        Display* xdisplay = gdk_x11_display_get_xdisplay(display_);
        for (unsigned locks : kLockVariants) XUngrabKey(xdisplay, keycode, modifiers | locks, GDK_WINDOW_XID(root_));
    }

    // With the server's detectable auto-repeat, which GDK turns on, a held key repeats its press
    // without releases in between: only the first press counts.
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) noexcept {
        return run_guarded_or(GDK_FILTER_CONTINUE, [&] {
            const auto* event = static_cast<XEvent*>(native);
            if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
            auto* self = static_cast<X11GlobalShortcuts*>(data);
            for (Binding& binding : self->bindings_) {
                if (event->xkey.keycode != binding.keycode) continue;
                if (event->type == KeyPress && (event->xkey.state & ~kLockMasks) == binding.modifiers) {
                    if (!binding.held) {
                        binding.held = true;
                        // The handler runs while bindings_ is being walked; a registration from
                        // inside it could reallocate the vector under this loop.
                        binding.handler(ShortcutState::Pressed);
                    }
                    return GDK_FILTER_REMOVE;
                }
                // Modifiers are not compared on release: if Control is let go before the key, the
                // key's release no longer carries ControlMask, yet the press must still be ended.
                if (event->type == KeyRelease && binding.held) {
                    binding.held = false;
                    binding.handler(ShortcutState::Released);
                    return GDK_FILTER_REMOVE;
                }
            }
            return GDK_FILTER_CONTINUE;
        });
    }

    GdkDisplay* display_ = nullptr;
    GdkWindow* root_ = nullptr;
    std::vector<Binding> bindings_;
};

}  // namespace

std::unique_ptr<GlobalShortcutService> make_x11_global_shortcut_service() {
    return std::make_unique<X11GlobalShortcuts>();
}

}  // namespace tavra::shell
