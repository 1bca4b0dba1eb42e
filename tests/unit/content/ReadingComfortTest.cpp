/*
 * Checks the reading preferences for text size, instant text and reduced motion. ReadingComfort is
 * used through static functions that store values in the host's settings and tell listeners about
 * changes. The fixture counts those announcements, and the tests compare the count with the stored
 * and returned values.
 */
#include <gtest/gtest.h>

#include "ContentHostFixture.h"
#include "content/ReadingComfort.h"

namespace Orvanta::Helpers {
namespace {

using Testing::ContentHostFixture;

// The state of ReadingComfort outlives a test, so it is reset on both sides. The reset in TearDown
// also matters because the listener captures this fixture, which is about to be destroyed.
class ReadingComfortTest : public ContentHostFixture {
protected:
    void SetUp() override {
        ContentHostFixture::SetUp();
        ReadingComfort::ResetForTests();
        ReadingComfort::AddListener([this] { ++announced; });
    }
    void TearDown() override {
        ReadingComfort::ResetForTests();
        ContentHostFixture::TearDown();
    }

    int announced = 0;
};

TEST_F(ReadingComfortTest, DefaultsKeepTheUsualLook) {
    EXPECT_EQ(ReadingComfort::GetTextSize(), TextSize::Standard);
    EXPECT_FLOAT_EQ(ReadingComfort::TextScale(), 1.0f);
    EXPECT_FALSE(ReadingComfort::InstantText());
    EXPECT_FALSE(ReadingComfort::ReducedMotion());
    EXPECT_DOUBLE_EQ(ReadingComfort::MotionSeconds(0.4), 0.4);
}

// Each change is stored at once, survives a restart (a new settings object on the same folder) and is
// announced once; setting a value it already has announces nothing.
TEST_F(ReadingComfortTest, ChangesAreStoredAtOnceAndAnnouncedOnce) {
    ReadingComfort::SetTextSize(TextSize::Larger);
    ReadingComfort::SetInstantText(true);
    ReadingComfort::SetReducedMotion(true);
    EXPECT_EQ(announced, 3);
    ReadingComfort::SetTextSize(TextSize::Larger);
    ReadingComfort::SetInstantText(true);
    ReadingComfort::SetReducedMotion(true);
    EXPECT_EQ(announced, 3);

    // Reads the values back through a new object, so they cannot come from the old one's memory.
    settings = std::make_unique<Platform::Settings>(root / "settings");
    // The host holds a plain pointer to the settings object, which was just replaced, so it has to
    // be set again before the next read.
    Host().settings = settings.get();
    EXPECT_EQ(ReadingComfort::GetTextSize(), TextSize::Larger);
    EXPECT_FLOAT_EQ(ReadingComfort::TextScale(), 1.4f);
    EXPECT_TRUE(ReadingComfort::InstantText());
    EXPECT_TRUE(ReadingComfort::ReducedMotion());
    // Reduced motion turns a duration into 0, where the default returns it unchanged.
    EXPECT_DOUBLE_EQ(ReadingComfort::MotionSeconds(0.4), 0.0);

    ReadingComfort::SetTextSize(TextSize::Standard);
    EXPECT_EQ(announced, 4);
    // The fallback 9 is no size, so reading 0 proves that Standard was written and not merely that
    // the key is absent.
    EXPECT_EQ(settings->GetInt(ReadingComfort::TEXT_SIZE_KEY, 9), 0);
}

TEST_F(ReadingComfortTest, AStoredSizeOutOfRangeReadsAsStandard) {
    // Written directly to the settings, past the setter. Sizes run from 0 to 2, so -1 and 3 are
    // the nearest values outside.
    for (int stored : {-1, 3, 1000}) {
        settings->SetInt(ReadingComfort::TEXT_SIZE_KEY, stored);
        EXPECT_EQ(ReadingComfort::GetTextSize(), TextSize::Standard) << stored;
    }
    settings->SetInt(ReadingComfort::TEXT_SIZE_KEY, 1);
    EXPECT_FLOAT_EQ(ReadingComfort::TextScale(), 1.2f);
}

// Without stored settings a change lasts for the run; a listener that removes itself is not called again.
TEST_F(ReadingComfortTest, WithoutStoredSettingsAChangeLastsForTheRun) {
    Host().settings = nullptr;
    // Declared before the lambda, which needs the id that AddListener returns only afterwards.
    ReadingComfort::ListenerId once = 0;
    int onceCalls = 0;
    once = ReadingComfort::AddListener([&] {
        ++onceCalls;
        ReadingComfort::RemoveListener(once);
    });
    ReadingComfort::SetInstantText(true);
    EXPECT_TRUE(ReadingComfort::InstantText());
    ReadingComfort::SetTextSize(TextSize::Large);
    EXPECT_EQ(ReadingComfort::GetTextSize(), TextSize::Large);
    // The fixture's listener still hears both changes although another one removed itself during
    // the first announcement.
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(onceCalls, 1);
}

}  // namespace
}  // namespace Orvanta::Helpers
