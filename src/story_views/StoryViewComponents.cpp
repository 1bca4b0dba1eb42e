/*
 * Registers the story components under the names that layout files use, and ties each named
 * reference to the member it fills. Every chain starts with Define for one type and adds a Ref for
 * each member a layout may set. The strings are the layouts' side of the contract, so a member can
 * be renamed freely in C++ as long as its string stays.
 */
#include "story_views/StoryViewComponents.h"

#include "engine/layout/ComponentRegistry.h"
#include "story_views/effects/EffectBubbleViews.h"
#include "story_views/effects/TextTypewriterEffect.h"
#include "story_views/example/Example.h"
#include "story_views/framework/StoryScreenViews.h"
#include "story_views/player/StoryPlayer.h"
#include "ui/UiComponents.h"

namespace Orvanta::Story {

using Engine::ComponentRegistry;

namespace {

// Gives both effect bubbles the same two references. T has to inherit from the classes named in
// the member pointers.
template <class T>
void DefineEffectBubble(const char* name) {
    ComponentRegistry::Define<T>(name)
        .Ref("bubbleElement", &EffectBubbleView::bubbleElement)
        .Ref("canvasGroup", &AbstractBubbleView::canvasGroup);
}

}  // namespace

void RegisterStoryViewComponents() {
    // The story layouts use the UI toolkit's widgets too (texts that follow the reading settings).
    UI::RegisterUiComponents();
    ComponentRegistry::Define<StoryPlayer>("StoryPlayer")
        .Ref("canvasGroup", &StoryPlayer::canvasGroup)
        .Ref("animatingTransform", &StoryPlayer::animatingTransform)
        .Ref("blackTransition", &StoryPlayer::blackTransition)
        .Ref("tapToContinue", &StoryPlayer::tapToContinue);
    ComponentRegistry::Define<PopupMenuView>("PopupMenuView")
        .Ref("btnExit", &PopupMenuView::btnExit)
        .Ref("btnClose", &PopupMenuView::btnClose);
    // Offers no references, so a layout can only place it by name.
    ComponentRegistry::Define<RushModeView>("RushModeView");
    ComponentRegistry::Define<TextTypewriterEffect>("TextTypewriterEffect")
        .Ref("textComponent", &TextTypewriterEffect::textComponent);
    DefineEffectBubble<VibrateBubbleView>("VibrateBubbleView");
    DefineEffectBubble<ShakeBubbleView>("ShakeBubbleView");
    ComponentRegistry::Define<Example>("Example").Ref("player", &Example::player);
}

}  // namespace Orvanta::Story
