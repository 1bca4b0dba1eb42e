#pragma once
// A clean world with a root canvas on a 1080×1920 screen (one pixel per unit) and fake-free metrics:
// the approximate DejaVu metrics, so text sizes are deterministic.

#include <gtest/gtest.h>

#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLayout.h"

namespace Orvanta::Engine::Testing {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        EventSystem::Reset();
        SetFontMetrics(nullptr);
        Screen::Set(ScreenInfo{1080, 1920});
        canvasObject = World::CreateObject("Canvas");
        canvasObject->AddComponent<RectTransform>();
        canvas = canvasObject->AddComponent<Canvas>();
    }
    void TearDown() override {
        EventSystem::Reset();
        World::Reset();
    }

    // A UI element under `parent` (the canvas by default) placed by `placement`.
    SceneObject* Element(const char* name, RectPlacement placement = {}, SceneObject* parent = nullptr) {
        SceneObject* o = World::CreateObject(name, parent ? parent : canvasObject);
        o->AddComponent<RectTransform>()->SetPlacement(placement);
        return o;
    }
    static RectPlacement At(float x, float y, float w, float h) {
        // Bottom-left corner at (x, y) of the parent, size w × h.
        return RectPlacement{{0, 0}, {0, 0}, {0, 0}, {x, y}, {w, h}};
    }
    // Window pixel of a canvas point (y up).
    static Vec2 Pixel(float x, float y) { return Canvas::CanvasToScreen({x, y}); }

    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace Orvanta::Engine::Testing
