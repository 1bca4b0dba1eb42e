#pragma once
// The locked-content panel: a background picture with a heading and a description. The picture comes
// from a server address through the picture cache (a failed fetch leaves the background as it was) or
// from a packaged picture by name. Main thread only.

#include <string>

#include "engine/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace Orvanta::Screens {

class LockedScreen : public Engine::Cloneable<LockedScreen> {
public:
    Engine::Handle<Engine::Image> background;
    Engine::Handle<Engine::Text> headingText;
    Engine::Handle<Engine::Text> descriptionText;

    void Init(const std::string& bg, const std::string& heading, const std::string& description);
    // Shows the packaged picture `path` (a resource path such as "AssetCache/StoryImages/locked").
    void SetImage(const std::string& path);

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(background);
        visit(headingText);
        visit(descriptionText);
    }
};

// The layout of the panel, relative to the assets folder.
inline constexpr const char* LOCKED_PANEL_LAYOUT = "layouts/screens/more_games/locked_panel.json";

}  // namespace Orvanta::Screens
