// A chapter saved on one script and resumed on an edited one: the position moves only when the saved step
// is gone or the history replay cannot reach it, and then to the nearest step that can be resumed.

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "StoryViewsFixture.h"
#include "json/Log.h"

namespace Orvanta::Story::Testing {
namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;

// Cafe: One, a pick (1 stores x = a), Two | Two-A, Two-B; Street: S1, S2, S3; Home: H1, H2 | H3 (ends).
constexpr const char* SCRIPT = R"({
  "scenario": {"sequences": [
    {"title": "Cafe", "plans": [
      {"dialogs": [
        {"type": "narrative", "display": [{"text": "One"}]},
        {"type": "me", "display": [
          {"text": "Yes", "choice": 1, "onclick": [{"action": "store", "params": {"action": "set", "key": "x", "value": "a"}}]},
          {"text": "No", "choice": 2}]},
        {"type": "narrative", "display": [{"text": "Two"}]}]},
      {"dialogs": [
        {"type": "narrative", "display": [{"text": "Two-A"}]},
        {"type": "narrative", "display": [{"text": "Two-B"}]}]}]},
    {"title": "Street", "plans": [{"dialogs": [
      {"type": "narrative", "display": [{"text": "S1"}]},
      {"type": "narrative", "display": [{"text": "S2"}]},
      {"type": "narrative", "display": [{"text": "S3"}]}]}]},
    {"title": "Home", "plans": [
      {"dialogs": [
        {"type": "narrative", "display": [{"text": "H1"}]},
        {"type": "narrative", "display": [{"text": "H2"}]}]},
      {"dialogs": [
        {"type": "narrative", "display": [{"text": "H3", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]}]}]},
  "infos": {"userData": {"game_id": 12,
    "chapters": [{"chapter_slug": "ch-1", "sequence_num": 1, "plan_num": 1, "dialog_num": 0}],
    "choices": [], "inputs": {}}},
  "chapter": {"id": 345, "slug": "ch-1", "mode": "chat"},
  "assets": {}
})";

Json::Ordered Narrative(const std::string& text) {
    return Json::Ordered{{"type", "narrative"}, {"display", Json::Ordered::array({{{"text", text}}})}};
}

class StoryResumeTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        MakePlayer();
        Services().reportError = [this](const std::string& text) { reports.push_back(text); };
    }

    std::string Text() const { return player->Parser()->GetCurrentState().bubbleText.value_or(""); }
    void TapUntil(const std::string& text) {
        for (int i = 0; i < 20 && Text() != text; ++i) {
            auto* view = static_cast<TestStoryView*>(player->currentStoryView.Get());
            if (player->Parser()->GetCurrentState().bubbleType == BubbleType::ChoicesNormal) {
                view->ProcessChoice(1, 0, "Yes");
            } else {
                view->ProcessTap();
            }
            World::RunFrames(2);
        }
        ASSERT_EQ(Text(), text);
    }

    // The first run: plays the script up to `text` (taking option 1 on the way) and returns the device's
    // saved-state document.
    Json::Ordered SaveAt(const std::string& text) {
        Start(SCRIPT);
        TapUntil(text);
        return *Json::Parse<Json::Ordered>(LocalSave().value_or("{}"));
    }

    // The next opening, as the server serves it: the edited script with the player's saved data.
    void ResumeOn(const std::function<void(Json::Ordered& sequences)>& edit, const Json::Ordered& save) {
        Json::Ordered document = *Json::Parse<Json::Ordered>(SCRIPT);
        edit(document["scenario"]["sequences"]);
        document["infos"]["userData"] = save["data"];
        chat->shown.clear();
        Start(document.dump());
    }

    const Json::Ordered& Progress() const { return player->Parser()->GetCurrentProgress(); }
    std::vector<std::string> reports;
};

TEST_F(StoryResumeTest, AnEditedScriptResumesAtTheNearestStepThatStillExists) {
    struct Case {
        const char* what;
        const char* savedAt;
        std::function<void(Json::Ordered&)> edit;
        const char* resumedAt;
        size_t history;  // steps replayed before the resumed one
        const char* where;
    };
    const std::vector<Case> cases{
        {"the saved dialog removed", "S3",
         [](Json::Ordered& s) {
             auto& dialogs = s[1]["plans"][0]["dialogs"];
             dialogs.erase(dialogs.begin() + 1, dialogs.end());
         },
         "S1", 5, "the start of its plan"},
        {"the saved plan removed", "H3", [](Json::Ordered& s) { s[2]["plans"].erase(1); }, "H1", 8,
         "the start of its sequence"},
        {"the saved sequence removed", "H2", [](Json::Ordered& s) { s.erase(2); }, "One", 0,
         "the start of the chapter"},
        {"an ending inserted before the saved dialog (the replay cannot pass it)", "S3",
         [](Json::Ordered& s) {
             Json::Ordered end = Narrative("The end");
             end["display"][0]["onclick"] = {{{"action", "end"}, {"params", {{"value", "chapter"}}}}};
             auto& dialogs = s[1]["plans"][0]["dialogs"];
             dialogs.insert(dialogs.begin() + 1, end);
         },
         "S1", 5, "the start of its plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        const Json::Ordered save = SaveAt(c.savedAt);
        Log::Capture log;
        ResumeOn(c.edit, save);
        EXPECT_EQ(Text(), c.resumedAt);
        EXPECT_EQ(chat->historySize, c.history);
        ASSERT_FALSE(chat->shown.empty());
        EXPECT_EQ(chat->shown.back().bubbleText, c.resumedAt);
        // Nothing the player did is lost.
        EXPECT_EQ(player->Parser()->GetInputs(), save["data"]["inputs"]);
        EXPECT_EQ(player->Parser()->GetChoices(), save["data"]["choices"]);
        EXPECT_EQ(player->Parser()->GetInputs().value("x", ""), "a");
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_THAT(reports[0], HasSubstr(c.where));
        EXPECT_TRUE(log.Contains(Log::Level::Warning, reports[0]));
        // The next save names the script it was resumed on.
        const Json::Ordered next = *Json::Parse<Json::Ordered>(LocalSave().value_or("{}"));
        EXPECT_EQ(next["data"]["chapters"][0][StoryPlayer::SCRIPT_FINGERPRINT_KEY],
                  Progress()[StoryPlayer::SCRIPT_FINGERPRINT_KEY]);
        EXPECT_NE(Progress()[StoryPlayer::SCRIPT_FINGERPRINT_KEY],
                  save["data"]["chapters"][0][StoryPlayer::SCRIPT_FINGERPRINT_KEY]);
    }
}

TEST_F(StoryResumeTest, AnInsertedDialogBeforeAReachableSavedStepKeepsThePosition) {
    const Json::Ordered save = SaveAt("S3");
    ResumeOn(
        [](Json::Ordered& s) {
            auto& dialogs = s[1]["plans"][0]["dialogs"];
            dialogs.insert(dialogs.begin(), Narrative("S0"));
        },
        save);
    // The saved numbers still name a step the replay reaches: it is kept, and nothing is reported.
    EXPECT_EQ(Progress()["sequence_num"], 2);
    EXPECT_EQ(Progress()["dialog_num"], 2);
    EXPECT_EQ(Text(), "S2");
    EXPECT_EQ(chat->historySize, 7U);
    EXPECT_TRUE(reports.empty());
}

TEST_F(StoryResumeTest, AChangedResumeIsReportedOncePerChapterAndScript) {
    const Json::Ordered save = SaveAt("H2");
    const auto removeHome = [](Json::Ordered& s) { s.erase(2); };
    ResumeOn(removeHome, save);
    ResumeOn(removeHome, save);  // the same old save again, on the same script
    EXPECT_EQ(Text(), "One");
    EXPECT_EQ(reports.size(), 1U);
    // Another edit is another script: reported again.
    ResumeOn(
        [](Json::Ordered& s) {
            s.erase(2);
            s[0]["title"] = "Cafe at night";
        },
        save);
    EXPECT_EQ(reports.size(), 2U);
}

TEST_F(StoryResumeTest, SavesWithoutAFingerprintOrOnTheSameScriptResumeAsSaved) {
    Json::Ordered save = SaveAt("H2");
    // The same script: as saved, with its whole history.
    ResumeOn([](Json::Ordered&) {}, save);
    EXPECT_EQ(Text(), "H2");
    EXPECT_EQ(chat->historySize, 9U);
    // A save made before fingerprints: nothing to compare, the position is left as it was saved.
    save["data"]["chapters"][0].erase(StoryPlayer::SCRIPT_FINGERPRINT_KEY);
    ResumeOn([](Json::Ordered& s) { s.erase(2); }, save);
    EXPECT_EQ(Progress()["sequence_num"], 3);
    EXPECT_EQ(Progress()["dialog_num"], 1);
    EXPECT_THAT(reports, Each(Not(HasSubstr("script changed"))));
    EXPECT_TRUE(Progress()[StoryPlayer::SCRIPT_FINGERPRINT_KEY].is_string());
}

}  // namespace
}  // namespace Orvanta::Story::Testing
