#pragma once
// An event with arguments, raised by a manager to whoever subscribed (the account screen listens to the
// social login's profile events). Raising calls the listeners synchronously, in order of subscription; a
// listener added or removed while the event is being raised takes effect from the next raise.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Orvanta::Services {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = uint64_t;

    ListenerId Add(Listener listener) {
        listeners_.emplace_back(nextId_, std::move(listener));
        return nextId_++;
    }
    // False for an unknown id (already removed).
    bool Remove(ListenerId id) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (it->first == id) {
                listeners_.erase(it);
                return true;
            }
        }
        return false;
    }
    void Raise(Args... args) const {
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners) {
            if (listener) {
                listener(args...);
            }
        }
    }
    size_t ListenerCount() const { return listeners_.size(); }
    void Clear() { listeners_.clear(); }

private:
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    ListenerId nextId_ = 1;
};

}  // namespace Orvanta::Services
