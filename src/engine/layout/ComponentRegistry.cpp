/*
 * Turns layout JSON into typed component properties, and keeps the table that maps a component
 * name to its type and properties. Each ReadLayoutValue overload checks the JSON kind before
 * converting and reports a mismatch by returning false; the matching LayoutTypeName words what
 * that type accepts. RegisterEngineComponents fills the table by chaining properties onto Define,
 * and Find and Names call it first, so lookups need no separate set-up. Custom handlers return an
 * empty string on success and otherwise a text saying what was expected. The type table and the
 * colour resolver are the shared state, and a resolver has to be set before "@" colours are read.
 */
#include "engine/layout/ComponentRegistry.h"

#include <charconv>

#include "engine/audio/Audio.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

namespace Orvanta::Engine {
namespace {

// Returned by reference, so SetColorResolver replaces the very object that the Color reader calls.
// It lives inside the function and is therefore built on first use, whatever the order in which
// other statics are initialised.
ColorResolver& Resolver() {
    static ColorResolver resolver;
    return resolver;
}

// Reads an array of `min` to `max` numbers; `out` needs room for `max` of them. Entries past the
// end of the JSON array keep what the caller put there, which is how optional trailing values get
// their defaults. A wrong element stops the loop after earlier ones were written, so callers pass
// a local array and copy it only on success.
bool ReadFloats(const LayoutJson& j, float* out, size_t min, size_t max) {
    if (!j.is_array() || j.size() < min || j.size() > max) {
        return false;
    }
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) {
            return false;
        }
        out[i] = j[i].get<float>();
    }
    return true;
}

// Shared by the RectTransform properties: `set` picks the setter to run. The cast is unchecked, so
// this may only be registered for RectTransform or a type derived from it. On a bad value the
// setter isn't called and the component stays as it was.
std::string SetVec2(Component& c, const LayoutJson& j, void (RectTransform::*set)(Vec2)) {
    Vec2 v;
    if (!ReadLayoutValue(j, v)) {
        return "expects [x, y]";
    }
    (static_cast<RectTransform&>(c).*set)(v);
    return {};
}

// Accepts one number for all four sides or exactly four in the order left, right, top, bottom: 8
// gives {8, 8, 8, 8}, while [8, 8] is refused and leaves the padding unchanged.
std::string ReadPadding(LayoutGroup& g, const LayoutJson& j) {
    float v[4] = {0, 0, 0, 0};
    if (j.is_number()) {
        float p = j.get<float>();
        g.SetPadding({p, p, p, p});
        return {};
    }
    if (!ReadFloats(j, v, 4, 4)) {
        return "expects a number or [left, right, top, bottom]";
    }
    g.SetPadding({v[0], v[1], v[2], v[3]});
    return {};
}

// Each name maps to a horizontal and a vertical fraction: 0 is left or upper, 0.5 the centre, 1
// right or lower. "LowerCenter" is thus {0.5, 1}.
const std::vector<std::pair<std::string, ChildAlignment>>& Alignments() {
    static const std::vector<std::pair<std::string, ChildAlignment>> alignments = {
        {"UpperLeft", {0, 0}},     {"UpperCenter", {0.5f, 0}},     {"UpperRight", {1, 0}},
        {"MiddleLeft", {0, 0.5f}}, {"MiddleCenter", {0.5f, 0.5f}}, {"MiddleRight", {1, 0.5f}},
        {"LowerLeft", {0, 1}},     {"LowerCenter", {0.5f, 1}},     {"LowerRight", {1, 1}},
    };
    return alignments;
}

// Adds the properties common to the layout groups, using LayoutGroup's own setters so that one
// list serves each derived type. The definition is taken by value and nothing is returned, so a
// caller that goes on adding to its own copy, as the grid does, needs both copies to describe the
// same registered type. The `template` keyword is required because `d` depends on T; without it
// the `<` would parse as less-than.
template <class T>
void DefineGroup(ComponentDefinition<T> d) {
    d.Custom("padding", [](Component& c, const LayoutJson& j,
                           PropertyContext&) { return ReadPadding(static_cast<LayoutGroup&>(c), j); })
        .template Setter<float>("spacing", &LayoutGroup::SetSpacing)
        .template Enum<ChildAlignment>("childAlignment", &LayoutGroup::SetChildAlignment, Alignments())
        .template Setter<bool>("controlChildWidth", &LayoutGroup::SetControlChildWidth)
        .template Setter<bool>("controlChildHeight", &LayoutGroup::SetControlChildHeight)
        .template Setter<bool>("childForceExpandWidth", &LayoutGroup::SetChildForceExpandWidth)
        .template Setter<bool>("childForceExpandHeight", &LayoutGroup::SetChildForceExpandHeight);
}

// Returns the definition so that the caller can chain the type's own properties after the shared
// colour and raycast ones.
template <class T>
ComponentDefinition<T> DefineGraphic(const std::string& name) {
    auto d = ComponentRegistry::Define<T>(name);
    d.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
    return d;
}

// Starts a definition with what Button and Toggle share. `interactable` goes through its setter,
// while the tints are bound as plain fields.
template <class T>
ComponentDefinition<T> DefineSelectable(const std::string& name) {
    auto d = ComponentRegistry::Define<T>(name);
    d.template Setter<bool>("interactable", [](T& s, bool v) { s.SetInteractable(v); })
        .Ref("targetGraphic", &Selectable::targetGraphic)
        .Field("pressedTint", &Selectable::pressedTint)
        .Field("disabledTint", &Selectable::disabledTint);
    return d;
}

}  // namespace

// Any JSON number will do, so 3 and 3.5 both pass. As in the other overloads, `out` is written
// only on success, so a refused value leaves the caller's default in place.
bool ReadLayoutValue(const LayoutJson& j, float& out) {
    if (!j.is_number()) {
        return false;
    }
    out = j.get<float>();
    return true;
}
bool ReadLayoutValue(const LayoutJson& j, double& out) {
    if (!j.is_number()) {
        return false;
    }
    out = j.get<double>();
    return true;
}
// Needs a number written as an integer: 3 passes, 3.0 is refused rather than truncated.
bool ReadLayoutValue(const LayoutJson& j, int& out) {
    if (!j.is_number_integer()) {
        return false;
    }
    out = j.get<int>();
    return true;
}
bool ReadLayoutValue(const LayoutJson& j, uint32_t& out) {
    // The sign is tested in a signed 64-bit type before converting; read directly as unsigned, -1
    // would turn into 4294967295.
    if (!j.is_number_integer() || j.get<int64_t>() < 0) {
        return false;
    }
    out = j.get<uint32_t>();
    return true;
}
bool ReadLayoutValue(const LayoutJson& j, bool& out) {
    // Only true and false count; 0 and 1 are refused.
    if (!j.is_boolean()) {
        return false;
    }
    out = j.get<bool>();
    return true;
}
bool ReadLayoutValue(const LayoutJson& j, std::string& out) {
    if (!j.is_string()) {
        return false;
    }
    out = j.get<std::string>();
    return true;
}
bool ReadLayoutValue(const LayoutJson& j, Vec2& out) {
    float v[2];
    if (!ReadFloats(j, v, 2, 2)) {
        return false;
    }
    out = {v[0], v[1]};
    return true;
}
// The third number is optional and defaults to 0, so [2, 5] reads as {2, 5, 0}.
bool ReadLayoutValue(const LayoutJson& j, Vec3& out) {
    float v[3] = {0, 0, 0};
    if (!ReadFloats(j, v, 2, 3)) {
        return false;
    }
    out = {v[0], v[1], v[2]};
    return true;
}
// A string is either an "@" key for the resolver or a hex colour; anything else has to be an array
// of three or four numbers.
bool ReadLayoutValue(const LayoutJson& j, Color& out) {
    if (j.is_string()) {
        std::string text = j.get<std::string>();
        std::optional<Color> c;
        // The resolver gets the key without its "@", so "@accent" asks for "accent". With no
        // resolver set, `c` stays empty and the value is refused like an unknown colour.
        if (text.starts_with("@")) {
            if (Resolver()) {
                c = Resolver()(text.substr(1));
            }
        } else {
            c = ParseHexColour(text);
        }
        if (!c) {
            return false;
        }
        out = *c;
        return true;
    }
    // Alpha starts at 1, so [1, 0, 0] gives an opaque red. The components are taken as they stand,
    // without clamping.
    float v[4] = {0, 0, 0, 1};
    if (!ReadFloats(j, v, 3, 4)) {
        return false;
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}
// The unnamed parameter only selects the overload by type; its value is never read. A type with a
// new ReadLayoutValue overload wants a matching text here.
const char* LayoutTypeName(const float&) {
    return "a number";
}
const char* LayoutTypeName(const double&) {
    return "a number";
}
const char* LayoutTypeName(const int&) {
    return "an integer";
}
const char* LayoutTypeName(const uint32_t&) {
    return "a non-negative integer";
}
const char* LayoutTypeName(const bool&) {
    return "true or false";
}
const char* LayoutTypeName(const std::string&) {
    return "a text";
}
const char* LayoutTypeName(const Vec2&) {
    return "[x, y]";
}
const char* LayoutTypeName(const Vec3&) {
    return "[x, y, z]";
}
// Keep this text in step with the forms that the Color reader accepts.
const char* LayoutTypeName(const Color&) {
    return "a colour (\"#RRGGBB\", \"#RRGGBBAA\", \"@configuration-key\" or [r, g, b, a])";
}

// Affects only colours read from now on: a key is resolved while its value is being read, and the
// result is stored as a plain colour. Passing an empty resolver makes "@" keys fail again.
void SetColorResolver(ColorResolver resolver) {
    Resolver() = std::move(resolver);
}

// A std::map keeps its nodes in place when it grows, so pointers handed out by Find stay valid
// while more types are defined. It also iterates in key order, which gives Names its sorted
// result.
std::map<std::string, ComponentType>& ComponentRegistry::Types() {
    static std::map<std::string, ComponentType> types;
    return types;
}

// Returns nullptr for an unknown name. The pointer refers into the table itself and is not owned
// by the caller.
const ComponentType* ComponentRegistry::Find(const std::string& name) {
    RegisterEngineComponents();
    auto it = Types().find(name);
    return it == Types().end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
    RegisterEngineComponents();
    std::vector<std::string> names;
    for (const auto& [name, type] : Types()) {
        names.push_back(name);
    }
    return names;
}

void ComponentRegistry::RegisterEngineComponents() {
    static bool done = false;
    if (done) {
        return;
    }
    // Set before the first Define, so a call that comes back here during registration returns at
    // once instead of starting over.
    done = true;

    // The layout names differ from the setters behind them: "position" is the anchored position
    // and "size" the size delta. "scale" is a Vec3, so two numbers are enough and leave z at 0.
    Define<RectTransform>("RectTransform")
        .Custom("anchorMin",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    return SetVec2(c, j, &RectTransform::SetAnchorMin);
                })
        .Custom("anchorMax",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    return SetVec2(c, j, &RectTransform::SetAnchorMax);
                })
        .Custom("pivot",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    return SetVec2(c, j, &RectTransform::SetPivot);
                })
        .Custom("position",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    return SetVec2(c, j, &RectTransform::SetAnchoredPosition);
                })
        .Custom("size",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    return SetVec2(c, j, &RectTransform::SetSizeDelta);
                })
        .Setter<Vec3>("scale", &RectTransform::SetScale);

    Define<Canvas>("Canvas")
        .Enum("renderMode", &Canvas::renderMode,
              {{"Overlay", RenderMode::Overlay}, {"Camera", RenderMode::Camera}})
        .Field("sortOrder", &Canvas::sortOrder)
        .Field("overrideSorting", &Canvas::overrideSorting);
    Define<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    Define<SafeArea>("SafeArea");
    Define<RectMask>("RectMask");

    // "sprite" stores just the name, unlike the particle system's "texture", which is resolved as
    // soon as it is applied.
    DefineGraphic<Image>("Image")
        .Field("sprite", &Image::spriteName)
        .Field("greyscale", &Image::greyscale)
        .Custom("material",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    // The kind is checked before the names, and an unknown name is an error rather
                    // than a silent "Default".
                    if (!j.is_string() || (j != "GrayScale" && j != "Default")) {
                        return "expects \"GrayScale\" or \"Default\"";
                    }
                    // Writes the same field as the "greyscale" property. If a layout gives both,
                    // the one applied last wins: "Default" after greyscale true switches it off
                    // again.
                    static_cast<Image&>(c).greyscale = j == "GrayScale";
                    return {};
                })
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("filled", &Image::filled)
        .Enum("fillMethod", &Image::fillMethod,
              {{"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}})
        .Field("fillAmount", &Image::fillAmount)
        .Field("cornerRadius", &Image::cornerRadius)
        .Field("shadow", &Image::shadow)
        .Field("shadowOffset", &Image::shadowOffset)
        .Field("shadowColor", &Image::shadowColor);
    Define<Gradient>("Gradient")
        .Field("from", &Gradient::from)
        .Field("to", &Gradient::to)
        .Enum("direction", &Gradient::direction,
              {{"Vertical", GradientDirection::Vertical}, {"Horizontal", GradientDirection::Horizontal}});

    // Text properties go through the setters instead of being bound as fields, so whatever a
    // setter does besides storing the value also happens for values from a layout.
    DefineGraphic<Text>("Text")
        .Setter<std::string>("text", [](Text& t, std::string v) { t.SetText(std::move(v)); })
        .Setter<float>("fontSize", [](Text& t, float v) { t.SetFontSize(v); })
        .Setter<bool>("bold", [](Text& t, bool v) { t.SetBold(v); })
        .Setter<bool>("italic", [](Text& t, bool v) { t.SetItalic(v); })
        .Setter<bool>("wrap", [](Text& t, bool v) { t.SetWrap(v); })
        .Setter<bool>("richText", [](Text& t, bool v) { t.SetRichText(v); })
        .Setter<float>("lineSpacing", [](Text& t, float v) { t.SetLineSpacing(v); })
        .Setter<int>("visibleCharacters", [](Text& t, int v) { t.SetVisibleCharacters(v); })
        .Custom("align",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    auto& t = static_cast<Text&>(c);
                    // Comparing JSON with a text is false for numbers, arrays and null, so wrong
                    // kinds fall through to the error without a check of their own. The match is
                    // exact and case-sensitive: "Left" is refused.
                    if (j == "left") {
                        t.SetHorizontalAlignment(HAlign::Left);
                    } else if (j == "center") {
                        t.SetHorizontalAlignment(HAlign::Center);
                    } else if (j == "right") {
                        t.SetHorizontalAlignment(HAlign::Right);
                    } else {
                        return "expects \"left\", \"center\" or \"right\"";
                    }
                    return {};
                })
        .Custom("valign", [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
            auto& t = static_cast<Text&>(c);
            // Works as "align" does; the middle value is "middle" here and "center" there.
            if (j == "top") {
                t.SetVerticalAlignment(VAlign::Top);
            } else if (j == "middle") {
                t.SetVerticalAlignment(VAlign::Middle);
            } else if (j == "bottom") {
                t.SetVerticalAlignment(VAlign::Bottom);
            } else {
                return "expects \"top\", \"middle\" or \"bottom\"";
            }
            return {};
        });

    DefineSelectable<Button>("Button");
    // The initial state is set through SetIsOnWithoutNotify, so applying a layout takes the path
    // meant not to report a change.
    DefineSelectable<Toggle>("Toggle")
        .Setter<bool>("isOn", [](Toggle& t, bool v) { t.SetIsOnWithoutNotify(v); })
        .Ref("graphic", &Toggle::graphic)
        .Ref("group", &Toggle::group);
    Define<ToggleGroup>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    Define<PointerListener>("PointerListener");
    // Defined as a graphic, not through DefineSelectable, so it has no "targetGraphic" or tints
    // and registers its own "interactable" as a plain field.
    DefineGraphic<InputField>("InputField")
        .Ref("textComponent", &InputField::textComponent)
        .Ref("placeholder", &InputField::placeholder)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("interactable", &InputField::interactable)
        .Setter<std::string>("text", [](InputField& f, std::string v) { f.SetText(std::move(v)); });
    Define<ScrollRect>("ScrollRect")
        .Ref("content", &ScrollRect::content)
        .Ref("viewport", &ScrollRect::viewport)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity);

    DefineGroup(Define<VerticalLayoutGroup>("VerticalLayoutGroup"));
    DefineGroup(Define<HorizontalLayoutGroup>("HorizontalLayoutGroup"));
    // Kept in a variable because DefineGroup returns nothing to chain on; the grid's own
    // properties are added afterwards.
    auto grid = Define<GridLayoutGroup>("GridLayoutGroup");
    DefineGroup(grid);
    // "cellSpacing" takes [x, y] and is separate from the single-number "spacing" that DefineGroup
    // has already added.
    grid.Setter<Vec2>("cellSize", &GridLayoutGroup::SetCellSize)
        .Setter<Vec2>("cellSpacing", &GridLayoutGroup::SetCellSpacing)
        .Setter<int>("columns", &GridLayoutGroup::SetColumns);
    // One list for both axes, so they accept the same names.
    const std::vector<std::pair<std::string, FitMode>> fits = {{"Unconstrained", FitMode::Unconstrained},
                                                               {"PreferredSize", FitMode::PreferredSize}};
    Define<ContentSizeFitter>("ContentSizeFitter")
        .Enum<FitMode>("horizontalFit", &ContentSizeFitter::SetHorizontalFit, fits)
        .Enum<FitMode>("verticalFit", &ContentSizeFitter::SetVerticalFit, fits);
    Define<AspectRatioFitter>("AspectRatioFitter")
        .Enum<AspectMode>("aspectMode", &AspectRatioFitter::SetAspectMode,
                          {{"None", AspectMode::None},
                           {"WidthControlsHeight", AspectMode::WidthControlsHeight},
                           {"HeightControlsWidth", AspectMode::HeightControlsWidth},
                           {"FitInParent", AspectMode::FitInParent},
                           {"EnvelopeParent", AspectMode::EnvelopeParent}})
        .Setter<float>("aspectRatio", &AspectRatioFitter::SetAspectRatio);
    Define<LayoutElement>("LayoutElement")
        .Setter<bool>("ignoreLayout", &LayoutElement::SetIgnoreLayout)
        .Setter<float>("preferredWidth", &LayoutElement::SetPreferredWidth)
        .Setter<float>("preferredHeight", &LayoutElement::SetPreferredHeight)
        .Setter<float>("minHeight", &LayoutElement::SetMinHeight)
        .Setter<float>("crossAlignment", &LayoutElement::SetCrossAlignment);

    // Here "position" and "scale" write the local fields directly, whereas RectTransform routes
    // the same two names through setters.
    Define<Transform>("Transform")
        .Field("position", &Transform::localPosition)
        .Field("scale", &Transform::localScale);
    // "sortingOrder" is bound through the WorldDrawable member, as it is for ParticleSystem, so
    // both types use the same ordering field.
    Define<SpriteRenderer>("SpriteRenderer")
        .Field("sprite", &SpriteRenderer::spriteName)
        .Field("color", &SpriteRenderer::color)
        .Field("greyscale", &SpriteRenderer::greyscale)
        .Field("sortingOrder", &WorldDrawable::sortingOrder)
        .Field("pixelsPerUnit", &SpriteRenderer::pixelsPerUnit);
    Define<Camera2D>("Camera2D")
        .Setter<float>("orthographicSize", [](Camera2D& c, float v) { c.SetOrthographicSize(v); })
        .Field("backgroundColor", &Camera2D::backgroundColor);
    Define<ParticleSystem>("ParticleSystem")
        .Custom("texture",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    if (!j.is_string()) {
                        return "expects a picture name (text)";
                    }
                    // The name is looked up now, while the property is applied, so the component
                    // holds the resolved texture and not the name.
                    static_cast<ParticleSystem&>(c).texture = ResolveTexture(j.get<std::string>());
                    return {};
                })
        .Field("burstCount", &ParticleSystem::burstCount)
        .Field("lifetime", &ParticleSystem::lifetime)
        .Field("startSpeedMin", &ParticleSystem::startSpeedMin)
        .Field("startSpeedMax", &ParticleSystem::startSpeedMax)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravity", &ParticleSystem::gravity)
        .Field("playOnEnable", &ParticleSystem::playOnEnable)
        .Field("loop", &ParticleSystem::loop)
        .Field("seed", &ParticleSystem::seed)
        .Field("sortingOrder", &WorldDrawable::sortingOrder);
    Define<AudioSource>("AudioSource")
        .Custom("clip",
                [](Component& c, const LayoutJson& j, PropertyContext&) -> std::string {
                    if (!j.is_string()) {
                        return "expects a sound file path (text)";
                    }
                    // The clip is loaded from whichever audio device is current at this moment.
                    // The device therefore has to be installed before a layout with clips is
                    // applied; replacing it later does not reload them.
                    static_cast<AudioSource&>(c).clip = GetAudioDevice().LoadClip(j.get<std::string>());
                    return {};
                })
        .Field("volume", &AudioSource::volume)
        .Field("loop", &AudioSource::loop)
        .Field("playOnAwake", &AudioSource::playOnAwake);
}

}  // namespace Orvanta::Engine
