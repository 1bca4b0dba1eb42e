/*
 * Schedules both reveals from Start; each timer holds a handle and skips an element that is gone.
 */
#include "ui/LoadingAnimation.h"

#include "engine/Timers.h"

namespace Orvanta::UI {

void LoadingAnimation::Start() {
    auto reveal = [](Engine::Handle<Engine::SceneObject> object) {
        return [object] {
            if (object) {
                object->SetActive(true);
            }
        };
    };
    Engine::Invoke(this, STEP, reveal(object01));
    // Counted from Start, not from the first reveal: 2 * 0.2 = 0.4 s.
    Engine::Invoke(this, 2 * STEP, reveal(object02));
}

}  // namespace Orvanta::UI
