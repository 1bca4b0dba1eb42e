/*
 * Checks 2D drawing, textures and audio channels against values worked out by hand. The fixture
 * tests build objects in the global World, advance time with World::RunFor, then read component
 * state or the draw list that BuildFrame fills. Their pixel positions rest on the fixture's 1080 ×
 * 1920 screen and its camera at 100 pixels per unit. The texture and audio tests stand outside the
 * fixture, so the audio test resets the World itself.
 */
#include <gtest/gtest.h>

#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace Orvanta::Engine::Testing {
namespace {

class Scene2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The World is global, so it is reset here as well as in TearDown; objects left by a test
        // outside the fixture would otherwise add draw commands.
        World::Reset();
        Screen::Set(ScreenInfo{1080, 1920});
        cameraObject = World::CreateObject("Camera");
        cameraObject->AddComponent<Transform>();
        camera = cameraObject->AddComponent<Camera2D>();
        // The size is half the visible height: 1920 pixels over 2 × 9.6 units.
        camera->SetOrthographicSize(9.6f);  // 100 pixels per unit
    }
    void TearDown() override { World::Reset(); }
    SceneObject* cameraObject = nullptr;
    Camera2D* camera = nullptr;
};

TEST_F(Scene2DTest, CameraMapsWorldToPixelsAndShakeReturnsToRest) {
    EXPECT_EQ(camera->WorldToScreen({0, 0}), (Vec2{540, 960}));
    // Screen y grows downwards while world y grows upwards, so one unit up takes 960 to 860.
    EXPECT_EQ(camera->WorldToScreen({1, 1}), (Vec2{640, 860}));
    cameraObject->GetComponent<Transform>()->SetLocalPosition({1, 0, -10});
    EXPECT_EQ(camera->WorldToScreen({1, 0}), (Vec2{540, 960}));
    camera->Shake(0.5, 0.3f);
    World::RunFor(0.25);
    EXPECT_GT(camera->shakeOffset.Length(), 0);
    // The bound is looser than the strength of 0.3, since 0.3 on both axes at once is already
    // about 0.42 long.
    EXPECT_LE(camera->shakeOffset.Length(), 0.3f * 1.5f);
    // 0.25 + 0.3 s passes the 0.5 s duration, after which the offset must be exactly zero, not
    // merely small.
    World::RunFor(0.3);
    EXPECT_EQ(camera->shakeOffset, (Vec2{0, 0}));
    camera->TweenSize(4.8f, 0.5);
    World::RunFor(0.5);
    // Half the screen height over the new size: 960 / 4.8 = 200.
    EXPECT_FLOAT_EQ(camera->PixelsPerUnit(), 200);
}

TEST_F(Scene2DTest, SpritesDrawBySortingOrderAroundCameraCanvases) {
    auto texture = Texture::Solid(100, 200, {255, 0, 0, 255});
    auto sprite =
        std::make_shared<Sprite>(SpriteDef{.texture = texture, .pivot = {0.5f, 0}, .pixelsPerUnit = 100});
    // Created first but given the highest order, so creation order alone could not produce the
    // expected sequence.
    SceneObject* front = World::CreateObject("Front");
    front->AddComponent<Transform>()->localPosition = {0, 0, 0};
    auto* r1 = front->AddComponent<SpriteRenderer>();
    r1->sprite = sprite;
    r1->color = {1, 0, 0, 1};
    r1->sortingOrder = 20;
    SceneObject* back = World::CreateObject("Back");
    back->AddComponent<Transform>();
    auto* r2 = back->AddComponent<SpriteRenderer>();
    r2->sprite = sprite;
    r2->color = {0, 0, 1, 1};
    r2->sortingOrder = 10;
    SceneObject* stage = World::CreateObject("StageCanvas");
    stage->AddComponent<RectTransform>();
    auto* canvas = stage->AddComponent<Canvas>();
    // In camera mode the canvas takes its place among the sprites by sortOrder, here between 10
    // and 20.
    canvas->renderMode = RenderMode::Camera;
    canvas->sortOrder = 15;
    SceneObject* plate = World::CreateObject("Plate", stage);
    plate->AddComponent<RectTransform>()->Stretch();
    plate->AddComponent<Image>()->color = {0, 1, 0, 1};

    DrawList list;
    BuildFrame(list);
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_EQ(list.commands[0].color, (Color{0, 0, 1, 1}));  // back sprite (10)
    EXPECT_EQ(list.commands[1].color, (Color{0, 1, 0, 1}));  // camera canvas (15)
    EXPECT_EQ(list.commands[2].color, (Color{1, 0, 0, 1}));  // front sprite (20)
    // Pivot at the bottom centre: 1 × 2 units above the origin.
    EXPECT_FLOAT_EQ(list.commands[2].rect.x, 490);
    // The origin is at pixel (540, 960) and the sprite is 100 × 200 pixels, so its left edge is
    // 540 - 50 and its top edge 960 - 200.
    EXPECT_FLOAT_EQ(list.commands[2].rect.y, 760);
    EXPECT_FLOAT_EQ(list.commands[2].rect.h, 200);

    // An opacity group above a sprite fades it with the group; at 0 the sprite is not drawn.
    auto* group = front->AddComponent<CanvasGroup>();
    group->SetAlpha(0.5f);
    BuildFrame(list);
    // Still three after a second call with the same list: BuildFrame replaces the earlier commands
    // instead of appending.
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_FLOAT_EQ(list.commands[2].color.a, 0.5f);
    group->SetAlpha(0);
    BuildFrame(list);
    EXPECT_EQ(list.commands.size(), 2u);
}

TEST_F(Scene2DTest, ParticleBurstPlaysAndDiesOut) {
    SceneObject* o = World::CreateObject("Burst");
    o->AddComponent<Transform>();
    auto* p = o->AddComponent<ParticleSystem>();
    p->burstCount = 12;
    p->lifetime = 0.5f;
    EXPECT_FALSE(p->IsPlaying());
    p->Play();
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_EQ(p->ParticleCount(), 12u);
    // Half the lifetime: the whole burst is alive, and each particle gives one draw command.
    World::RunFor(0.25);
    DrawList list;
    BuildFrame(list);
    EXPECT_EQ(list.commands.size(), 12u);
    // 0.55 s in total outlasts the 0.5 s lifetime; the system stops playing by itself once its
    // particles are gone.
    World::RunFor(0.3);
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_EQ(p->ParticleCount(), 0u);
}

TEST(ComposeTextures, BlendsLayersInOrder) {
    auto red = Texture::Solid(2, 2, {255, 0, 0, 255});
    auto blue = Texture::Solid(1, 1, {0, 0, 255, 255});
    auto composed = ComposeTextures(3, 2, {{red, 0, 0}, {blue, 1, 1, 0.5f}});
    EXPECT_EQ(composed->At(0, 0), (Pixel{255, 0, 0, 255}));
    // Half-opaque blue over opaque red: 255 × 0.5 = 127.5, rounded up to 128 in both channels,
    // while alpha stays full.
    EXPECT_EQ(composed->At(1, 1), (Pixel{128, 0, 128, 255}));
    EXPECT_EQ(composed->At(2, 0), (Pixel{0, 0, 0, 0}));  // nothing there
    auto faded = ComposeTextures(1, 1, {{blue, 0, 0, 0.5f}});
    // Over an empty base the opacity goes into alpha alone. Blue stays at 255, so the stored
    // colour is not premultiplied.
    EXPECT_EQ(faded->At(0, 0), (Pixel{0, 0, 255, 128}));
}

TEST(Texture, BytesNeedADecoderAndSpritesMeasureInUnits) {
    SetImageDecoder(nullptr);
    std::string error;
    const uint8_t bytes[] = {1, 2, 3};
    // Without a decoder the call fails with null and a message, whatever the bytes hold.
    EXPECT_EQ(Texture::FromBytes(bytes, "x", &error), nullptr);
    EXPECT_EQ(error, "no image decoder is installed");
    Sprite s(SpriteDef{.texture = Texture::Solid(300, 150, {}), .pixelsPerUnit = 150});
    // Texture pixels over pixels per unit: 300 / 150 = 2 and 150 / 150 = 1.
    EXPECT_EQ(s.Size(), (Vec2{2, 1}));
}

TEST(AudioSource, ChannelStateOnTheSilentDevice) {
    World::Reset();
    auto device = std::make_shared<SilentAudioDevice>();
    SetAudioDevice(device);
    SceneObject* o = World::CreateObject("Music");
    auto* source = o->AddComponent<AudioSource>();
    source->clip = std::make_shared<AudioClip>("theme.mp3", 1, 10.0);
    source->loop = true;
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    source->UnPause();
    EXPECT_TRUE(source->IsPlaying());
    source->PlayOneShot(*source->clip);
    // The count is one although Play ran too: only the one-shot is counted, not the looping
    // channel.
    EXPECT_EQ(device->OneShots(), 1);
    o->SetActive(false);  // disabling stops the channel
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(device->LoadClip("no/such/file.mp3"), nullptr);
    World::Reset();
    // The device is global too, so it is removed for the tests that follow.
    SetAudioDevice(nullptr);
}

}  // namespace
}  // namespace Orvanta::Engine::Testing
