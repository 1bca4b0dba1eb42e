/*
 * Follows local reminders from scheduling to hand-over, cancellation and reporting. While the game
 * is in front, the manager keeps them in a map; losing focus passes them to the notification
 * library, and regaining it cancels them all and reports an opened one to the server.
 * SetApplicationFocus drives these steps, and Settle lets a report finish before the tests look at
 * the sent requests. The last test replaces the library double with the desktop implementation.
 */
#include <gtest/gtest.h>

#include "NotificationsFixture.h"
#include "json/Log.h"
#include "platform/notifications/DesktopLocalNotifications.h"
#include "platform/notifications/NotificationDoubles.h"
#include "services/notifications/LocalNotificationsManager.h"

namespace Orvanta::Services {
namespace {

using Notification = LocalNotificationsManager::Notification;
using Engine::World;
using Testing::NotificationsTest;
namespace Http = Platform::Http;

class LocalNotificationsManagerTest : public NotificationsTest {
protected:
    void SetUp() override {
        // The base must run first: it resets the world, which would discard a manager set up
        // earlier, and connects the request pipeline to the scripted client.
        NotificationsTest::SetUp();
        // Matches every request, so each report gets an answer and Settle can see the pipeline run
        // empty.
        http.Answer([](const Http::Request&) { return true; },
                    {.status = 200, .body = R"({"callbacks":[]})"});
        Manager().Setup({.library = &library});
    }
    static LocalNotificationsManager& Manager() { return LocalNotificationsManager::Instance(); }

    Platform::TestLocalNotifications library;
};

TEST_F(LocalNotificationsManagerTest, ScheduleKeepsTheFirstEntryAndNeverADelayOfZero) {
    EXPECT_EQ(Manager().GetSceneObject().Name(), "_LocalNotificationsManager");
    // The first argument is the map key. The second "a" does not replace the first, so "First" and
    // 60 seconds stay; delays of 0 and -5 leave no entry, and removing an unknown key changes
    // nothing.
    Manager().ScheduleNotification("a", "First", "one", 60, "a");
    Manager().ScheduleNotification("a", "Second", "two", 30, "a");
    Manager().ScheduleNotification("zero", "Zero", "now", 0, "zero");
    Manager().ScheduleNotification("past", "Past", "before", -5, "past");
    Manager().ScheduleNotification("b", "Other", "three", 1, "b");
    Manager().UnscheduleNotification("b");
    Manager().UnscheduleNotification("unknown");
    EXPECT_EQ(Manager().notificationsToSchedule,
              (std::map<std::string, Notification>{{"a", {"First", "one", 60, "a"}}}));
    // Focus was never lost, so nothing may have reached the device yet.
    EXPECT_TRUE(library.scheduled.empty());
}

TEST_F(LocalNotificationsManagerTest, LeavingHandsEveryEntryOverAndReturningCancelsThemAll) {
    Manager().ScheduleNotification("1", "Your story waits", "Chapter 2 is out", 3600, "1");
    Manager().ScheduleNotification("2", "Daily gift", "Come and take it", 86400, "2");

    World::SetApplicationFocus(false);
    ASSERT_EQ(library.scheduled.size(), 2U);
    // Insertion order and the map's key order agree here, so "1" is handed over first.
    EXPECT_EQ(library.scheduled[0], (Platform::LocalNotification{.title = "Your story waits",
                                                                 .message = "Chapter 2 is out",
                                                                 .delaySeconds = 3600,
                                                                 .smallIcon = "icon_small",
                                                                 .largeIcon = "icon_large",
                                                                 .customData = "1"}));
    EXPECT_EQ(library.scheduled[1].customData, "2");
    EXPECT_EQ(library.cancelAllCount, 0);

    // A second focus loss (the window minimised after losing focus) hands nothing over twice; a reminder
    // the server asks for meanwhile goes to the device at once.
    World::SetApplicationFocus(false);
    Manager().ScheduleNotification("3", "Later", "text", 60, "3");
    ASSERT_EQ(library.scheduled.size(), 3U);
    EXPECT_EQ(library.scheduled[2].title, "Later");

    World::SetApplicationFocus(true);
    EXPECT_EQ(library.cancelAllCount, 1);
    EXPECT_TRUE(Manager().notificationsToSchedule.empty());
    // Gives a mistaken report time to go out. Nothing was opened, so regaining focus must send no
    // request.
    World::RunFor(1);
    EXPECT_TRUE(http.Sent().empty());

    // Back in front, nothing goes to the device until the next focus loss.
    Manager().ScheduleNotification("4", "Again", "text", 60, "4");
    EXPECT_EQ(library.scheduled.size(), 3U);
}

TEST_F(LocalNotificationsManagerTest, OpeningFromAReminderReportsItsCustomDataThenCancelsEverything) {
    // The custom data becomes the last part of the report's address. An empty or blank text names
    // no reminder, and "17/../x" would change the path, so none of these may send anything.
    struct Case {
        const char* customData;
        const char* reportedId;  // nullptr: nothing is sent
    } cases[] = {{"17", "17"}, {"", nullptr}, {"  ", nullptr}, {"17/../x", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customData);
        http.ClearSent();
        Manager().ScheduleNotification("17", "Title", "Text", 60, "17");
        World::SetApplicationFocus(false);
        // Must happen while focus is lost, because the manager picks up the opening when focus
        // returns.
        library.OpenFrom(c.customData);
        World::SetApplicationFocus(true);
        // Checked before Settle: the map is emptied on the return itself and does not wait for the
        // report.
        EXPECT_TRUE(Manager().notificationsToSchedule.empty());
        Settle();
        if (c.reportedId == nullptr) {
            EXPECT_TRUE(http.Sent().empty());
            continue;
        }
        ASSERT_EQ(http.Sent().size(), 1U);
        EXPECT_EQ(http.Sent()[0].method, Http::Method::Get);
        EXPECT_EQ(http.Sent()[0].url, OpenUrl(c.reportedId));
        EXPECT_FALSE(HasAuthorization(http.Sent()[0]));
        // The opening is handed out once: the next return reports nothing.
        World::SetApplicationFocus(false);
        World::SetApplicationFocus(true);
        Settle();
        EXPECT_EQ(http.Sent().size(), 1U);
    }
}

TEST_F(LocalNotificationsManagerTest, AReminderOpenedThroughADeepLinkIsReportedTheSameWay) {
    // No focus change is involved; the id passed in directly must lead to the same request.
    Manager().ProcessOpenedNotification("17");
    Settle();
    ASSERT_EQ(http.Sent().size(), 1U);
    EXPECT_EQ(http.Sent()[0].url, OpenUrl("17"));
}

TEST_F(LocalNotificationsManagerTest, ARefusedReminderIsLoggedAndTheOthersStillGo) {
    library.refuse = true;
    Manager().ScheduleNotification("1", "One", "text", 60, "1");
    // Opened after scheduling, so the single warning has to come from the hand-over at focus loss.
    Log::Capture capture;
    World::SetApplicationFocus(false);
    EXPECT_EQ(capture.Count(Log::Level::Warning), 1U);
    World::SetApplicationFocus(true);
    // A refused reminder does not stop the usual cancellation when focus returns.
    EXPECT_EQ(library.cancelAllCount, 1);
}

// The whole way on a desktop: focus lost, the reminder shows after its delay, the player chooses "Open", the
// window comes back to the front and regains focus, the server hears of it and the notices are taken back.
TEST_F(LocalNotificationsManagerTest, OnTheDesktopAChosenReminderBringsTheGameBackAndIsReported) {
    // The notifier itself moves into the desktop object, so this shared record is how the test
    // still sees the notices and chooses one.
    auto service = std::make_shared<Platform::RecordingNotifier::Record>();
    int raised = 0;
    Platform::DesktopLocalNotifications desktop(std::make_unique<Platform::RecordingNotifier>(service),
                                                {.raiseWindow = [&] { ++raised; }});
    Manager().Setup({.library = &desktop});
    Manager().ScheduleNotification("17", "Your story waits", "Chapter 2 is out", 30, "17");
    Manager().ScheduleNotification("18", "Daily gift", "Come and take it", 90, "18");

    World::SetApplicationFocus(false);
    // 29.9 and then 0.2 more seconds step across the 30-second delay, while the 90-second reminder
    // keeps waiting.
    World::RunFor(29.9);
    EXPECT_TRUE(service->notices.empty());
    World::RunFor(0.2);
    ASSERT_EQ(service->notices.size(), 1U);
    EXPECT_EQ(service->notices[0].notice.title, "Your story waits");

    // The number is an index into the notices shown so far. The next frame picks it up and calls
    // raiseWindow.
    service->toOpen = {0};
    World::RunFrames(1);
    EXPECT_EQ(raised, 1);
    // The raiseWindow callback here only counts, so the test has to give the focus back itself.
    World::SetApplicationFocus(true);
    Settle();
    ASSERT_EQ(http.Sent().size(), 1U);
    EXPECT_EQ(http.Sent()[0].url, OpenUrl("17"));
    // Covers both reminders: the opened notice is taken back and the one still waiting for 90
    // seconds is cancelled.
    EXPECT_EQ(desktop.WaitingCount() + desktop.ShownCount(), 0U);
    // Runs well past 90 seconds, when a reminder that had survived would have added a second
    // notice.
    World::RunFor(120);
    EXPECT_EQ(service->notices.size(), 1U);
    World::Reset();  // before `desktop` goes: the manager borrows it
}

}  // namespace
}  // namespace Orvanta::Services
