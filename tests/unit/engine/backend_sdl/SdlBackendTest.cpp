// The headless backend: the software renderer, frames drawn only when the picture changed, and
// screenshots of what the world looks like now.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/Tween.h"
#include "engine/World.h"
#include "engine/backend_sdl/SdlBackend.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace Orvanta::Engine::Testing {
namespace {

// Sets up a headless backend and a small scene: a plate that fills the canvas, a picture and a
// label. The world ticks, the installed hooks draw, and the tests read the backend's counters or
// its pixels.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears whatever an earlier test left in the world, since the world is global.
        World::Reset();
        BackendOptions options;
        options.headless = true;
        options.audio = false;
        options.width = 90;
        options.height = 160;
        options.fontsDir = ORVANTA_FONTS_DIR;
        std::string error;
        backend = SdlBackend::Create(options, &error);
        // Without a backend nothing below can work, so this ends the setup and shows the reason
        // for the failure.
        ASSERT_NE(backend, nullptr) << error;
        backend->InstallHooks();

        SceneObject* canvasObject = World::CreateObject("Canvas");
        canvasObject->AddComponent<RectTransform>();
        canvasObject->AddComponent<Canvas>();
        SceneObject* plateObject = World::CreateObject("Plate", canvasObject);
        // Stretched over the whole canvas, so the centre pixel of a screenshot shows the plate's
        // colour.
        plateObject->AddComponent<RectTransform>()->Stretch();
        plate = plateObject->AddComponent<Image>();
        plate->color = {1, 0, 0, 1};
        SceneObject* pictureObject = World::CreateObject("Picture", canvasObject);
        auto* pictureRect = pictureObject->AddComponent<RectTransform>();
        pictureRect->SetSizeDelta({200, 200});
        pictureRect->SetAnchoredPosition({300, 600});
        // Kept as a member so a test can change its pixels while the sprite goes on using the same
        // texture. At 4 by 4 it takes 16 pixels.
        texture = Texture::Solid(4, 4, {0, 255, 0, 255});
        picture = pictureObject->AddComponent<Image>();
        picture->SetSprite(std::make_shared<Sprite>(SpriteDef{.texture = texture}));
        SceneObject* labelObject = World::CreateObject("Label", canvasObject);
        auto* labelRect = labelObject->AddComponent<RectTransform>();
        labelRect->SetSizeDelta({800, 200});
        labelRect->SetAnchoredPosition({0, -700});
        label = labelObject->AddComponent<Text>();
        label->SetText("Hello");
        // Lets the new scene be laid out and drawn, so the tests start from a picture that no
        // longer changes by itself.
        World::RunFrames(2);
    }
    void TearDown() override {
        // The world goes first: its hooks and components may still use the backend, which
        // therefore has to outlive them.
        World::Reset();
        backend.reset();
    }
    // Counts frames really drawn; skipped ones have a counter of their own.
    uint64_t Presented() const { return backend->Stats().frames; }

    // The colour of the screenshot's centre pixel.
    Pixel ScreenshotCentre() {
        auto file =
            std::filesystem::temp_directory_path() /
            ("orvanta-backend-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
        std::string error;
        EXPECT_TRUE(backend->SaveScreenshot(file, &error)) << error;
        // Reads the file back and decodes it, so the check covers what was saved and not just what
        // was drawn.
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(file);
        int width = 0;
        int height = 0;
        std::vector<Pixel> pixels;
        EXPECT_TRUE(SdlBackend::Decode(bytes.data(), bytes.size(), width, height, pixels, error)) << error;
        // Rows follow each other without gaps, so for 90 by 160 the centre is at 80 * 90 + 45 =
        // 7245. If decoding gave nothing, a default pixel is returned instead of reading past the
        // end.
        return pixels.empty() ? Pixel{} : pixels[static_cast<size_t>(height / 2) * width + width / 2];
    }

    std::unique_ptr<SdlBackend> backend;
    // The world owns these components; the pointers are good until the Reset in TearDown.
    Image* plate = nullptr;
    Image* picture = nullptr;
    Text* label = nullptr;
    std::shared_ptr<Texture> texture;
};

TEST_F(SdlBackendTest, HeadlessDrawsWithTheSoftwareRenderer) {
    EXPECT_EQ(backend->RendererName(), "software");
}

TEST_F(SdlBackendTest, AFrameIsDrawnAgainOnlyWhenThePictureChanged) {
    uint64_t before = Presented();
    uint64_t skipped = backend->Stats().framesSkipped;
    World::RunFrames(5);
    EXPECT_EQ(Presented(), before) << "nothing changed";
    // Each quiet frame must be counted as skipped, which shows that the hook ran and decided not
    // to draw.
    EXPECT_EQ(backend->Stats().framesSkipped, skipped + 5);

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    // The cases build on each other, as each changes the scene the one before left behind. The
    // texture's pixels must therefore change before the picture gets a new sprite, while the
    // texture is still on screen.
    const std::vector<Case> cases = {
        {"colour written directly",
         [&] {
             // A plain field write calls no setter, so the change has to be found by looking at
             // the scene when the frame comes.
             plate->color = {0, 0, 1, 1};
         }},
        {"moved",
         [&] {
             picture->GetRectTransform()->SetAnchoredPosition({-300, -600});
         }},
        {"text", [&] { label->SetText("Goodbye"); }},
        {"text revealed", [&] { label->SetVisibleCharacters(3); }},
        {"picture's pixels",
         [&] {
             // The sprite and its texture stay the same objects; only the contents differ, so
             // comparing pointers would miss this.
             texture->SetPixels(std::vector<Pixel>(16, Pixel{0, 0, 255, 255}));
         }},
        {"picture replaced",
         [&] {
             picture->SetSprite(std::make_shared<Sprite>(SpriteDef{.texture = Texture::Solid(2, 2, {})}));
         }},
        {"deactivated", [&] { label->GetSceneObject().SetActive(false); }},
        {"disabled", [&] { picture->SetEnabled(false); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        k.apply();
        // Taken after the change but before the tick, so a change that drew at once, outside the
        // frame, would not be counted.
        before = Presented();
        World::Tick();
        EXPECT_EQ(Presented(), before + 1);
        World::RunFrames(2);
        EXPECT_EQ(Presented(), before + 1) << "drawn once, then left alone";
    }
}

TEST_F(SdlBackendTest, EveryFrameOfATweenIsDrawn) {
    Tween fade = Tween::To<float>(
        plate, [this] { return plate->color.a; }, [this](float a) { plate->color.a = a; }, 0.0f, 0.25);
    int frames = 0;
    // 0.25 s are about 15 frames; the limit of 100 keeps a tween that never ends from hanging the
    // test.
    while (fade.IsActive() && frames < 100) {
        uint64_t before = Presented();
        World::Tick();
        EXPECT_EQ(Presented(), before + 1) << "frame " << frames;
        ++frames;
    }
    EXPECT_GT(frames, 5);
    // Once the tween is over the alpha stands still, and drawing has to stop with it.
    uint64_t after = Presented();
    World::RunFrames(3);
    EXPECT_EQ(Presented(), after);
}

TEST_F(SdlBackendTest, AScreenshotShowsTheCurrentPicture) {
    Pixel red = ScreenshotCentre();
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.b, 0);
    World::RunFrames(3);  // not drawn again: the screenshot must still be of the world as it is
    plate->color = {0, 0, 1, 1};
    // No tick lies between the colour change and this call, so the screenshot has to draw the
    // scene itself instead of saving the last frame.
    Pixel blue = ScreenshotCentre();
    EXPECT_EQ(blue.r, 0);
    EXPECT_EQ(blue.b, 255);
}

// The software renderer keeps its picture, so a frame that changes a few commands redraws only where they
// are; after every kind of change the screen must be exactly what a whole redraw of the frame shows.
TEST_F(SdlBackendTest, AFrameDrawnWhereItChangedEqualsAWholeRedraw) {
    SceneObject* canvas = World::Find("Canvas");
    SceneObject* cardObject = World::CreateObject("Card", canvas);
    auto* cardRect = cardObject->AddComponent<RectTransform>();
    cardRect->SetSizeDelta({360, 240});
    cardRect->SetAnchoredPosition({-200, 200});
    auto* card = cardObject->AddComponent<Image>();
    card->color = {1, 1, 1, 1};
    card->cornerRadius = 40;
    // The shadow is drawn outside the card's own rectangle, so moving the card must also clean up
    // the area around it.
    card->shadow = 24;
    SceneObject* lineObject = World::CreateObject("Line", cardObject);
    lineObject->AddComponent<RectTransform>()->Stretch();
    auto* line = lineObject->AddComponent<Text>();
    line->SetFontSize(40);
    line->SetItalic(true);
    line->color = {0, 0, 0, 1};
    // Wrapped text on a card is a change inside a change: the text's area has to be redrawn
    // together with the card beneath it.
    line->SetText("A line that wraps over more than one row of the card");
    World::RunFrames(2);

    struct Case {
        const char* change;
        std::function<void()> apply;
        // Whether the frame is expected to be drawn only in part. The last two cases expect a
        // whole redraw; the plate, for one, covers the entire canvas.
        bool partial;
    };
    const std::vector<Case> cases = {
        {"a character typed", [&] { line->SetVisibleCharacters(7); }, true},
        {"more typed", [&] { line->SetVisibleCharacters(30); }, true},
        {"a new text, taller than its box", [&] { line->SetText("One\nTwo\nThree\nFour\nFive\nSix"); }, true},
        {"a plate's colour",
         [&] {
             card->color = {0.2f, 0.6f, 1, 1};
         },
         true},
        {"a plate moved",
         [&] {
             cardRect->SetAnchoredPosition({-150, 100});
         },
         true},
        {"a picture's pixels",
         [&] {
             texture->SetPixels(std::vector<Pixel>(16, Pixel{0, 0, 255, 255}));
         },
         true},
        {"a label hidden", [&] { label->GetSceneObject().SetActive(false); }, false},
        {"the background's colour",
         [&] {
             plate->color = {0, 0.5f, 0, 1};
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        const uint64_t partial = backend->Stats().partialFrames;
        k.apply();
        World::Tick();
        // The counter goes up by one for a partial frame and stays put for a whole one. Without
        // this check a backend that redrew everything would pass the pixel comparison.
        EXPECT_EQ(backend->Stats().partialFrames, partial + (k.partial ? 1 : 0));
        std::vector<Pixel> drawn;
        // Must be read before the screenshot, which draws the whole frame over the kept picture.
        ASSERT_TRUE(backend->ReadScreen(drawn));
        ScreenshotCentre();  // draws the whole frame again
        std::vector<Pixel> whole;
        ASSERT_TRUE(backend->ReadScreen(whole));
        // Stops here on a mismatch, since the loop below uses one index for both.
        ASSERT_EQ(drawn.size(), whole.size());
        size_t differing = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            const Pixel& a = drawn[i];
            const Pixel& b = whole[i];
            // The condition covers all three comparisons, so a pixel counts once however many
            // channels differ. Alpha isn't compared.
            differing += a.r != b.r || a.g != b.g || a.b != b.b ? 1 : 0;
        }
        EXPECT_EQ(differing, 0U);
    }
}

}  // namespace
}  // namespace Orvanta::Engine::Testing
