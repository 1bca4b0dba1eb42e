#pragma once
// Taps an element the way a player (and the automation driver) does: at the centre of its rectangle,
// through the event system's raycast, so a button that something else covers is not reached.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Orvanta::Testing {

// Whether the tap reached `element` (fails the test with what covered it otherwise).
inline bool TapElement(Engine::SceneObject* element) {
    if (element == nullptr || !element->ActiveInHierarchy()) {
        ADD_FAILURE() << "the element is missing or not active";
        return false;
    }
    Engine::LayoutRebuilder::Rebuild();
    auto* rect = element->GetComponent<Engine::RectTransform>();
    const Engine::Vec2 pixel = Engine::Canvas::CanvasToScreen(rect->CanvasRect().Center());
    Engine::Graphic* hit = Engine::EventSystem::Raycast(pixel);
    if (hit == nullptr || !hit->GetSceneObject().IsChildOf(element)) {
        ADD_FAILURE() << element->Path() << " is covered by "
                      << (hit != nullptr ? hit->GetSceneObject().Path() : std::string("nothing"));
        return false;
    }
    Engine::EventSystem::Tap(pixel);
    return true;
}

// The texts of the active labels under `root`.
inline std::vector<std::string> VisibleTexts(Engine::SceneObject* root) {
    std::vector<std::string> out;
    if (root != nullptr) {
        for (Engine::Text* text : root->GetComponentsInChildren<Engine::Text>()) {
            out.push_back(text->PlainText());
        }
    }
    return out;
}

}  // namespace Orvanta::Testing
