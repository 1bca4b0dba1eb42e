/*
 * Plays a step's vibration list on the device and then moves the story on without a tap. Show lets
 * only its own bubble type through, starts the pattern, gives the StartEffect hook its turn, waits
 * out the length computed from the same list and calls ProcessTap on the parent view. That wait
 * can outlive the chapter, so the chapter serial is read before it and compared after it.
 */
#include "story_views/effects/EffectBubbleViews.h"

#include "content/ReadingComfort.h"
#include "engine/Tween.h"
#include "engine/scene2d/Scene2D.h"
#include "platform/Haptics.h"
#include "story_views/StoryServices.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/player/StoryPlayer.h"

namespace Orvanta::Story {
namespace {

// Without haptics in the services, one desktop instance, created on first use, is shared, so
// callers need no null check.
Platform::Haptics& DeviceHaptics() {
    if (Platform::Haptics* haptics = Services().haptics) {
        return *haptics;
    }
    static Platform::DesktopHaptics desktop;
    return desktop;
}

}  // namespace

std::vector<int> EffectBubbleView::VibrationPattern(const std::vector<int32_t>& lengths) {
    std::vector<int> pattern;
    pattern.reserve(lengths.size() * 2);
    for (size_t i = 0; i < lengths.size(); ++i) {
        // Lengths {200, 300} give {0, 200, 100, 300}: the first pause is 0 so that the pattern
        // starts at once.
        pattern.push_back(i == 0 ? 0 : VIBRATIONS_DELAY);
        pattern.push_back(lengths[i]);
    }
    return pattern;
}

double EffectBubbleView::EffectLength(const std::vector<int32_t>& lengths) {
    if (lengths.empty()) {
        return 0;
    }
    // The loop adds a delay for every length although the first has none, so the sum starts one
    // delay below zero: {200, 300} gives -100 + 300 + 400 = 600 ms, returned as 1.1 s.
    int64_t milliseconds = -VIBRATIONS_DELAY;
    for (int32_t length : lengths) {
        milliseconds += VIBRATIONS_DELAY + length;
    }
    return static_cast<double>(milliseconds) / 1000.0 + 0.5;
}

void EffectBubbleView::Init() {
    if (Engine::SceneObject* element = bubbleElement.Get()) {
        element->SetActive(false);
    }
}

Engine::Task<void> EffectBubbleView::Show(const StoryViewState& state) {
    if (state.bubbleType != BubbleType()) {
        co_return;
    }
    if (Engine::SceneObject* element = bubbleElement.Get()) {
        element->SetActive(true);
    }
    static const std::vector<int32_t> none;
    const std::vector<int32_t>& lengths = state.vibrations ? *state.vibrations : none;
    const double seconds = EffectLength(lengths);
    const StoryPlayer* player = ParentView() != nullptr ? ParentView()->storyPlayer.Get() : nullptr;
    const uint64_t chapter = player != nullptr ? player->ChapterSerial() : 0;
    if (!lengths.empty()) {
        DeviceHaptics().VibratePattern(VibrationPattern(lengths));
        StartEffect(seconds);
        co_await Engine::Delay(seconds);
    }
    // Asked for again after the wait, since the view may have changed or gone by then.
    AbstractStoryView* view = ParentView();
    if (view == nullptr) {
        co_return;
    }
    // A chapter closed during the effect (or closed and opened again) is not moved on by it.
    if (const StoryPlayer* now = view->storyPlayer.Get();
        now != nullptr && (!now->IsChapterOpen() || now->ChapterSerial() != chapter)) {
        co_return;
    }
    // Goes past the isTapable gate in OnPointerClick, which StartUpdate has closed before any Show
    // runs.
    view->ProcessTap();
}

Engine::Task<void> EffectBubbleView::Hide(const StoryViewState& state) {
    Engine::SceneObject* element = bubbleElement.Get();
    // A next step of the same type keeps the element up.
    if (state.bubbleType != BubbleType() && element != nullptr && element->ActiveSelf()) {
        element->SetActive(false);
    }
    co_return;
}

void ShakeBubbleView::StartEffect(double seconds) {
    // With reduced motion the step still vibrates and lasts as long; only the camera keeps still.
    Engine::Camera2D* camera = Engine::Camera2D::Main();
    if (camera == nullptr || Helpers::ReadingComfort::ReducedMotion()) {
        return;
    }
    // The tween runs on after this call, so both callbacks reach the camera through a handle and
    // tolerate its loss.
    Engine::Handle<Engine::Camera2D> target(camera);
    Engine::Tween::Shake<Engine::Vec2>(
        this, [target] { return target.Get() ? target.Get()->shakeOffset : Engine::Vec2{}; },
        [target](Engine::Vec2 offset) {
            if (Engine::Camera2D* c = target.Get()) {
                c->shakeOffset = offset;
            }
        },
        seconds, SHAKE_STRENGTH, SHAKE_VIBRATO, SHAKE_RANDOMNESS, true);
}

}  // namespace Orvanta::Story
