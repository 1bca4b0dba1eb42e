/*
 * Keeps the listeners of an event as id and callback pairs in a vector: Add appends, Remove
 * searches by id, and Raise calls the non-empty callbacks from a copy.
 */
#include "app/ActionEvents.h"

#include <algorithm>

namespace Orvanta {

ActionEvent::ListenerId ActionEvent::Add(std::function<void()> listener) {
    // Ids come from a counter that only grows, so a removed listener's id is not reused and a
    // repeated Remove finds nothing.
    ListenerId id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

bool ActionEvent::Remove(ListenerId id) {
    auto it =
        std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; });
    if (it == listeners_.end()) {
        return false;
    }
    listeners_.erase(it);
    return true;
}

void ActionEvent::Raise() const {
    // A copy, so that listeners may subscribe or unsubscribe while they run.
    auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        // Calling an empty std::function would throw std::bad_function_call.
        if (listener) {
            listener();
        }
    }
}

void ActionEvents::ClearAll() {
    for (ActionEvent* e : {&OnLoginPlayer, &OnLogoutPlayer, &OnLanguageChanged, &OnUserDeleted,
                           &OnCurrencyAmountUpdated, &OnGameLoadedCompletely, &OnProfileCountersUpdated}) {
        e->Clear();
    }
}

}  // namespace Orvanta
