#pragma once
// What the request pipeline hands to its neighbours: the screen stack's queue of server-pushed callbacks
// and the loading panel's network-error notice. The screen stack and the loading panel implement these;
// until they are connected the pipeline logs what it would have handed over.

#include <string>
#include <vector>

#include "app/Envelope.h"

namespace Orvanta::Api {

class CallbackQueue {
public:
    virtual ~CallbackQueue() = default;
    // Appends `callbacks` in order to the pending list and shows the next one unless a callback pop-up is
    // already open.
    virtual void AddCallbackList(const std::vector<Callback>& callbacks) = 0;
};

class NetworkErrorNotice {
public:
    virtual ~NetworkErrorNotice() = default;
    // Shows the transient network-error notice. Title and message are not shown.
    virtual void NewNetworkError(const std::string& title, const std::string& message) = 0;
};

}  // namespace Orvanta::Api
