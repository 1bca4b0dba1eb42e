#pragma once
// Application-wide events without arguments. Raising an event calls its listeners synchronously, in order
// of subscription; with no listener it does nothing. A listener added or removed while the event is being
// raised takes effect from the next raise.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Orvanta {

class ActionEvent {
public:
    using ListenerId = uint64_t;

    ListenerId Add(std::function<void()> listener);
    // False for an unknown id (already removed).
    bool Remove(ListenerId id);
    void Raise() const;
    size_t ListenerCount() const { return listeners_.size(); }
    void Clear() { listeners_.clear(); }

private:
    std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
    ListenerId nextId_ = 1;
};

class ActionEvents {
public:
    ActionEvents() = delete;

    static inline ActionEvent OnLoginPlayer;
    static inline ActionEvent OnLogoutPlayer;
    static inline ActionEvent OnLanguageChanged;
    static inline ActionEvent OnUserDeleted;
    static inline ActionEvent OnCurrencyAmountUpdated;
    static inline ActionEvent OnGameLoadedCompletely;
    static inline ActionEvent OnProfileCountersUpdated;

    static void LoginPlayer() { OnLoginPlayer.Raise(); }
    static void LogoutPlayer() { OnLogoutPlayer.Raise(); }
    static void LanguageChanged() { OnLanguageChanged.Raise(); }
    static void DeleteUser() { OnUserDeleted.Raise(); }
    static void CurrencyAmountUpdated() { OnCurrencyAmountUpdated.Raise(); }
    static void GameLoadedCompletely() { OnGameLoadedCompletely.Raise(); }
    static void ProfileCountersUpdated() { OnProfileCountersUpdated.Raise(); }

    // Removes every listener of every event (a test's clean start, a full restart).
    static void ClearAll();
};

}  // namespace Orvanta
