// The tray service in this process on a private session bus (dbus-run-session), reached as a tray
// host reaches it: through a watcher of the test's own and a connection of the host's own.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "secure_vault/glib_handle.hpp"
#include "shell/tray.hpp"
#include "support/session/status_notifier_watcher.hpp"

namespace tavra::shell {
namespace {

using desktop_session::RegisteredItem;
using desktop_session::StatusNotifierWatcher;
using desktop_session::WatcherExport;
using namespace std::chrono_literals;

using Variant = vault::GVariantHandle;

// Runs this thread's event loop, where the tray answers, until `condition` holds.
bool spin_until(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        // The watcher's thread changes what `condition` reads without waking this loop.
        const vault::GSourceHandle tick(g_timeout_source_new(10));
        g_source_set_callback(
            tick.get(), [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick.get(), nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(tick.get());
    }
    return true;
}

// A tray host's connection of its own. Calls go out asynchronously: the tray answers on this
// thread's event loop, which runs while the call waits.
class Host {
public:
    Host() : bus_(desktop_session::new_session_connection()) {}

    [[nodiscard]] bool connected() const { return bus_ != nullptr; }

    Variant call(const RegisteredItem& at, const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
        struct Pending {
            bool done = false;
            GVariant* reply = nullptr;
        } pending;
        g_dbus_connection_call(
            bus_.get(), at.service.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000,
            nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& waiting = *static_cast<Pending*>(data);
                waiting.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                waiting.done = true;
            },
            &pending);
        if (!spin_until([&] { return pending.done; })) ADD_FAILURE() << "no answer to " << method;
        return Variant(pending.reply);
    }

    Variant property(const RegisteredItem& item, const char* name) {
        const Variant reply = call(item, item.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!reply) return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        return Variant(value);
    }

    bool menu_event(const RegisteredItem& item, std::int32_t id) {
        return call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                    g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0U)) != nullptr;
    }

private:
    vault::GObjectHandle<GDBusConnection> bus_;
};

// The exported menu's entries, each as its (ia{sv}av) layout; nothing when the menu does not answer.
std::optional<std::vector<Variant>> menu_children(Host& host, const RegisteredItem& item) {
    const Variant layout = host.call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                     g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!layout) return std::nullopt;
    const Variant root(g_variant_get_child_value(layout.get(), 1));
    const Variant children(g_variant_get_child_value(root.get(), 2));
    std::vector<Variant> unboxed;
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        const Variant boxed(g_variant_get_child_value(children.get(), i));
        unboxed.emplace_back(g_variant_get_variant(boxed.get()));
    }
    return unboxed;
}

std::string printed(const Variant& value) {
    if (!value) return "(none)";
    const vault::GCharHandle text(g_variant_print(value.get(), TRUE));
    return text.get();
}

std::string own_bus_name() {
    const auto bus = vault::adopt_object(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    return bus ? g_dbus_connection_get_unique_name(bus.get()) : "";
}

struct Heard {
    std::vector<std::string> items;
    std::vector<TrayIconEvent> clicks;
};

const std::vector<TrayMenuEntry> kEntries{
    {"first", "Primeiro_item ç", true, false},
    {"greyed", "Desligado", false, false},
    {"", "", true, true},
};

// Two pixels: opaque-ish red, then half-transparent blue.
const app::RgbaImage kImage{2, 1, {0xff, 0x00, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x80}};

std::unique_ptr<TrayService> built_tray(Heard& heard) {
    auto tray = make_status_notifier_tray_service();
    EXPECT_TRUE(tray->build_menu(kEntries).ok());
    TrayIconSettings settings;
    settings.identifier = "tray-id";
    settings.tooltip = "Dica da bandeja";
    settings.image = kImage;
    settings.menu_on_left_click = false;
    settings.on_menu_item = [&heard](std::string_view identifier) { heard.items.emplace_back(identifier); };
    settings.on_icon_event = [&heard](const TrayIconEvent& event) { heard.clicks.push_back(event); };
    EXPECT_TRUE(tray->build_icon(std::move(settings)).ok());
    return tray;
}

std::optional<RegisteredItem> registered(const StatusNotifierWatcher& watcher) {
    if (!spin_until([&] { return !watcher.items().empty(); })) return std::nullopt;
    return watcher.items().front();
}

class StatusNotifierTray : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "no session bus: run under dbus-run-session";
        ASSERT_TRUE(host_.connected());
    }

    Heard heard_;
    Host host_;
};

TEST_F(StatusNotifierTray, RegistersAnItemThatAHostReadsWithItsMenu) {
    const StatusNotifierWatcher watcher;
    const auto tray = built_tray(heard_);
    const auto item = registered(watcher);
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, (RegisteredItem{own_bus_name(), "/StatusNotifierItem"}));

    const struct {
        const char* property;
        const char* value;
    } properties[] = {
        {"Id", "'tray-id'"},
        {"Category", "'ApplicationStatus'"},
        {"Status", "'Active'"},
        {"ItemIsMenu", "false"},
        {"Menu", "objectpath '/MenuBar'"},
        {"ToolTip", "('', @a(iiay) [], 'Dica da bandeja', '')"},
        // ARGB in network byte order: alpha first.
        {"IconPixmap", "[(2, 1, [byte 0xf0, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0xff])]"},
    };
    for (const auto& expected : properties) {
        EXPECT_EQ(printed(host_.property(*item, expected.property)), expected.value) << expected.property;
    }

    const auto children = menu_children(host_, *item);
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 3U);
    const char* expected_children[] = {
        // A doubled underscore shows as one, not as a mnemonic.
        "{'label': <'Primeiro__item ç'>}",
        "{'enabled': <false>, 'label': <'Desligado'>}",
        "{'type': <'separator'>}",
    };
    for (gsize i = 0; i < 3; ++i) {
        EXPECT_EQ(printed(Variant(g_variant_get_child_value((*children)[i].get(), 1))), expected_children[i]);
    }
}

TEST_F(StatusNotifierTray, ClicksOnTheIconAndChosenItemsReachTheHandlers) {
    const StatusNotifierWatcher watcher;
    const auto tray = built_tray(heard_);
    const auto item = registered(watcher);
    ASSERT_TRUE(item);

    const struct {
        const char* method;
        GVariant* (*arguments)();
        std::optional<TrayIconEvent> heard;
    } clicks[] = {
        {"Activate", [] { return g_variant_new("(ii)", 10, 20); },
         TrayIconEvent{TrayIconEventKind::Click, TrayMouseButton::Left}},
        {"ContextMenu", [] { return g_variant_new("(ii)", 10, 20); },
         TrayIconEvent{TrayIconEventKind::Click, TrayMouseButton::Right}},
        {"SecondaryActivate", [] { return g_variant_new("(ii)", 10, 20); },
         TrayIconEvent{TrayIconEventKind::Click, TrayMouseButton::Middle}},
        {"Scroll", [] { return g_variant_new("(is)", 120, "vertical"); }, std::nullopt},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.method);
        heard_.clicks.clear();
        // The tray hands the click on in the same dispatch that answers the call.
        ASSERT_TRUE(
            host_.call(*item, item->path.c_str(), "org.kde.StatusNotifierItem", click.method, click.arguments()));
        EXPECT_EQ(heard_.clicks, click.heard ? std::vector{*click.heard} : std::vector<TrayIconEvent>{});
    }

    // Item ids as the exported menu numbers them: the root is 0, the entries follow in order.
    const auto children = menu_children(host_, *item);
    ASSERT_TRUE(children);
    std::vector<std::int32_t> ids;
    for (const Variant& child : *children) {
        const Variant id(g_variant_get_child_value(child.get(), 0));
        ids.push_back(g_variant_get_int32(id.get()));
    }
    ASSERT_EQ(ids.size(), 3U);
    // The greyed item and the separator first: a host may send their events all the same.
    ASSERT_TRUE(host_.menu_event(*item, ids[1]));
    ASSERT_TRUE(host_.menu_event(*item, ids[2]));
    ASSERT_TRUE(host_.menu_event(*item, ids[0]));
    ASSERT_TRUE(spin_until([&] { return !heard_.items.empty(); }));
    EXPECT_EQ(heard_.items, std::vector<std::string>{"first"});
}

// Each watcher that appears later takes the item, also one that turns the first registration away
// because it owns its name before it answers at its path; the tray knows whether one holds it.
TEST_F(StatusNotifierTray, RegistersWithEachWatcherThatAppearsLaterUntilItTakesTheItem) {
    const auto tray = built_tray(heard_);
    EXPECT_FALSE(tray->accepted_by_watcher());
    for (const WatcherExport exports : {WatcherExport::WithItsName, WatcherExport::AfterTurningAwayARegistration}) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << "exports " << static_cast<int>(exports) << ", round " << round);
            {
                const StatusNotifierWatcher watcher(exports);
                const auto item = registered(watcher);
                ASSERT_TRUE(item);
                EXPECT_EQ(printed(host_.property(*item, "Id")), "'tray-id'");
                EXPECT_TRUE(spin_until([&] { return tray->accepted_by_watcher(); }));
                EXPECT_EQ(watcher.turned_away(), exports == WatcherExport::WithItsName ? 0 : 1);
            }
            EXPECT_TRUE(spin_until([&] { return !tray->accepted_by_watcher(); })) << "the watcher has gone";
        }
    }
}

// A watcher that lists only what registered since a notification area came says so with its
// announcement of the new host: the item registers again.
TEST_F(StatusNotifierTray, RegistersAgainWhenANotificationAreaRegistersWithTheWatcher) {
    StatusNotifierWatcher watcher;
    const auto tray = built_tray(heard_);
    ASSERT_TRUE(registered(watcher));
    ASSERT_TRUE(spin_until([&] { return tray->accepted_by_watcher(); }));
    const int taken = watcher.registrations();
    watcher.forget_items_and_announce_host();
    EXPECT_TRUE(spin_until([&] { return watcher.registrations() > taken && !watcher.items().empty(); }))
        << "the item did not register again";
}

TrayIconSettings settings_with(const app::RgbaImage& image) {
    TrayIconSettings settings;
    settings.identifier = "tray-id";
    settings.image = image;
    return settings;
}

TEST(StatusNotifierTrayErrors, RefusesAnIconWithoutAMenuOrWithPixelsThatDoNotMatchItsSize) {
    EXPECT_EQ(make_status_notifier_tray_service()->build_icon(settings_with(kImage)).error(), TrayError::NoMenu);
    const app::RgbaImage images[] = {
        {0, 0, {}},
        {2, 1, {1, 2, 3, 4}},
        {1, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0x80000000U, 1, {}},
    };
    for (const app::RgbaImage& image : images) {
        SCOPED_TRACE(testing::Message() << image.width << "x" << image.height << ", " << image.rgba.size() << " bytes");
        auto tray = make_status_notifier_tray_service();
        ASSERT_TRUE(tray->build_menu(kEntries).ok());
        EXPECT_EQ(tray->build_icon(settings_with(image)).error(), TrayError::IconNotBuilt);
    }
}

}  // namespace
}  // namespace tavra::shell
