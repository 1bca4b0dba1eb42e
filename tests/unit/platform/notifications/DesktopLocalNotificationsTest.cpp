/*
 * Checks reminders from scheduling to showing, opening and cancelling, with no real notification
 * service. The library owns a RecordingNotifier, but the test shares that notifier's Record: it
 * reads the shown notices from it and uses it to play clicks, refusals and a missing service. Time
 * moves only when a test runs the World, so a reminder falls due, or a click is noticed, during
 * RunFor or RunFrames and not before.
 */
#include <gtest/gtest.h>

#include "engine/World.h"
#include "json/Log.h"
#include "platform/notifications/DesktopLocalNotifications.h"
#include "platform/notifications/NotificationDoubles.h"

namespace Orvanta::Platform {
namespace {

using Engine::World;

class DesktopLocalNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override { World::Reset(); }
    // The library goes first, so it is destroyed while the World that drives its reminders has not
    // yet been reset.
    void TearDown() override {
        library.reset();
        World::Reset();
    }

    // Replaces any earlier library, so a reference from a previous call is dead afterwards. The
    // notifier gets the record that service points to at this moment; a test that wants another
    // record must set it first.
    DesktopLocalNotifications& Make() {
        library = std::make_unique<DesktopLocalNotifications>(
            std::make_unique<RecordingNotifier>(service),
            DesktopLocalNotificationsOptions{
                .raiseWindow = [this] { ++raised; },
                .iconFor = [](std::string_view large,
                              std::string_view) { return "/icons/" + std::string(large); }});
        return *library;
    }
    // The title is copied because the message is built from it as well: "A" gives the body "A
    // text". customData is used once and can be moved.
    static LocalNotification Reminder(std::string title, double delay, std::string customData) {
        return {.title = title,
                .message = title + " text",
                .delaySeconds = delay,
                .smallIcon = "icon_small",
                .largeIcon = "icon_large",
                .customData = std::move(customData)};
    }

    std::shared_ptr<RecordingNotifier::Record> service = std::make_shared<RecordingNotifier::Record>();
    std::unique_ptr<DesktopLocalNotifications> library;
    int raised = 0;
};

TEST_F(DesktopLocalNotificationsTest, EachReminderShowsWhenItsDelayHasPassedOnTheUnscaledClock) {
    DesktopLocalNotifications& lib = Make();
    // Game time frozen (a pause screen): reminders still fall due.
    World::GetClock().SetTimeScale(0);
    ASSERT_TRUE(lib.Schedule(Reminder("A", 2, "1")));
    ASSERT_TRUE(lib.Schedule(Reminder("B", 5, "2")));
    // Delays count from the call to Schedule. At 1.9 seconds A (2) still waits, at 2.1 it has been
    // shown, and at 5.1 B (5) has followed.
    World::RunFor(1.9);
    EXPECT_TRUE(service->notices.empty());
    EXPECT_EQ(lib.WaitingCount(), 2U);
    World::RunFor(0.2);
    ASSERT_EQ(service->notices.size(), 1U);
    // This refers into the list of notices, so it is read only before the next run adds another
    // one.
    const DesktopNotice& shown = service->notices[0].notice;
    EXPECT_EQ(shown.title, "A");
    EXPECT_EQ(shown.body, "A text");
    EXPECT_EQ(shown.icon, "/icons/icon_large");
    EXPECT_EQ(shown.actionLabel, "Open");
    World::RunFor(3.0);
    ASSERT_EQ(service->notices.size(), 2U);
    EXPECT_EQ(service->notices[1].notice.title, "B");
    // Showing a reminder moves it from the waiting count to the shown count; it is not forgotten,
    // since it can still be opened or taken back.
    EXPECT_EQ(lib.ShownCount(), 2U);
    EXPECT_EQ(lib.WaitingCount(), 0U);
}

TEST_F(DesktopLocalNotificationsTest, OpeningAReminderRemembersItOnceAndRaisesTheWindow) {
    DesktopLocalNotifications& lib = Make();
    lib.Schedule(Reminder("A", 1, "17"));
    lib.Schedule(Reminder("B", 1, "18"));
    World::RunFor(1.1);
    ASSERT_EQ(service->notices.size(), 2U);
    EXPECT_EQ(lib.TakeOpenedNotification(), std::nullopt);

    // The number is an index into notices, so 0 is A, the first one scheduled. The click is
    // noticed in the next frame.
    service->toOpen = {0};
    World::RunFrames(1);
    EXPECT_EQ(raised, 1);
    std::optional<LocalNotification> opened = lib.TakeOpenedNotification();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->customData, "17");
    // Taking the opened reminder also clears it, so one click is not handled twice.
    EXPECT_EQ(lib.TakeOpenedNotification(), std::nullopt);
    EXPECT_TRUE(service->notices[0].closed);
    EXPECT_FALSE(service->notices[1].closed);
}

TEST_F(DesktopLocalNotificationsTest, CancelAllTakesBackShownRemindersAndDropsWaitingOnes) {
    DesktopLocalNotifications& lib = Make();
    lib.Schedule(Reminder("shown", 1, "1"));
    lib.Schedule(Reminder("waiting", 60, "2"));
    World::RunFor(1.1);
    ASSERT_EQ(service->notices.size(), 1U);

    lib.CancelAll();
    EXPECT_TRUE(service->notices[0].closed);
    EXPECT_EQ(lib.WaitingCount() + lib.ShownCount(), 0U);
    // Passes the 60 seconds of the waiting reminder, which shows that it was dropped and not
    // merely hidden from the count.
    World::RunFor(61);
    EXPECT_EQ(service->notices.size(), 1U);
    // The player clicks the old notice after all: nothing is remembered.
    service->notices[0].closed = false;
    // The click names a notice that the library gave up in CancelAll, so there is no reminder to
    // remember and no reason to raise the window.
    service->toOpen = {0};
    World::RunFrames(1);
    EXPECT_EQ(lib.TakeOpenedNotification(), std::nullopt);
    EXPECT_EQ(raised, 0);
}

TEST_F(DesktopLocalNotificationsTest, WithoutANotificationServiceRemindersAreKeptAndLogged) {
    struct Case {
        const char* name;
        bool available;
        bool failShows;
    } cases[] = {{"no service", false, false}, {"the service refuses", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World::Reset();
        // The new record must be in place and set up before Make, which passes it on to the
        // notifier.
        service = std::make_shared<RecordingNotifier::Record>();
        service->available = c.available;
        service->failShows = c.failShows;
        DesktopLocalNotifications& lib = Make();
        Log::Capture capture;
        ASSERT_TRUE(lib.Schedule(Reminder("Come back", 3, "5")));
        // Ten seconds is well past the delay of 3. The reminder must still count as waiting
        // afterwards, so a failed show does not lose it.
        World::RunFor(10);
        EXPECT_TRUE(service->notices.empty());
        EXPECT_EQ(lib.WaitingCount(), 1U);
        EXPECT_TRUE(capture.Contains(Log::Level::Info, "Come back"));
        EXPECT_EQ(capture.Count(Log::Level::Error), 0U);
        EXPECT_EQ(capture.Count(Log::Level::Warning), 0U);
        lib.CancelAll();
        EXPECT_EQ(lib.WaitingCount(), 0U);
    }
}

}  // namespace
}  // namespace Orvanta::Platform
