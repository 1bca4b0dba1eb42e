#pragma once
// The classic presentation of a chapter: a stage (background, characters, the call screen) with one bubble
// at a time for the current line, prompt, pick, medium or effect. It keeps no history: every step replaces
// the previous one. Its sub-views are fixed in its layout: the top bar with the back button and both
// balances, the stage layers (which draw into the game scene) and the bubbles.
//
// A tap moves the story on once every sub-view has shown the step, except on the steps that wait for
// something else: a prompt's answer, a pick of an option, direction or item, the wardrobe's save, or the end
// of a vibration or shake (the effect bubble moves on by itself). Answers, picks and outfits go to the story
// player with SetupScene as completion, so the next step shows as soon as the parser has moved on.
//
// The end of the chapter leaves the last step on screen; the top bar's back button closes the chapter (the
// story player saves it with leave 1 when it is unfinished).
//
// The stage belongs to the game scene and is seen only while this view is: it shows when the view becomes
// active and hides when the view goes (an SMS plan hands over to the chat view, the story screen closes).
//
// SmsStoryView stands for the SMS story mode, which the story player never selects (SMS chapters and SMS
// plans play in the chat view): it shows nothing and takes no interaction.

#include <cstdint>
#include <string>

#include "app/ActionEvents.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "story_views/framework/AbstractStoryView.h"

namespace Orvanta::Story {

class ClassicStoryView : public Engine::Cloneable<ClassicStoryView, AbstractStoryView> {
public:
    static constexpr const char* STAGE_PATH = "GameSceneView";
    // The parts of the stage that this view shows and hides (the camera stays).
    static constexpr const char* STAGE_PARTS[] = {"Backround", "ActorsContainer"};

    StoryMode Mode() const override { return StoryMode::Classic; }
    void Init() override;
    void UpdateSubViews(const StoryViewState& state) override;
    void HandleEndOfChapter() override;
    void ProcessTap() override;
    void ProcessInput(const std::string& value) override;
    void ProcessChoice(int64_t choice, int cost, const std::string& text) override;
    void ProcessInventory(int64_t choice) override;
    void ProcessWear(const std::string& assetJson) override;
    void OnGamePlayClosed() override {}

    // Whether a step of this type waits for something other than a tap.
    static bool WaitsForMoreThanATap(StoryViewState::BubbleType bubbleType);

protected:
    void OnEnable() override { ShowStage(true); }
    void OnDisable() override { ShowStage(false); }

private:
    void ShowStage(bool shown);
    std::function<void()> Next();
};

// The classic view's top bar: the back button and the two balance counters, shown from the first step on.
class ClassicTopBarView : public Engine::Cloneable<ClassicTopBarView, AbstractSubView> {
public:
    static constexpr int TOP_BAR_SORT_ORDER = 5;

    Engine::Handle<Engine::SceneObject> softCurrencyContainer;
    Engine::Handle<Engine::SceneObject> hardCurrencyContainer;
    Engine::Handle<Engine::Text> txtSoftCurrency;  // the amounts, kept up to date with the account
    Engine::Handle<Engine::Text> txtHardCurrency;
    Engine::Handle<Engine::Button> btnBack;

    ClassicTopBarView() { sortOrder = TOP_BAR_SORT_ORDER; }
    ClassicTopBarView(const ClassicTopBarView& other);

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractSubView::VisitReferences(visit);
        visit(softCurrencyContainer);
        visit(hardCurrencyContainer);
        visit(txtSoftCurrency);
        visit(txtHardCurrency);
        visit(btnBack);
    }
    int SortOrder() const override { return TOP_BAR_SORT_ORDER; }
    void SetSortOrder(int /*value*/) override {}

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;
    void OnBackClickEvent();
    // Writes both balances of the account into the counters.
    void RefreshBalances();

protected:
    void OnDestroy() override;

private:
    bool bound_ = false;
    ActionEvent::ListenerId listener_ = 0;
};

class SmsStoryView : public Engine::Cloneable<SmsStoryView, AbstractStoryView> {
public:
    StoryMode Mode() const override { return StoryMode::SMS; }
    void Init() override {}
    void UpdateSubViews(const StoryViewState& state) override;
    void HandleEndOfChapter() override;
    void ProcessTap() override { Unsupported("tap"); }
    void ProcessInput(const std::string& /*value*/) override { Unsupported("answer"); }
    void ProcessChoice(int64_t /*choice*/, int /*cost*/, const std::string& /*text*/) override {
        Unsupported("pick");
    }
    void ProcessInventory(int64_t /*choice*/) override { Unsupported("item"); }
    void ProcessWear(const std::string& /*assetJson*/) override { Unsupported("outfit"); }

private:
    static void Unsupported(const char* what);
    Engine::Task<void> OneFrame();
};

}  // namespace Orvanta::Story
