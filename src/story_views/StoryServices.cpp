/*
 * Keeps the process-wide set of story hooks, along with helpers that check server answers, pass
 * user data on and raise the network notice. The helpers look hooks up at call time, so a replaced
 * hook counts from the next call.
 */
#include "story_views/StoryServices.h"

#include "app/ActionEvents.h"
#include "server/ClientServerManager.h"

namespace Orvanta::Story {

StoryServicesSet& Services() {
    static StoryServicesSet services;
    return services;
}

bool HasErrorMessages(const Json::Value& answer) {
    const Json::Value* errors = Json::Find(answer, "errors");
    if (errors == nullptr || !errors->is_object()) {
        return false;
    }
    const Json::Value* messages = Json::Find(*errors, "messages");
    return messages != nullptr && messages->is_array() && !messages->empty();
}

void UpdateUserFrom(const Json::Value& payload) {
    const Json::Value* user = Json::Find(payload, "user");
    if (user == nullptr || !user->is_object()) {
        return;
    }
    if (StoryAccount* account = Services().account) {
        account->UpdateUser(*user);
    }
    // Raised after the update so that listeners read the new balances, and also when no account is
    // set.
    ActionEvents::CurrencyAmountUpdated();
}

void ShowNetworkErrorNotice() {
    if (Services().networkErrorNotice) {
        Services().networkErrorNotice();
    } else {
        Api::ClientServerManager::Instance().NewNetworkError("", "");
    }
}

}  // namespace Orvanta::Story
