/*
 * Plays the social network from scripts. A scripted call is recorded at once, then Schedule queues
 * an answer that fills a result according to the reply and hands it to the callback. The state
 * behind IsInitialized and CurrentAccessToken changes when the answer runs, not when the call is
 * made, so a test has to let the frame loop run before it looks.
 */
#include "platform/social/FakeSocialLogin.h"

namespace Orvanta::Platform::Social {

bool FakeSocialLogin::Schedule(const Scripted& script, std::function<void()> answer) {
    if (script.reply == Reply::Never) {
        ++held_;
        return false;
    }
    later_.After(script.delaySeconds, std::move(answer));
    return true;
}

void FakeSocialLogin::Init(InitCallback onInitComplete) {
    ++initCalls;
    Schedule(init, [this, ok = init.reply == Reply::Succeed, onInitComplete = std::move(onInitComplete)] {
        // Set before the callback runs, so the callback already sees the new state. A failing
        // script also clears a state that was true before.
        initialized_ = ok;
        if (onInitComplete) {
            onInitComplete();
        }
    });
}

void FakeSocialLogin::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                               LoginCallback callback) {
    loginPermissions.push_back(permissions);
    Schedule(login, [this, script = login, callback = std::move(callback)] {
        LoginResult result;
        switch (script.reply) {
            case Reply::Succeed:
                // Unlike the script, signInOnSuccess and loginToken are read when the answer runs,
                // so changing them during the delay still counts. The token is in place before the
                // callback asks for it.
                if (signInOnSuccess) {
                    SetLoggedIn(loginToken);
                }
                result.rawResult = R"({"user_id":")" + loginToken.userId + R"("})";
                break;
            case Reply::Cancel:
                result.cancelled = true;
                result.rawResult = R"({"cancelled":true})";
                break;
            default:
                result.error = script.error;
                result.rawResult = R"({"error":"scripted"})";
        }
        callback(result);
    });
}

void FakeSocialLogin::GraphRequest(const std::string& path, Http::Method method, GraphCallback callback) {
    graphRequests.emplace_back(path, method);
    Schedule(graph, [script = graph, raw = graphResult, callback = std::move(callback)] {
        if (script.reply == Reply::Succeed && !raw) {
            callback(std::nullopt);
            return;
        }
        GraphResult result;
        if (script.reply == Reply::Cancel) {
            result.cancelled = true;
        } else if (script.reply == Reply::Fail) {
            result.error = script.error;
        } else {
            result.rawResult = *raw;
            auto parsed = Json::Parse<Json::Value>(*raw);
            // Only a JSON object fills the dictionary. With an answer such as "[1]" or broken
            // text, rawResult holds the text and the dictionary keeps its default.
            if (parsed && parsed->is_object()) {
                result.resultDictionary = std::move(*parsed);
            }
        }
        callback(result);
    });
}

void FakeSocialLogin::LogOut() {
    // Takes effect at once and leaves queued answers alone: a sign-in still waiting can sign the
    // player in again afterwards.
    ++logoutCalls;
    SetLoggedIn(std::nullopt);
}

void FakeSocialLogin::FetchDeferredAppLinkData(AppLinkCallback callback) {
    ++appLinkCalls;
    Schedule(appLink, [script = appLink, url = appLinkUrl, callback = std::move(callback)] {
        AppLinkResult result;
        if (script.reply == Reply::Succeed) {
            result.url = url;
        } else {
            result.error = script.error;
        }
        callback(result);
    });
}

void FakeSocialLogin::FeedShare(const FeedShareParams& params, ShareCallback callback) {
    shares.push_back(params);
    Schedule(share, [script = share, postId = sharePostId, callback = std::move(callback)] {
        ShareResult result;
        if (script.reply == Reply::Succeed) {
            result.postId = postId;
        } else if (script.reply == Reply::Cancel) {
            result.cancelled = true;
        } else {
            result.error = script.error;
        }
        callback(result);
    });
}

}  // namespace Orvanta::Platform::Social
