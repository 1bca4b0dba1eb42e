#pragma once
// Reveals two elements one after the other, 0.2 s apart, when its element first becomes active (a growing
// row of dots): `object01` at 0.2 s, `object02` at 0.4 s. Runs once; both stay visible.

#include "engine/Component.h"

namespace Orvanta::UI {

class LoadingAnimation : public Engine::Cloneable<LoadingAnimation> {
public:
    static constexpr double STEP = 0.2;

    Engine::Handle<Engine::SceneObject> object01;
    Engine::Handle<Engine::SceneObject> object02;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(object01);
        visit(object02);
    }

protected:
    void Start() override;
};

}  // namespace Orvanta::UI
