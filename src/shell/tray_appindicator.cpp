/*
 * Shows the tray icon through the Ayatana indicator library, with a GTK menu. `build_menu` has to
 * run before `build_icon`, which writes the image to a temporary folder, points the indicator at
 * it and attaches the menu. A chosen item travels from GTK's "activate" signal to `on_activate`,
 * which reads the identifier stored on the item and hands it to the handler kept from the
 * settings.
 */
#include <libayatana-appindicator/app-indicator.h>

#include <glib/gstdio.h>

#include <string>

#include "shell/callback_guard.hpp"
#include "shell/glib_handle.hpp"
#include "shell/rgba_pixbuf.hpp"
#include "shell/tray.hpp"

namespace tavra::shell {
namespace {

constexpr const char* kItemIdentifierKey = "tavra-tray-item";

// The notification area reads icons by name from a folder; the image is written there once.
class IconFolder {
public:
    IconFolder() = default;
    // A copy would have two destructors removing the same folder.
    IconFolder(const IconFolder&) = delete;
    IconFolder& operator=(const IconFolder&) = delete;
    ~IconFolder() {
        // The file goes first, since `g_rmdir` removes only an empty folder. Both paths are empty
        // when no folder was made.
        if (!file_.empty()) g_remove(file_.c_str());
        if (!folder_.empty()) g_rmdir(folder_.c_str());
    }

    // Writes `image` as "<name>.png"; false when it cannot.
    bool write(const app::RgbaImage& image, const std::string& name) {
        GError* raw_error = nullptr;
        const GCharHandle folder(g_dir_make_tmp("tavra-tray-XXXXXX", &raw_error));
        const GErrorHandle folder_error(raw_error);
        if (!folder) return false;
        // Both paths are kept before the image is saved, so the destructor also clears up after a
        // failed save.
        folder_ = folder.get();
        file_ = folder_ + "/" + name + ".png";
        const auto pixbuf = pixbuf_from_rgba(image);
        // GLib wants the error slot null on entry; the handle above already owns whatever the
        // first call left in it.
        raw_error = nullptr;
        const bool saved = pixbuf && gdk_pixbuf_save(pixbuf.get(), file_.c_str(), "png", &raw_error, nullptr);
        const GErrorHandle save_error(raw_error);
        return saved;
    }

    [[nodiscard]] const std::string& folder() const noexcept { return folder_; }

private:
    std::string folder_;
    std::string file_;
};

class AppIndicatorTray final : public TrayService {
public:
    ~AppIndicatorTray() override {
        // The indicator may keep the menu beyond this object: its items must not call back here.
        if (menu_) {
            // The handlers were connected with `this` as their data, which is how they are found
            // again. Separators have none and are passed over without effect.
            gtk_container_foreach(
                GTK_CONTAINER(menu_.get()),
                [](GtkWidget* item, gpointer self) { g_signal_handlers_disconnect_by_data(item, self); }, this);
        }
    }

    Result<void, TrayError> build_menu(const std::vector<TrayMenuEntry>& entries) override {
        GtkWidget* menu = gtk_menu_new();
        if (!menu) return TrayError::MenuNotBuilt;
        // A new GTK widget has a floating reference; sinking it gives the handle a reference of
        // its own to release.
        menu_ = adopt_object(GTK_MENU(g_object_ref_sink(menu)));
        for (const TrayMenuEntry& entry : entries) {
            GtkWidget* item =
                entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
            if (!item) return TrayError::MenuNotBuilt;
            if (!entry.separator) {
                // The item owns this copy and frees it when it goes, so `entries` need not outlive
                // the call.
                g_object_set_data_full(G_OBJECT(item), kItemIdentifierKey, g_strdup(entry.identifier.c_str()), g_free);
                gtk_widget_set_sensitive(item, entry.enabled);
                g_signal_connect(item, "activate", G_CALLBACK(&AppIndicatorTray::on_activate), this);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        // GTK widgets start hidden; without this the items would not appear in the menu.
        gtk_widget_show_all(menu);
        return {};
    }

    Result<void, TrayError> build_icon(TrayIconSettings settings) override {
        if (!menu_) return TrayError::NoMenu;
        if (!icon_folder_.write(settings.image, settings.identifier)) return TrayError::IconNotBuilt;
        // The identifier is passed twice, as the indicator's id and as the icon's name. The name
        // must match the file just written: "tavra" is looked up as "tavra.png" in the folder.
        indicator_ = adopt_object(app_indicator_new_with_path(settings.identifier.c_str(), settings.identifier.c_str(),
                                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                              icon_folder_.folder().c_str()));
        if (!indicator_) return TrayError::IconNotBuilt;
        // The notification area shows the title as the icon's tooltip. A StatusNotifierItem host
        // opens an indicator's menu on every click and reports no clicks to the program, so the
        // icon's mouse handler is never called here.
        app_indicator_set_title(indicator_.get(), settings.tooltip.c_str());
        app_indicator_set_menu(indicator_.get(), menu_.get());
        // An indicator starts out passive, so it is made active last, once its title and menu are
        // in place.
        app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
        // The items were connected in `build_menu`, before this handler was known; until now
        // `on_activate` finds an empty function and does nothing.
        on_menu_item_ = std::move(settings.on_menu_item);
        return {};
    }

private:
    static void on_activate(GtkMenuItem* item, gpointer data) noexcept {
        run_guarded([&] {
            auto* self = static_cast<AppIndicatorTray*>(data);
            const auto* identifier = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdentifierKey));
            // The text belongs to the item, so a handler that keeps the identifier has to copy it.
            if (identifier && self->on_menu_item_) self->on_menu_item_(identifier);
        });
    }

    GObjectHandle<GtkMenu> menu_;
    GObjectHandle<AppIndicator> indicator_;
    // Lives as long as the tray because the notification area reads the image from disk.
    IconFolder icon_folder_;
    std::function<void(std::string_view)> on_menu_item_;
};

}  // namespace

std::unique_ptr<TrayService> make_appindicator_tray_service() { return std::make_unique<AppIndicatorTray>(); }

}  // namespace tavra::shell
