// Every layout of the game, checked the way a player sees it:
//  - overflow: each label whose layout text is a dictionary key gets that key's text in every packaged
//    language, is laid out, and must fit its rectangle (width and height). Labels filled at run time from
//    server data have no key in the layout (they are blank or carry sample text) and are not checked here.
//  - contrast: each visible label's colour against what is drawn behind its centre (the plates and
//    pictures before it in drawing order, composited by their opacity) must reach the WCAG AA ratio.
//
// Sizes are in units of the 1080 x 1920 portrait reference. A 1080-unit-wide phone screen is about 360
// CSS px wide, so one CSS px is three units: WCAG's large text (18 pt = 24 px regular, 14 pt = 18.7 px bold)
// is 72 units regular or 56 units bold here. Those need 3:1, every other text 4.5:1.
//
// A picture (an image with a sprite, or a picture slot shaped by an aspect-ratio fitter) can be anything,
// so text over one must work over both white and black unless plates composited above it decide.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string_view>

#include "engine/World.h"
#include "engine/backend_sdl/SdlBackend.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"
#include "game/GameComponents.h"
#include "json/Json.h"
#include "platform/ads/TestAdvertsView.h"
#include "screens/ScreensComponents.h"
#include "services/ads/AdsComponents.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/chat/ChatComponents.h"
#include "story_views/classic/ClassicComponents.h"
#include "ui/UiComponents.h"

namespace Orvanta {
namespace {

using Engine::Color;
using Engine::Image;
using Engine::SceneObject;
using Engine::Text;
using Engine::World;

constexpr const char* ASSETS = ORVANTA_TEST_ASSETS_DIR;

constexpr float LARGE_REGULAR = 72;
constexpr float LARGE_BOLD = 56;
constexpr double NORMAL_RATIO = 4.5;
constexpr double LARGE_RATIO = 3.0;
constexpr float SLACK = 0.5f;  // rounding of the layout pass

struct Locale {
    std::string name;
    std::map<std::string, std::string> texts;
};

std::vector<Locale> LoadLocales() {
    std::vector<Locale> locales;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(ASSETS) / "LangDictionaries")) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream body;
        body << in.rdbuf();
        std::optional<Json::Ordered> parsed = Json::Parse<Json::Ordered>(body.str());
        if (!parsed || !parsed->is_object()) {
            ADD_FAILURE() << entry.path() << " is not a dictionary";
            continue;
        }
        Locale locale{entry.path().stem().string(), {}};
        for (const auto& [key, value] : parsed->items()) {
            if (value.is_string()) {
                locale.texts[key] = value.get<std::string>();
            }
        }
        locales.push_back(std::move(locale));
    }
    std::sort(locales.begin(), locales.end(),
              [](const Locale& a, const Locale& b) { return a.name < b.name; });
    return locales;
}

std::vector<std::filesystem::path> LayoutFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(ASSETS) / "layouts")) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Drawn {
    SceneObject* object;
    // The outermost hidden object at or above this one (a template, a pop-up shown later), else nullptr:
    // what lies beside a hidden part in the layout is not what it is shown on.
    const SceneObject* hiddenRoot;
    // The innermost hidden object at or above this one: a part shown in place of what lies beside it (a
    // timer in place of its claim button), so only what lies above it or inside it is behind its labels.
    const SceneObject* hiddenPart;
};

// Every object of the tree, shown, in drawing order (parents before children, siblings in order).
// A hidden object that draws nothing itself (a folder of templates) holds alternatives, none of which lies
// behind another: each of its children is a hidden part of its own.
void Flatten(SceneObject& object, const SceneObject* hiddenRoot, const SceneObject* hiddenPart,
             std::vector<Drawn>& out) {
    if (!object.ActiveSelf()) {
        hiddenRoot = hiddenRoot != nullptr ? hiddenRoot : &object;
        hiddenPart = &object;
    }
    object.SetActive(true);
    out.push_back({&object, hiddenRoot, hiddenPart});
    const bool folder = hiddenRoot == &object && object.GetComponent<Image>() == nullptr;
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SceneObject& child = *object.Child(i);
        Flatten(child, folder ? &child : hiddenRoot, folder ? &child : hiddenPart, out);
    }
}

// Shows every object again (components may hide parts of their own when they start).
void ShowAll(SceneObject& object) {
    object.SetActive(true);
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        ShowAll(*object.Child(i));
    }
}

// The opacity of everything from `object` up (opacity groups and the graphic's own alpha aside).
float GroupAlpha(const SceneObject& object) {
    float alpha = 1;
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (const auto* group = o->GetComponent<Engine::CanvasGroup>()) {
            alpha *= group->Alpha();
        }
    }
    return alpha;
}

double Channel(float c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(const Color& c) {
    return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b);
}
double Ratio(const Color& a, const Color& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
Color Over(const Color& top, float alpha, const Color& below) {
    return {top.r * alpha + below.r * (1 - alpha), top.g * alpha + below.g * (1 - alpha),
            top.b * alpha + below.b * (1 - alpha), 1};
}

std::string Hex(const Color& c) {
    char buffer[8];
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return buffer;
}

bool IsPicture(const Image& image) {
    return image.sprite != nullptr || !image.spriteName.empty() ||
           image.GetComponent<Engine::AspectRatioFitter>() != nullptr;
}

// The colour of `image` at the height `y` (canvas space) of what lies on it.
Color PlateColour(const Image& image, float y) {
    const auto* gradient = image.GetComponent<Engine::Gradient>();
    if (gradient == nullptr) {
        return image.color;
    }
    if (gradient->direction != Engine::GradientDirection::Vertical) {
        return gradient->from * 0.5f + gradient->to * 0.5f;  // the middle of a horizontal one
    }
    const Engine::Rect rect = image.GetComponent<Engine::RectTransform>()->CanvasRect();
    const float t = rect.height > 0 ? std::clamp((rect.Top() - y) / rect.height, 0.0f, 1.0f) : 0.5f;
    return gradient->from * (1 - t) + gradient->to * t;
}

struct Backdrop {
    Color overWhite{1, 1, 1, 1};  // what lies behind, where an unknown picture is white
    Color overBlack{0, 0, 0, 1};  // ... and where it is black
    std::string plate = "(nothing)";
};

// What `drawn[index]` (a label) is drawn on: every image before it in drawing order that covers its centre,
// among its own ancestors and the objects shown together with it. Nullopt when nothing is.
std::optional<Backdrop> BackdropOf(const std::vector<Drawn>& drawn, size_t index) {
    const Drawn& label = drawn[index];
    std::optional<Backdrop> backdrop;
    const Engine::Vec2 centre = label.object->GetComponent<Engine::RectTransform>()->CanvasRect().Center();
    for (size_t i = 0; i < index; ++i) {
        SceneObject* object = drawn[i].object;
        const bool inPart = label.hiddenPart == nullptr || label.hiddenPart == label.hiddenRoot ||
                            object->IsChildOf(label.hiddenPart);
        const bool together =
            label.object->IsChildOf(object) || (drawn[i].hiddenRoot == label.hiddenRoot && inPart);
        const Image* image = object->GetComponent<Image>();
        const auto* rect = object->GetComponent<Engine::RectTransform>();
        if (!together || image == nullptr || rect == nullptr || !image->Enabled() ||
            !rect->CanvasRect().Contains(centre)) {
            continue;
        }
        if (IsPicture(*image)) {
            backdrop = Backdrop{};
            backdrop->plate = object->Path() + " (picture)";
            continue;
        }
        const Color colour = PlateColour(*image, centre.y);
        const float alpha = colour.a * GroupAlpha(*object);
        if (alpha <= 0.01f) {
            continue;
        }
        if (!backdrop) {
            backdrop = Backdrop{};
        }
        backdrop->overWhite = Over(colour, alpha, backdrop->overWhite);
        backdrop->overBlack = Over(colour, alpha, backdrop->overBlack);
        backdrop->plate = object->Path();
    }
    return backdrop;
}

// The widest word of the label's text: a word wider than the box is broken inside it, which reads as an
// overflow even though the broken pieces fit.
float WidestWord(const Text& text) {
    const Engine::TextStyle style{text.FontSize(), text.Bold(), text.Italic(), text.color};
    std::istringstream words(text.PlainText());
    float widest = 0;
    for (std::string word; words >> word;) {
        widest = std::max(widest, Engine::PreferredTextWidth(Engine::ParseRichText(word, style, false),
                                                             Engine::GetFontMetrics()));
    }
    return widest;
}

class LayoutChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UI::RegisterUiComponents();
        Story::RegisterStoryViewComponents();
        Story::RegisterChatComponents();
        Story::RegisterClassicComponents();
        Screens::RegisterScreenComponents();
        Services::RegisterAdsComponents();
        Platform::Ads::RegisterTestAdvertComponents();
        Game::RegisterGameComponents();
        Engine::LayoutLoader::SetAssetsRoot(ASSETS);
        // The real font's measures (the headless backend installs them); the approximate ones otherwise.
        std::string error;
        backend = Engine::SdlBackend::Create(
            {.headless = true, .fontsDir = ORVANTA_TEST_FONTS_DIR, .audio = false}, &error);
        if (!backend) {
            std::cout << "[ note     ] approximate font measures: " << error << "\n";
        }
    }
    static void TearDownTestSuite() { backend.reset(); }
    static inline std::unique_ptr<Engine::SdlBackend> backend;

    void SetUp() override { World::Reset(); }
    void TearDown() override { World::Reset(); }

    // The layout's objects in drawing order, each shown and laid out; empty (with a failure) when it does
    // not load.
    static std::vector<Drawn> Load(const std::filesystem::path& file) {
        World::Reset();
        Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(file);
        if (!loaded) {
            ADD_FAILURE() << file << ": " << loaded.error;
            return {};
        }
        std::vector<Drawn> order;
        Flatten(*loaded.root, nullptr, nullptr, order);
        // The looks components give themselves when they start (configured colours), also in the parts they
        // hide as they start.
        World::RunFrames(1);
        ShowAll(*loaded.root);
        World::RunFrames(1);
        Engine::LayoutRebuilder::Rebuild(*loaded.root);
        return order;
    }
    static std::string Name(const std::filesystem::path& file) {
        return std::filesystem::relative(file, std::filesystem::path(ASSETS) / "layouts").string();
    }
};

TEST_F(LayoutChecks, EveryLocalizedLabelFitsItsRectangleInEveryLanguage) {
    const std::vector<Locale> locales = LoadLocales();
    ASSERT_EQ(locales.size(), 7u);
    size_t checked = 0;
    for (const std::filesystem::path& file : LayoutFiles()) {
        std::vector<Drawn> order = Load(file);
        if (order.empty()) {
            continue;
        }
        SceneObject* root = order.front().object;
        std::vector<std::pair<Text*, std::string>> labels;
        for (const Drawn& drawn : order) {
            Text* text = drawn.object->GetComponent<Text>();
            if (text != nullptr && locales.front().texts.contains(text->GetText())) {
                labels.emplace_back(text, text->GetText());
            }
        }
        for (const Locale& locale : locales) {
            for (auto& [text, key] : labels) {
                auto found = locale.texts.find(key);
                text->SetText(found != locale.texts.end() ? found->second : key);
            }
            Engine::LayoutRebuilder::Rebuild(*root);
            for (const auto& [text, key] : labels) {
                ++checked;
                const Engine::Vec2 box = text->GetComponent<Engine::RectTransform>()->Size();
                const Engine::TextLayoutResult& laid = text->Layout();
                const float needed = std::max(laid.width, WidestWord(*text));
                if (needed <= box.x + SLACK && laid.height <= box.y + SLACK) {
                    continue;
                }
                std::ostringstream finding;
                finding << "\"" << key << "\" overflows in " << locale.name << ": " << Name(file) << " "
                        << text->GetSceneObject().Path() << " needs " << needed << " x " << laid.height
                        << ", has " << box.x << " x " << box.y << " (\"" << text->GetText() << "\")";
                ADD_FAILURE() << finding.str();
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

TEST_F(LayoutChecks, EveryLabelMeetsTheContrastOfWhatItIsDrawnOn) {
    for (const std::filesystem::path& file : LayoutFiles()) {
        const std::vector<Drawn> order = Load(file);
        for (size_t i = 0; i < order.size(); ++i) {
            SceneObject* object = order[i].object;
            const Text* text = object->GetComponent<Text>();
            if (text == nullptr || !text->Enabled() || text->color.a * GroupAlpha(*object) <= 0.01f) {
                continue;
            }
            const std::optional<Backdrop> found = BackdropOf(order, i);
            if (!found) {
                continue;  // drawn on whatever lies under this layout: nothing here to measure it against
            }
            const Backdrop& backdrop = *found;
            const float alpha = text->color.a * GroupAlpha(*object);
            const double ratio =
                std::min(Ratio(Over(text->color, alpha, backdrop.overWhite), backdrop.overWhite),
                         Ratio(Over(text->color, alpha, backdrop.overBlack), backdrop.overBlack));
            const bool large = text->FontSize() >= (text->Bold() ? LARGE_BOLD : LARGE_REGULAR);
            const double needed = large ? LARGE_RATIO : NORMAL_RATIO;
            if (ratio >= needed) {
                continue;
            }
            std::ostringstream finding;
            finding << Name(file) << " " << object->Path() << ": " << Hex(text->color) << " on "
                    << backdrop.plate << " (" << Hex(backdrop.overWhite) << ") is " << ratio << ":1, needs "
                    << needed << ":1";
            ADD_FAILURE() << finding.str();
        }
    }
}

}  // namespace
}  // namespace Orvanta
