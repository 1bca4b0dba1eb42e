/*
 * Shows notices through libnotify and carries the player's choice back to the caller. Show hands
 * GLib a pointer to a heap-allocated Shown entry, and the GLib callbacks do no more than set flags
 * on it. Poll runs the main context, turns opened flags into handler calls and then releases the
 * closed entries. Close asks the service and marks the entry, whose memory stays until a later
 * step of Poll or the destructor. The constructor decides once whether there is a service; without
 * one, Show returns nothing and the map stays empty.
 */
#include "platform/notifications/LibnotifyNotifier.h"

#include <libnotify/notify.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "json/Log.h"

namespace Orvanta::Platform {

// GLib holds this entry's address as callback data, so it must not move while shown; the map
// therefore stores it through a unique_ptr.
struct LibnotifyNotifier::Shown {
    NotifyNotification* notification = nullptr;  // one reference, dropped when the entry goes
    std::function<void()> onOpen;
    bool opened = false;  // the player chose it; the handler runs from Poll
    bool closed = false;  // the service closed it, or Close asked to
};

namespace {

// Drops the entry's hold on its notification; its callbacks can no longer reach the entry.
void Release(LibnotifyNotifier::Shown& shown) {
    // Actions and the signal are detached before the reference is dropped, because the
    // notification can outlive our reference if something else holds one.
    notify_notification_clear_actions(shown.notification);
    g_signal_handlers_disconnect_by_data(shown.notification, &shown);
    g_object_unref(shown.notification);
    shown.notification = nullptr;
}

void OnAction(NotifyNotification* notification, char* action, gpointer data) {
    (void)notification;
    (void)action;
    static_cast<LibnotifyNotifier::Shown*>(data)->opened = true;
}

void OnClosed(NotifyNotification* notification, gpointer data) {
    (void)notification;
    static_cast<LibnotifyNotifier::Shown*>(data)->closed = true;
}

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(LibnotifyOptions options) : options_(std::move(options)) {
    std::optional<std::string> bus;
    // A supplied look-up replaces getenv completely: when it returns nullopt, the real environment
    // is not consulted.
    if (options_.getEnvironment) {
        bus = options_.getEnvironment("DBUS_SESSION_BUS_ADDRESS");
    } else if (const char* value =
                   std::getenv("DBUS_SESSION_BUS_ADDRESS")) {  // NOLINT(concurrency-mt-unsafe)
        bus = value;
    }
    if (!bus || bus->empty()) {
        Log::Info("Desktop notifications: no D-Bus session; reminders are kept and logged, not shown");
        return;
    }
    // libnotify's state is process-wide, so it is started only if nobody has done so, and
    // initialisedHere_ lets the destructor stop only what this instance started.
    if (notify_is_initted() == FALSE) {
        if (notify_init(options_.appName.c_str()) == FALSE) {
            Log::Info(
                "Desktop notifications: libnotify did not start; reminders are kept and logged, not shown");
            return;
        }
        initialisedHere_ = true;
    }
    available_ = true;
}

LibnotifyNotifier::~LibnotifyNotifier() {
    // Each notice is closed while its reference is still held, and all are released before
    // libnotify is shut down.
    for (auto& [id, shown] : shown_) {
        if (!shown->closed) {
            notify_notification_close(shown->notification, nullptr);
        }
        Release(*shown);
    }
    shown_.clear();
    if (initialisedHere_) {
        notify_uninit();
    }
}

std::optional<DesktopNotifier::NoticeId> LibnotifyNotifier::Show(const DesktopNotice& notice,
                                                                 std::function<void()> onOpen) {
    if (!available_) {
        return std::nullopt;
    }
    auto shown = std::make_unique<Shown>();
    shown->onOpen = std::move(onOpen);
    shown->notification = notify_notification_new(notice.title.c_str(), notice.body.c_str(),
                                                  notice.icon.empty() ? nullptr : notice.icon.c_str());
    NotifyNotification* n = shown->notification;
    notify_notification_set_hint(n, "desktop-entry", g_variant_new_string(options_.desktopEntry.c_str()));
    notify_notification_set_timeout(n, NOTIFY_EXPIRES_DEFAULT);
    // "default" is what the service sends for a click on the notice itself.
    notify_notification_add_action(n, "default", notice.actionLabel.c_str(), OnAction, shown.get(), nullptr);
    // Both actions share one callback and one entry. The null last argument means GLib frees
    // nothing, as the entry belongs to this class.
    notify_notification_add_action(n, "open", notice.actionLabel.c_str(), OnAction, shown.get(), nullptr);
    g_signal_connect(n, "closed", G_CALLBACK(OnClosed), shown.get());

    GError* error = nullptr;
    if (notify_notification_show(n, &error) == FALSE) {
        Log::Info("Desktop notifications: \"{}\" not shown: {}", notice.title,
                  error != nullptr ? error->message : "unknown error");
        if (error != nullptr) {
            g_error_free(error);
        }
        // The entry is not in the map yet and dies on return, so its callbacks must be detached
        // here.
        Release(*shown);
        return std::nullopt;
    }
    const NoticeId id = nextId_++;
    shown_.emplace(id, std::move(shown));
    return id;
}

void LibnotifyNotifier::Close(NoticeId id) {
    auto it = shown_.find(id);
    if (it == shown_.end() || it->second->closed) {
        return;
    }
    // Set before asking, so a repeated Close or the destructor does not ask again. The entry is
    // dropped even if the request fails.
    it->second->closed = true;
    GError* error = nullptr;
    if (notify_notification_close(it->second->notification, &error) == FALSE && error != nullptr) {
        Log::Info("Desktop notifications: a notice could not be taken back: {}", error->message);
        g_error_free(error);
    }
}

// With no notices the GLib context is not run at all. Otherwise at most 64 iterations run per
// call, and what remains waits for the next one.
void LibnotifyNotifier::Poll() {
    if (shown_.empty()) {
        return;
    }
    // Bounded, so a busy context cannot hold the frame.
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE) != FALSE; ++i) {
    }
    // Handlers are copied out and run after the walk, since one may call Show, which adds to
    // shown_, or Close.
    std::vector<std::function<void()>> handlers;
    for (auto& [id, shown] : shown_) {
        if (shown->opened) {
            shown->opened = false;
            // Marked closed before its handler runs, so a Close on the same id from within the
            // handler returns early.
            shown->closed = true;
            if (shown->onOpen) {
                handlers.push_back(shown->onOpen);
            }
        }
    }
    for (auto& handler : handlers) {
        handler();
    }
    // Runs after the handlers, so notices they closed are released in this same Poll.
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (it->second->closed) {
            Release(*it->second);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Orvanta::Platform
