// The desktop game over the engine showcase (showcase.json) for the headless automation in
// showcase.txt: the controller makes the stage's pictures, layers the framed picture, and wires the
// buttons (Send adds the typed name as a new message and scrolls to the bottom, Shake shakes the camera
// and bursts the particles, Pulse tweens the picture, the toggles recolour the stage, back is reported).

#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <string>

#include "App.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "json/CommandLine.h"

namespace {

using namespace Orvanta::Engine;

std::shared_ptr<Texture> Disc(int size, Pixel colour) {
    std::vector<Pixel> pixels(static_cast<size_t>(size) * size);
    float r = static_cast<float>(size) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Half a pixel is added to measure from the pixel's middle, which keeps the disc
            // symmetric for even and odd sizes.
            float dx = static_cast<float>(x) + 0.5f - r;
            float dy = static_cast<float>(y) + 0.5f - r;
            float a = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            pixels[static_cast<size_t>(y) * size + x] = {
                colour.r, colour.g, colour.b, static_cast<uint8_t>(a * static_cast<float>(colour.a))};
        }
    }
    return std::make_shared<Texture>(size, size, std::move(pixels));
}

// The size in the scene is pixels divided by ppu: the 200 pixel sun at 100 is 2 units wide. The
// default pivot is the middle of the picture.
std::shared_ptr<Sprite> SpriteOf(std::shared_ptr<Texture> t, float ppu, Vec2 pivot = {0.5f, 0.5f}) {
    return std::make_shared<Sprite>(SpriteDef{.texture = std::move(t), .pivot = pivot, .pixelsPerUnit = ppu});
}

// Sits on the Showcase root, where main adds it, so the paths below are relative to that root.
// Each action ends by writing a word to the status line, which shows that the button had its
// effect.
class ShowcaseController : public Cloneable<ShowcaseController> {
protected:
    void Start() override {
        SceneObject& root = GetSceneObject();
        Set(root, "Stage/Sun", SpriteOf(Disc(200, {255, 209, 102, 255}), 100));
        Set(root, "Stage/Hill", SpriteOf(Texture::Solid(1080, 200, {46, 196, 182, 255}), 100));
        Set(root, "Stage/Hero", SpriteOf(Disc(120, {123, 92, 255, 255}), 100));
        // The framed picture: a plate, a disc and a ring layered into one texture.
        auto framed = ComposeTextures(160, 160,
                                      {{Texture::Solid(160, 160, {42, 33, 64, 255}), 0, 0},
                                       {Disc(120, {255, 182, 39, 255}), 20, 20},
                                       {Disc(60, {255, 255, 255, 255}), 50, 50, 0.6f}});
        // The layer offsets centre the discs on the plate: (160 - 120) / 2 = 20 and (160 - 60) / 2
        // = 50.
        if (auto* picture = root.Find("Canvas/Controls/Picture")) {
            picture->GetComponent<Image>()->SetSprite(SpriteOf(framed, 100));
        }
        Wire("Canvas/Controls/Send", [this] { Send(); });
        Wire("Canvas/Controls/Shake", [this] { Shake(); });
        Wire("Canvas/Controls/Pulse", [this] { Pulse(); });
        for (const char* name : {"Day", "Dusk", "Night"}) {
            if (auto* t = Find(std::string("Canvas/Controls/Toggles/") + name)) {
                // The listener outlives this loop, so it holds its own copy of the name.
                std::string label = name;
                t->GetComponent<Toggle>()->onValueChanged.AddListener([this, label](bool on) {
                    // Switching off is reported too and ignored; the sky keeps the colour chosen
                    // last.
                    if (on) {
                        Recolour(label);
                    }
                });
            }
        }
    }
    void Update() override {
        if (EventSystem::BackPressed()) {
            Status("Back pressed");
        }
    }

private:
    SceneObject* Find(const std::string& path) { return GetSceneObject().Find(path); }
    // A path that finds nothing is skipped, so a layout may leave out parts of the stage. Wire and
    // Status do likewise.
    static void Set(SceneObject& root, const char* path, std::shared_ptr<Sprite> sprite) {
        if (auto* o = root.Find(path)) {
            o->GetComponent<SpriteRenderer>()->SetSprite(std::move(sprite));
        }
    }
    void Wire(const std::string& path, std::function<void()> call) {
        if (auto* o = Find(path)) {
            o->GetComponent<Button>()->onClick.AddListener(std::move(call));
        }
    }
    void Status(const std::string& text) {
        if (auto* o = Find("Canvas/TopBar/Status")) {
            o->GetComponent<Text>()->SetText(text);
        }
    }
    // Makes the new message by copying the existing message Me1. With no text typed, or no such
    // message to copy, it returns before changing anything, the status line included.
    void Send() {
        auto* field = Find("Canvas/Controls/Name")->GetComponent<InputField>();
        SceneObject* content = Find("Canvas/Chat/Content");
        SceneObject* model = content->FindChild("Me1");
        if (field->GetText().empty() || !model) {
            return;
        }
        SceneObject* copy = World::Instantiate(*model, content);
        // With a name of its own, the copy is not taken for the model when the next Send looks up
        // Me1.
        copy->SetName("Sent");
        copy->FindChild("Text")->GetComponent<Text>()->SetText("Hello, I am <b>" + field->GetText() +
                                                               "</b>.");
        // Cleared only after the text went into the message; another press without typing then
        // does nothing.
        field->SetText("");
        auto* group = copy->AddComponent<CanvasGroup>();
        // Set to clear before the tween starts, so the message does not flash at full opacity
        // first.
        group->SetAlpha(0);
        // The message may be destroyed during the half-second fade, so the tween checks a handle
        // instead of holding the pointer.
        Handle<CanvasGroup> g(group);
        Tween::To<float>(
            copy, [g] { return g ? g->Alpha() : 1.0f; },
            [g](float a) {
                if (g)
                    g->SetAlpha(a);
            },
            1.0f, 0.5);
        Handle<ScrollRect> scroll(Find("Canvas/Chat")->GetComponent<ScrollRect>());
        // The scroll is queued rather than done here, where the copy has only just joined the
        // content. Position 0 is the bottom of the list.
        Invoke(this, 0, [scroll] {
            if (scroll) {
                scroll->SetVerticalNormalizedPosition(0);
            }
        });
        Status("Sent");
    }
    // Camera and particles are each optional; the status changes even if both are absent.
    void Shake() {
        if (auto* camera = Camera2D::Main()) {
            camera->Shake(0.5, 0.4f);
        }
        if (auto* burst = Find("Stage/Burst")) {
            burst->GetComponent<ParticleSystem>()->Play();
        }
        Status("Shake!");
    }
    void Pulse() {
        auto* rt = Find("Canvas/Controls/Picture")->GetComponent<RectTransform>();
        Handle<RectTransform> h(rt);
        auto set = [h](Vec3 s) {
            if (h) {
                h->SetScale(s);
            }
        };
        // Grows the picture to 1.3 in a quarter of a second and shrinks it back in another. Both
        // halves name their start value, so a press in the middle of a pulse begins again from 1
        // instead of building on a half-grown picture.
        Sequence seq = Tween::NewSequence(rt);
        seq.Append(Tween::FromTo<Vec3>(rt, set, {1, 1, 1}, {1.3f, 1.3f, 1}, 0.25).SetEase(Ease::OutBack))
            .Append(Tween::FromTo<Vec3>(rt, set, {1.3f, 1.3f, 1}, {1, 1, 1}, 0.25));
        Status("Pulse");
    }
    void Recolour(const std::string& time) {
        // Any name other than Day and Dusk gets the night colour.
        Color sky = time == "Day"    ? Color{0.36f, 0.62f, 0.93f, 1}
                    : time == "Dusk" ? Color{0.55f, 0.3f, 0.45f, 1}
                                     : Color{0.07f, 0.07f, 0.16f, 1};
        if (auto* camera = Camera2D::Main()) {
            camera->backgroundColor = sky;
        }
        Status(time);
    }
};

}  // namespace

int main(int argc, char** argv) {
    Orvanta::Desktop::AppOptions options;
    CLI::App cli{"Engine showcase"};
    Orvanta::Desktop::App::AddOptions(cli, options);
    std::string layout;
    cli.add_option("--layout", layout, "The showcase layout")->required()->check(CLI::ExistingFile);
    // A value here means the run ends now with that exit code, before any App exists.
    if (auto code = Orvanta::CommandLine::Parse(cli, argc, argv)) {
        return *code;
    }
    options.mainLayout = std::filesystem::absolute(layout).string();
    // Defined under its name before the App is built, so the type is known by the time a layout is
    // loaded.
    ComponentRegistry::Define<ShowcaseController>("ShowcaseController");
    Orvanta::Desktop::App app(options);
    app.AddStartupStep("showcase", [](Orvanta::Desktop::App&, std::string& error) {
        // Looks for the root inside a start-up step because it exists only once the layout is
        // loaded.
        SceneObject* root = World::Find("Showcase");
        if (!root) {
            // A still layout (the test card) is shown as it is.
            if (World::Find("Main") != nullptr) {
                return true;
            }
            error = "the layout has no Showcase root";
            return false;
        }
        root->AddComponent<ShowcaseController>();
        return true;
    });
    return app.Run();
}
