#pragma once
// The scriptable test double of Sign in with Apple (AppleSignIn.h): answers as `signIn` says
// (Scripted.h) with `credential`, and records the scopes asked for.

#include <vector>

#include "platform/social/AppleSignIn.h"
#include "platform/social/Deferred.h"
#include "platform/social/Scripted.h"

namespace Orvanta::Platform::Social {

class FakeAppleSignIn final : public AppleSignIn {
public:
    Scripted signIn;
    bool supported = true;
    AppleCredential credential{.userId = "001234.apple-player",
                               .email = "player@privaterelay.example.test",
                               .fullName = "Test Player",
                               .identityToken = "fake-identity-token",
                               .authorizationCode = "fake-authorization-code"};

    std::vector<std::vector<std::string>> requests;
    size_t Unanswered() const { return held_; }

    bool IsSupported() const override { return supported; }
    void SignIn(const std::vector<std::string>& scopes, Callback callback) override;

private:
    size_t held_ = 0;
    Deferred later_;
};

}  // namespace Orvanta::Platform::Social
