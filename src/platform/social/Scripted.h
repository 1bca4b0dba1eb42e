#pragma once
// How a test double of an SDK role answers one kind of call: succeed, fail, cancel, or never, after a
// delay on the engine's clock (unscaled seconds; 0 is the next frame, so a late answer is a larger delay).
//
//   fake.login = {.reply = Reply::Cancel};
//   fake.graph = {.reply = Reply::Succeed, .delaySeconds = 5};   // answers late
//   fake.init = {.reply = Reply::Never};                          // keeps the caller waiting

#include <string>

namespace Orvanta::Platform::Social {

enum class Reply {
    Succeed,
    Fail,    // answers with `error`
    Cancel,  // answers that the player cancelled (where the call has no cancel, as a failure)
    Never,   // keeps the callback and never calls it
};

struct Scripted {
    Reply reply = Reply::Succeed;
    double delaySeconds = 0;
    std::string error = "Scripted failure";
};

}  // namespace Orvanta::Platform::Social
