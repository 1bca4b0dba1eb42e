// The stage layers of the classic view: the background with the camera's zoom, the call screen and the
// characters, played through the packaged layouts.

#include <gmock/gmock.h>

#include "ClassicFixture.h"
#include "content/ReadingComfort.h"
#include "json/Log.h"

namespace Orvanta::Story::Testing {
namespace {

using ::testing::ElementsAre;

// Plays single stage layers by starting their Hide and Show tasks on hand-built states, with no
// chapter running. StageTest covers the background with the camera and the call screen;
// CharactersTest builds on it for the characters, running Hide and then Show as one step. The view
// has to be initialised before the first step, and the layers remember what they showed, so the
// steps inside a test depend on their order. What is on screen is read back from the scene
// objects, and the picture double maps each sprite to the address it was loaded from.
class StageTest : public ClassicTest {
protected:
    void SetUp() override {
        ClassicTest::SetUp();
        ASSERT_NE(LoadClassicView(), nullptr);
    }
    // The picture address the background shows.
    std::string BackgroundUrl() const {
        // Looks up the sprite actually on the renderer, unlike imageUrl, which is the address the
        // layer remembers. No sprite, or one the picture double does not know, gives an empty
        // string.
        const auto& sprite = Background()->sprite;
        auto it = sprite ? pictures.sprites.find(sprite.get()) : pictures.sprites.end();
        return it == pictures.sprites.end() ? std::string() : it->second;
    }
    // Shows `state` on the background layer alone and follows the fade and the camera frame by frame.
    struct Trace {
        // Both values start high because ShowBackground keeps the lowest one seen; a run without a
        // fade leaves the alpha at 1.
        float lowestAlpha = 1;
        float smallestSize = 100;
    };
    // Samples every frame, because the darkest and closest moments lie in the middle of the change
    // and are gone by its end. The 120 frames have to outlast both the fade and the camera's way
    // back, since callers compare the camera with its resting size right afterwards.
    Trace ShowBackground(const StoryViewState& state) {
        Trace trace;
        BackgroundSubView* background = Sub<BackgroundSubView>();
        Engine::TaskHandle task = Engine::StartTask(background, background->Show(state));
        for (int frame = 0; frame < 120; ++frame) {
            World::RunFrames(1);
            trace.lowestAlpha = std::min(trace.lowestAlpha, Background()->color.a);
            trace.smallestSize = std::min(trace.smallestSize, Camera()->OrthographicSize());
        }
        EXPECT_FALSE(task.IsRunning());
        return trace;
    }
    // Without an image the state has no background record at all, which is a different case from
    // naming the address already shown.
    static StoryViewState Step(PlanMode mode, std::optional<std::string> image) {
        StoryViewState state;
        state.mode = mode;
        if (image) {
            state.AddBackground(*image);
        }
        return state;
    }
};

TEST_F(StageTest, TheBackgroundFadesAndZoomsOnlyWhenItsAddressChanges) {
    view->Init();
    // Read before the first Show, while the camera has not moved yet.
    const float resting = Camera()->OrthographicSize();
    struct Case {
        const char* name;
        PlanMode mode;
        std::optional<std::string> image;
        bool changes;  // fade out and in, camera closer then back
        Engine::Color tint;
        const char* shows;
    } cases[] = {
        {"first picture", PlanMode::Default, "bg/market.png", true, {1, 1, 1, 1}, "bg/market.png"},
        {"same address", PlanMode::Default, "bg/market.png", false, {1, 1, 1, 1}, "bg/market.png"},
        {"no background record", PlanMode::Default, std::nullopt, false, {1, 1, 1, 1}, "bg/market.png"},
        {"black plan", PlanMode::Black, "bg/market.png", false, {0, 0, 0, 1}, "bg/market.png"},
        {"back from black, same address",
         PlanMode::Default,
         "bg/market.png",
         false,
         {1, 1, 1, 1},
         "bg/market.png"},
        {"a call keeps the picture", PlanMode::Call, "bg/market.png", false, {1, 1, 1, 1}, "bg/market.png"},
        {"new address", PlanMode::Default, "bg/bridge.png", true, {1, 1, 1, 1}, "bg/bridge.png"},
    };
    // The rows are consecutive steps on one layer, not separate cases: "same address" means the
    // address left by the row before. Moving or removing a row can change what the later ones
    // should expect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace trace = ShowBackground(Step(c.mode, c.image));
        EXPECT_EQ(trace.lowestAlpha < 0.01f, c.changes);
        EXPECT_EQ(trace.smallestSize < resting - 0.01f, c.changes);
        if (c.changes) {
            // A smaller orthographic size shows less of the scene, so dividing the resting size by
            // the factor brings the camera closer.
            EXPECT_NEAR(trace.smallestSize, resting / BackgroundSubView::ZOOM_FACTOR, 0.01f);
        }
        // A black plan only tints the picture black at full alpha and keeps sprite and address.
        // That is why the next row gets its picture back without a fade.
        EXPECT_EQ(Background()->color, c.tint);
        EXPECT_FLOAT_EQ(Camera()->OrthographicSize(), resting) << "the view is back at rest";
        EXPECT_EQ(BackgroundUrl(), c.shows);
        EXPECT_EQ(Sub<BackgroundSubView>()->imageUrl, c.shows);
    }
}

TEST_F(StageTest, ABackgroundChangeTakesTheFadeTwiceAndTheCameraWidensAfterIt) {
    view->Init();
    // Set before Show, since the layer scales the picture by its pixel size.
    pictures.sizes["bg/market.png"] = {360, 640};
    const float resting = Camera()->OrthographicSize();
    BackgroundSubView* background = Sub<BackgroundSubView>();
    Engine::TaskHandle task =
        Engine::StartTask(background, background->Show(Step(PlanMode::Default, "bg/market.png")));
    // 0.68 s stops just short of the two fades, 0.35 + 0.35 = 0.70 s; one more frame must then
    // finish the task.
    World::RunFor(0.68);
    EXPECT_TRUE(task.IsRunning());
    World::RunFor(1.0 / 60);
    EXPECT_FALSE(task.IsRunning()) << "0.35 s out, 0.35 s in";
    // The task is over while the camera still moves, so Show does not wait for the widening and
    // the next step may begin during it.
    EXPECT_LT(Camera()->OrthographicSize(), resting) << "still widening";
    World::RunFor(0.36);
    EXPECT_FLOAT_EQ(Camera()->OrthographicSize(), resting);
    // Scaled to cover the screen: 1.1 x 900 x 1080 / (1920 x 360) is larger than 765 / 640.
    const float scale = 1.1f * 900 * 1080 / (1920.0f * 360);
    // The width asks for about 1.547 and the height for 765 / 640, about 1.195; the larger one
    // wins so that no edge stays uncovered. The 1080 and 1920 are the screen size set in
    // ClassicTest::SetUp.
    EXPECT_FLOAT_EQ(BackgroundSubView::CoverScale(360, 640), scale);
    EXPECT_FLOAT_EQ(Background()->GetComponent<Engine::Transform>()->localScale.x, scale);
    // Here the width would need only about 0.278, while the height needs 765 / 500 = 1.53, so the
    // height decides.
    EXPECT_FLOAT_EQ(BackgroundSubView::CoverScale(2000, 500), 765.0f / 500)
        << "a wide picture fills the height";
}

// With reduced motion a background change is a cut: the step ends within a frame or two and the camera
// never zooms.
TEST_F(StageTest, WithReducedMotionABackgroundChangeIsACutWithoutZoom) {
    Helpers::ReadingComfort::SetReducedMotion(true);
    view->Init();
    const float resting = Camera()->OrthographicSize();
    BackgroundSubView* background = Sub<BackgroundSubView>();
    Engine::TaskHandle task =
        Engine::StartTask(background, background->Show(Step(PlanMode::Default, "bg/market.png")));
    // An animated change would still be fading after three frames, as it takes 0.70 s.
    World::RunFrames(3);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(BackgroundUrl(), "bg/market.png");
    EXPECT_FLOAT_EQ(Background()->color.a, 1);
    // A new address is needed: showing the same one again would leave the camera at rest even with
    // full motion.
    const Trace trace = ShowBackground(Step(PlanMode::Default, "bg/harbour.png"));
    EXPECT_FLOAT_EQ(trace.smallestSize, resting);
    EXPECT_EQ(BackgroundUrl(), "bg/harbour.png");
}

TEST_F(StageTest, AMissingBackgroundIsLoggedAndTheStepGoesOn) {
    view->Init();
    pictures.missing.insert("bg/gone.png");
    Log::Capture log;
    ShowBackground(Step(PlanMode::Default, "bg/gone.png"));
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Background picture 'bg/gone.png' is missing"));
    // The renderer gets a blank picture, while imageUrl below still takes the address that was
    // asked for. ShowBackground has already checked that the task ended.
    EXPECT_TRUE(IsBlankPicture(Background()->sprite.get()));
    EXPECT_EQ(Sub<BackgroundSubView>()->imageUrl, "bg/gone.png");
}

TEST_F(StageTest, TheCallScreenKeepsTheFirstCallersTitleUntilThePlanLeavesCall) {
    view->Init();
    CallModeSubView* call = Sub<CallModeSubView>();
    ASSERT_NE(call, nullptr);
    EXPECT_FALSE(call->IsShown());
    // Plays one step on the call layer: Hide and Show start back to back with the same state, and
    // 0.4 s is enough for the screen to fade in fully. The thumbnail address is made from the
    // title, so a picture left from another caller can be told by its name.
    auto step = [&](PlanMode mode, const char* title, const char* number) {
        StoryViewState state;
        state.mode = mode;
        state.phoneTitle = title;
        state.phoneNumber = number;
        state.phoneThumbnail = std::string("thumb/") + title + ".png";
        Engine::StartTask(call, call->Hide(state));
        Engine::StartTask(call, call->Show(state));
        World::RunFor(0.4);
    };
    step(PlanMode::Call, "Ilse", "+44 1");
    EXPECT_TRUE(call->IsShown());
    EXPECT_FLOAT_EQ(call->canvasGroup->Alpha(), 1);
    // The mode is still Call, so Hide must leave the screen up and Show must ignore Pip's title,
    // number and picture.
    step(PlanMode::Call, "Pip", "+44 2");
    EXPECT_EQ(call->txtTitle->GetText(), "Ilse");
    EXPECT_EQ(call->txtPhone->GetText(), "+44 1");
    EXPECT_EQ(pictures.loaded[call->thumbnail.Get()], "thumb/Ilse.png");
    // Leaving Call mode is what ends the first caller's hold; without this step the last check
    // would still find Ilse.
    step(PlanMode::Default, "Pip", "+44 2");
    EXPECT_FALSE(call->IsShown());
    step(PlanMode::Call, "Pip", "+44 2");
    EXPECT_EQ(call->txtTitle->GetText(), "Pip") << "a new call shows its own caller";
}

// --- characters ---

class CharactersTest : public StageTest {
protected:
    // Hides then shows one step on the character layer, as the view does.
    void Step(const StoryViewState& state, double seconds = 0.5) {
        // This Step plays a state and hides StageTest's static Step, which only builds one.
        ActorSubView* actors = Sub<ActorSubView>();
        // The lambda captures nothing and takes the layer and the state as parameters on purpose.
        // Parameters are copied into the coroutine's frame, while captures would live in the
        // temporary lambda, which is gone before the task finishes. The state goes by value for
        // the same reason, as callers often pass a temporary.
        Engine::StartTask(actors, [](ActorSubView* layer, StoryViewState s) -> Engine::Task<void> {
            co_await layer->Hide(s);
            co_await layer->Show(s);
        }(actors, state));
        // These frames let the layer ask for its pictures, so that there is a batch for
        // ArriveBatches() to deliver. The wait after it covers the entrance; a test passes 0 to
        // catch a character on its way in.
        World::RunFrames(2);
        pictures.ArriveBatches();
        World::RunFor(seconds);
    }
    static StoryViewState Line(std::vector<std::string> listed, const std::string& speaker,
                               BubbleType type = BubbleType::Actor) {
        StoryViewState state;
        state.bubbleType = type;
        state.bubbleHeader = speaker;
        for (const std::string& name : listed) {
            // A leading "*" marks a dressable character and is cut from its name: "*Rowan" is
            // added as "Rowan" with three layer pictures. The speaker is therefore always given
            // without the star.
            if (name.starts_with("*")) {
                state.AddCustomizableActor(1, name.substr(1), {"c/body.png", "c/coat.png", "c/face.png"});
            } else {
                state.AddActor("a/" + name + ".png", name, -1);
            }
        }
        return state;
    }
    // Lists the stage in container order and puts the "*" back for dressable characters, so
    // expectations read like the lists given to Line().
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (SceneObject* o : OnStage()) {
            if (auto* a = o->GetComponent<ActorView>()) {
                names.push_back(a->actor.name.value_or(""));
            } else if (auto* c = o->GetComponent<CustomizableActorView>()) {
                names.push_back("*" + c->actor.name.value_or(""));
            }
        }
        return names;
    }
    float XOf(const std::string& name) const {
        for (SceneObject* o : OnStage()) {
            auto* a = o->GetComponent<ActorView>();
            auto* c = o->GetComponent<CustomizableActorView>();
            if ((a != nullptr && a->actor.name == name) ||
                (c != nullptr && "*" + c->actor.name.value_or("") == name)) {
                return Engine::WorldPosition(*o).x;
            }
        }
        // This failure does not stop the test, so a value must still be returned; 99 lies far
        // outside the rest positions of -1 to 1 and fails the caller's comparison too.
        ADD_FAILURE() << name << " is not on stage";
        return 99;
    }
};

TEST_F(CharactersTest, CharactersEnterWhenTheySpeakAndLeaveWhenTheyAreNoLongerListed) {
    view->Init();
    Step(Line({"Ilse", "Pip"}, "Pip"));
    EXPECT_THAT(Names(), ElementsAre("Pip")) << "a listed character that has not spoken is not shown";
    // The place comes from the list and not from who is on stage: Pip is alone, but is index 1 of
    // 2 listed, hence 0.7. Ilse, index 0 of 2, later takes -0.7.
    EXPECT_FLOAT_EQ(XOf("Pip"), 0.7f);
    Step(Line({"Ilse", "Pip"}, "Ilse"));
    EXPECT_THAT(Names(), ElementsAre("Pip", "Ilse"));
    EXPECT_FLOAT_EQ(XOf("Ilse"), -0.7f);
    EXPECT_FLOAT_EQ(XOf("Pip"), 0.7f) << "a position is never recomputed";
    // Ilse is no longer listed and leaves, while Pip stays without speaking: being listed is
    // enough to remain, but speaking is needed to enter.
    Step(Line({"Pip"}, "", BubbleType::Narrative));
    EXPECT_THAT(Names(), ElementsAre("Pip"))
        << "a narration removes whom it does not list, and brings no one";
    Step(Line({}, "", BubbleType::Narrative));
    EXPECT_TRUE(Names().empty());
    Step(Line({"Max"}, "Max"));
    EXPECT_FLOAT_EQ(XOf("Max"), 0.0f) << "a lone speaker rests in the middle";
}

TEST_F(CharactersTest, ACharacterSlidesInFromTheRightWhileItFadesIn) {
    view->Init();
    // With 0 seconds only the frames inside Step have run, so the checks below see the character
    // still to the right of its place and not yet opaque.
    Step(Line({"Ilse", "Pip"}, "Pip"), 0);
    SceneObject* pip = OnStage().at(0);
    auto* renderer = pip->GetComponent<Engine::SpriteRenderer>();
    const auto* transform = pip->GetComponent<Engine::Transform>();
    EXPECT_FLOAT_EQ(transform->localScale.x, 0.55f);
    EXPECT_GT(Engine::WorldPosition(*pip).x, 0.7f) << "off stage to the right (count + 1)";
    EXPECT_LT(renderer->color.a, 1.0f);
    EXPECT_FLOAT_EQ(Engine::WorldPosition(*pip).y, -0.3f);
    World::RunFor(0.35);
    EXPECT_FLOAT_EQ(renderer->color.a, 1.0f);
    EXPECT_FLOAT_EQ(Engine::WorldPosition(*pip).x, 0.7f);
    EXPECT_EQ(pictures.sprites[renderer->sprite.get()], "a/Pip.png");
}

TEST_F(CharactersTest, RestPositionsSpreadThreeOrMoreCharacters) {
    struct Case {
        int index;
        int count;
        float x;
    } cases[] = {{0, 1, 0}, {0, 2, -0.7f}, {1, 2, 0.7f},      {0, 3, -1}, {1, 3, 0},
                 {2, 3, 1}, {0, 4, -1},    {1, 4, -1.0f / 3}, {3, 4, 1}};
    // One character stands in the middle and two stand at -0.7 and 0.7. From three on they spread
    // evenly from -1 to 1: index 1 of 4 gives -1 + 2 x 1 / 3 = -1/3.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ActorSubView::RestX(c.index, c.count), c.x) << c.index << " of " << c.count;
    }
    view->Init();
    // Each one speaks in turn because only a speaker enters, yet the full list of three is passed
    // each time so that the places are worked out for three. For "*C" the pointer moves on by one,
    // as the speaker's name has no star.
    for (const char* speaker : {"A", "B", "*C"}) {
        Step(Line({"A", "B", "*C"}, speaker[0] == '*' ? speaker + 1 : speaker));
    }
    EXPECT_FLOAT_EQ(XOf("A"), -1);
    EXPECT_FLOAT_EQ(XOf("B"), 0);
    EXPECT_FLOAT_EQ(XOf("*C"), 1);
}

TEST_F(CharactersTest, ADressableCharacterIsMadeOnceInLayersBottomFirst) {
    view->Init();
    Step(Line({"*Rowan"}, "Rowan"));
    ASSERT_EQ(OnStage().size(), 1u);
    auto* rowan = OnStage()[0]->GetComponent<CustomizableActorView>();
    ASSERT_NE(rowan, nullptr);
    const std::vector<Engine::SpriteRenderer*> layers = rowan->Layers();
    ASSERT_EQ(layers.size(), 3u);
    std::vector<std::string> urls;
    // The sorting order follows the list, so the body (0) lies under the coat (1) and the face
    // (2). A 64-pixel picture is scaled by 0.55 x 1536 / 64 = 13.2.
    for (size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i]->sortingOrder, static_cast<int>(i));
        urls.push_back(pictures.sprites[layers[i]->sprite.get()]);
        // 0.55 x 1536 / 64 pixels: every layer as wide whatever its pixel width.
        EXPECT_FLOAT_EQ(layers[i]->GetComponent<Engine::Transform>()->localScale.x, 0.55f * 1536 / 64);
    }
    EXPECT_THAT(urls, ElementsAre("c/body.png", "c/coat.png", "c/face.png"));
    EXPECT_FLOAT_EQ(rowan->canvasGroup->Alpha(), 1);
    EXPECT_FLOAT_EQ(XOf("*Rowan"), 0);

    // Speaking again, and listed on the next steps: the same character, its layers made once.
    Step(Line({"*Rowan"}, "Rowan"));
    // Nobody speaks in this step; Rowan stays because he is still listed.
    Step(Line({"*Rowan"}, ""));
    ASSERT_EQ(OnStage().size(), 1u);
    EXPECT_EQ(OnStage()[0]->GetComponent<CustomizableActorView>(), rowan);
    EXPECT_EQ(rowan->LayerBuilds(), 1);
    // One batch over three steps: unchanged layer addresses are not requested again.
    EXPECT_EQ(pictures.batches.size(), 1u);

    // A new expression lays the layers again, in place.
    StoryViewState smiling = Line({}, "Rowan");
    smiling.AddCustomizableActor(1, "Rowan", {"c/body.png", "c/coat.png", "c/smile.png"});
    Step(smiling);
    EXPECT_EQ(OnStage()[0]->GetComponent<CustomizableActorView>(), rowan);
    EXPECT_EQ(rowan->LayerBuilds(), 2);
    // Layers() is asked again because `layers` was taken before the rebuild. The last entry is the
    // top layer, where the face was.
    EXPECT_EQ(pictures.sprites[rowan->Layers().back()->sprite.get()], "c/smile.png");
}

TEST_F(CharactersTest, AnOrdinaryCharacterShowsTheExpressionOfEachStep) {
    view->Init();
    Step(Line({"Ilse"}, "Ilse"));
    SceneObject* ilse = OnStage().at(0);
    StoryViewState angry;
    angry.bubbleType = BubbleType::Actor;
    angry.bubbleHeader = "Ilse";
    angry.AddActor("a/Ilse_angry.png", "Ilse", -1);
    Step(angry);
    ASSERT_EQ(OnStage().size(), 1u);
    // The same object as before: a new expression swaps the sprite and does not bring in a second
    // character.
    EXPECT_EQ(OnStage()[0], ilse);
    EXPECT_EQ(pictures.sprites[ilse->GetComponent<Engine::SpriteRenderer>()->sprite.get()],
              "a/Ilse_angry.png");
}

TEST_F(CharactersTest, CharactersWithoutPicturesAreLoggedAndTheStepGoesOn) {
    view->Init();
    Log::Capture log;
    StoryViewState state;
    state.bubbleType = BubbleType::Actor;
    state.bubbleHeader = "Ghost";
    // The two ways of having no picture: no address for an ordinary character, and an empty layer
    // list for a dressable one.
    state.AddActor(std::nullopt, "Ghost", -1);
    state.AddCustomizableActor(2, "Shade", {});
    Step(state);
    // A character enters only when it speaks, so a second step is needed to bring in Shade. Ghost
    // is still listed in the reused state and stays.
    state.bubbleHeader = "Shade";
    Step(state);
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Character 'Ghost' has no picture"));
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Dressable character 'Shade' has no layer pictures"));
    // Both are on stage despite the errors; a missing picture leaves a character unseen but does
    // not stop it from entering.
    EXPECT_THAT(Names(), ElementsAre("Ghost", "*Shade"));
    EXPECT_TRUE(OnStage()[1]->GetComponent<CustomizableActorView>()->Layers().empty());
}

}  // namespace
}  // namespace Orvanta::Story::Testing
