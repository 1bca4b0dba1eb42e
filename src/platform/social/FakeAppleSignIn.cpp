/*
 * Answers a sign-in from a script: the scopes are recorded, then the callback is queued for the
 * scripted delay, or dropped and counted when the reply is Never.
 */
#include "platform/social/FakeAppleSignIn.h"

namespace Orvanta::Platform::Social {

void FakeAppleSignIn::SignIn(const std::vector<std::string>& scopes, Callback callback) {
    requests.push_back(scopes);
    if (signIn.reply == Reply::Never) {
        ++held_;
        return;
    }
    // Script and credential are copied at the call, so a test that changes them while this answer
    // waits affects only later sign-ins.
    later_.After(signIn.delaySeconds,
                 [script = signIn, credential = credential, callback = std::move(callback)] {
                     switch (script.reply) {
                         case Reply::Succeed:
                             callback({.status = AppleSignInStatus::Succeeded, .credential = credential});
                             return;
                         case Reply::Cancel:
                             callback({.status = AppleSignInStatus::Cancelled, .error = "User cancelled"});
                             return;
                         default:
                             callback({.status = AppleSignInStatus::Failed, .error = script.error});
                     }
                 });
}

}  // namespace Orvanta::Platform::Social
