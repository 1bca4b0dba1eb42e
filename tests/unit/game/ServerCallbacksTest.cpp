/*
 * Tests DispatchCallback on its own, without a world, queue or manager. Each test builds a
 * callback, passes it in with a set of targets and checks two results: which target was called and
 * which CallbackChain value came back. That value tells the queue whether to go on at once, wait
 * for a screen to close, or stop. Recorder supplies targets that write to a list, and the later
 * tests make them fail, leave them out or let them throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/ServerCallbacks.h"

namespace Orvanta::Game {
namespace {

// Leaving out the data gives an empty JSON object, not null, so a callback without members still
// has data of the usual shape.
Api::Callback Make(const std::string& type, Json::Ordered data = Json::Ordered::object()) {
    Api::Callback callback;
    callback.type = type;
    callback.data = std::move(data);
    return callback;
}

// Targets that write down what they were asked to do; shows succeed unless `showsFail`.
struct Recorder {
    std::vector<std::string> effects;
    bool showsFail = false;

    CallbackTargets Targets() {
        CallbackTargets t;
        // Builds one recording target for each kind of screen. The inner function holds its own
        // copy of the name, so it stays valid after this helper is gone. The effect is written
        // down before the result is returned, so a failed show leaves an entry too.
        auto show = [this](std::string name) {
            return [this, name](const Api::Callback&) {
                effects.push_back(name);
                return !showsFail;
            };
        };
        t.showPopup = [this](const Api::Callback&, Screens::PopupType popup) {
            // Indexed by the numeric value of PopupType, so the order here must follow the order
            // of that enum.
            static const char* const names[] = {"popup:message", "popup:match", "popup:rewarded",
                                                "popup:fullscreen"};
            effects.emplace_back(names[static_cast<int>(popup)]);
            return !showsFail;
        };
        t.showNotificationBanner = show("banner");
        t.showPanel = show("panel");
        t.showIncomingCall = show("call");
        t.showOffer = show("offer");
        t.particleBurst = [this](const std::string& image) { effects.push_back("burst:" + image); };
        t.scheduleNotification = [this](const std::string& id, const std::string& title,
                                        const std::string& message, int seconds) {
            // The fields are joined with bars so that one string comparison covers all four, and
            // an empty field shows up as two bars in a row.
            effects.push_back("schedule:" + id + "|" + title + "|" + message + "|" + std::to_string(seconds));
        };
        t.removeNotification = [this](const std::string& id) { effects.push_back("remove:" + id); };
        t.track = [this](const std::string& token, const std::string& name) {
            effects.push_back("track:" + token + "|" + name);
        };
        t.openHomePage = [this] { effects.emplace_back("home"); };
        t.openFeaturedStory = [this] { effects.emplace_back("story"); };
        t.showInterstitial = [this] { effects.emplace_back("interstitial"); };
        t.askForReview = [this] { effects.emplace_back("review"); };
        t.refresh = [this](const Json::Ordered&) { effects.emplace_back("refresh"); };
        return t;
    }
};

// One row of the table: the callback going in, then the single effect and the chain value expected
// from it.
struct Case {
    std::string type;
    Json::Ordered data;
    std::string effect;  // empty: none
    CallbackChain chain;
};

TEST(ServerCallbacks, EveryTypeHasItsEffectAndChainRule) {
    using O = Json::Ordered;
    // Screens the player has to close give OnClose, and effects that need no closing give AtOnce.
    // An unknown `ui` stops the chain for "message" and "bank" but not for "screen" and "ad", and
    // an unknown or empty type lets it go on. The rewarded ad is the exception among pop-ups: it
    // is shown, yet the chain continues at once.
    const std::vector<Case> cases = {
        {"message", O{{"ui", "popup"}}, "popup:message", CallbackChain::OnClose},
        {"message", O{{"ui", "notification"}}, "banner", CallbackChain::OnClose},
        {"message", O{{"ui", "fullscreen"}}, "popup:fullscreen", CallbackChain::OnClose},
        {"message", O{{"ui", "panel"}}, "panel", CallbackChain::OnClose},
        {"message", O{{"ui", "banner"}}, "", CallbackChain::Stops},
        {"message", O::object(), "", CallbackChain::Stops},
        {"match", O::object(), "popup:match", CallbackChain::OnClose},
        {"notification", O{{"id", "n1"}, {"title", "T"}, {"message", "M"}, {"time", 30}},
         "schedule:n1|T|M|30", CallbackChain::AtOnce},
        {"notification-delete", O{{"id", "n1"}}, "remove:n1", CallbackChain::AtOnce},
        {"adjust", O{{"event_id", "tok"}, {"name", "ev"}}, "track:tok|ev", CallbackChain::AtOnce},
        {"screen", O{{"ui", "gamesheet"}}, "home", CallbackChain::AtOnce},
        {"screen", O{{"ui", "story"}}, "story", CallbackChain::AtOnce},
        {"screen", O{{"ui", "shop"}}, "", CallbackChain::AtOnce},
        {"ad", O{{"ui", "interstitial"}}, "interstitial", CallbackChain::AtOnce},
        {"ad", O{{"ui", "rewarded"}}, "popup:rewarded", CallbackChain::AtOnce},
        {"ad", O{{"ui", "banner"}}, "", CallbackChain::AtOnce},
        {"bank", O{{"ui", "offer"}}, "offer", CallbackChain::OnClose},
        {"bank", O{{"ui", "shop"}}, "", CallbackChain::Stops},
        {"refresh", O::object(), "refresh", CallbackChain::AtOnce},
        {"toonFX", O{{"image", "http://x/star.png"}}, "burst:http://x/star.png", CallbackChain::AtOnce},
        {"incoming-call", O::object(), "call", CallbackChain::OnClose},
        {"in-app-rating", O::object(), "review", CallbackChain::AtOnce},
        {"teleport", O::object(), "", CallbackChain::AtOnce},
        {"", O::object(), "", CallbackChain::AtOnce},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.data.dump());
        // A new recorder for each row, so effects from one row cannot satisfy the next.
        Recorder recorder;
        const CallbackChain chain = DispatchCallback(Make(c.type, c.data), recorder.Targets());
        EXPECT_EQ(chain, c.chain);
        if (c.effect.empty()) {
            EXPECT_TRUE(recorder.effects.empty());
        } else {
            // Comparing the whole list also proves that no second target was called.
            EXPECT_EQ(recorder.effects, std::vector<std::string>{c.effect});
        }
    }
}

// A screen that could not be shown (no template, a panel with one button) must not hold the queue: nothing
// would ever close it.
TEST(ServerCallbacks, AScreenThatCannotBeShownHandsTheChainOnAtOnce) {
    // Each of these pairs gives OnClose when its screen is shown, as the table above has it. A
    // failed show must turn that into AtOnce.
    for (const auto& [type, ui] : std::vector<std::pair<std::string, std::string>>{{"message", "popup"},
                                                                                   {"message", "panel"},
                                                                                   {"match", ""},
                                                                                   {"bank", "offer"},
                                                                                   {"incoming-call", ""}}) {
        SCOPED_TRACE(type);
        Recorder recorder;
        recorder.showsFail = true;
        EXPECT_EQ(DispatchCallback(Make(type, Json::Ordered{{"ui", ui}}), recorder.Targets()),
                  CallbackChain::AtOnce);
        // The target was really called once; the chain value is not the result of skipping the
        // call.
        EXPECT_EQ(recorder.effects.size(), 1U);
    }
    // Missing targets count as screens that are not there.
    EXPECT_EQ(DispatchCallback(Make("match"), CallbackTargets{}), CallbackChain::AtOnce);
    // This type shows no screen, and a missing tracking target still lets the chain go on.
    EXPECT_EQ(DispatchCallback(Make("adjust"), CallbackTargets{}), CallbackChain::AtOnce);
}

TEST(ServerCallbacks, BadDataAndFailingEffectsNeverStopTheGame) {
    Recorder recorder;
    // A copy held by the test, so that single targets can be swapped for throwing ones further
    // down while the rest keep recording.
    CallbackTargets targets = recorder.Targets();
    // A data member of the wrong shape reads as absent; the other members are kept.
    EXPECT_EQ(DispatchCallback(
                  Make("notification", Json::Ordered{{"id", "n2"}, {"time", "soon"}, {"title", 5}}), targets),
              CallbackChain::AtOnce);
    // Data that is not an object at all.
    EXPECT_EQ(DispatchCallback(Make("message", Json::Ordered("popup")), targets), CallbackChain::Stops);
    // Traced through the first call: the id is kept, the number 5 is read as the text "5", the
    // absent message is empty, and "soon" is no number, so the time becomes 0.
    EXPECT_EQ(recorder.effects, (std::vector<std::string>{"schedule:n2|5||0"}));

    // Analytics or a screen that throws: logged, the chain goes on.
    targets.track = [](const std::string&, const std::string&) { throw std::runtime_error("sdk down"); };
    targets.showPanel = [](const Api::Callback&) -> bool { throw std::runtime_error("no layout"); };
    EXPECT_EQ(DispatchCallback(Make("adjust", Json::Ordered{{"name", "x"}}), targets), CallbackChain::AtOnce);
    // A panel normally gives OnClose. One that throws counts as not shown, because no screen is
    // there whose closing could move the queue on.
    EXPECT_EQ(DispatchCallback(Make("message", Json::Ordered{{"ui", "panel"}}), targets),
              CallbackChain::AtOnce);
}

}  // namespace
}  // namespace Orvanta::Game
