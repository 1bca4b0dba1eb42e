#pragma once
// The desktop's notification service (org.freedesktop.Notifications over the D-Bus session bus) through
// libnotify. Each notice carries an "Open" action and the "desktop-entry" hint naming orvanta.desktop, so
// the service shows the game's name and icon.
//
// There is a service only when the session bus is known (DBUS_SESSION_BUS_ADDRESS) and libnotify starts;
// otherwise Available() is false, nothing touches D-Bus, and the absence is logged once. Showing is a short
// call to the service; its answers (an action chosen, a notice closed) are read by Poll, which runs the
// GLib main context's pending work without blocking and then the open handlers, outside GLib's dispatch.
// Notices still shown when the notifier goes are taken back (their action could not reach the game).
//
// One instance per process (libnotify is process-wide). Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/notifications/DesktopLocalNotifications.h"

namespace Orvanta::Platform {

struct LibnotifyOptions {
    std::string appName = "Orvanta";
    std::string desktopEntry = "orvanta";  // orvanta.desktop, without the extension
    // Environment look-up; tests pass their own. Empty: getenv.
    std::function<std::optional<std::string>(const char* name)> getEnvironment;
};

class LibnotifyNotifier final : public DesktopNotifier {
public:
    explicit LibnotifyNotifier(LibnotifyOptions options = {});
    ~LibnotifyNotifier() override;
    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    bool Available() override { return available_; }
    std::optional<NoticeId> Show(const DesktopNotice& notice, std::function<void()> onOpen) override;
    void Close(NoticeId id) override;
    void Poll() override;

    struct Shown;  // one notice being shown (LibnotifyNotifier.cpp)

private:
    LibnotifyOptions options_;
    bool available_ = false;
    bool initialisedHere_ = false;
    NoticeId nextId_ = 1;
    std::map<NoticeId, std::unique_ptr<Shown>> shown_;
};

}  // namespace Orvanta::Platform
