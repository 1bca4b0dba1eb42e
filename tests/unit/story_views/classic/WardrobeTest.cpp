// The wardrobe of a classic chapter, played through the packaged layout: browsing, prices, unlocks, the one
// outfit save, and what the player can do when the server does not go along.

#include <gmock/gmock.h>

#include <filesystem>

#include "ClassicFixture.h"
#include "json/Log.h"
#include "ui/MessageBoxScreen.h"
#include "ui/UiComponents.h"

namespace Orvanta::Story::Testing {
namespace {

using ::testing::ElementsAre;
using UI::MessageBoxScreen;

// Bottom: a free skirt (21), silk for 2 diamonds (22), lace for 5 coins (23); Top: the free apron (11). The
// first category's options are not the second's.
constexpr const char* WARDROBE = R"({"type": "wear", "display": [
    {"title": "Bottom", "options": {"story_id": 7, "target": "avatar", "outfit": "default"}, "items": [
      {"id": 21, "variant": "skirt", "currency": "soft", "amount": 0},
      {"id": 22, "variant": "silk", "currency": "hard", "amount": 2},
      {"id": 23, "variant": "lace", "currency": "soft", "amount": 5}]},
    {"title": "Top", "options": {"target": "someone else"}, "items": [
      {"id": 11, "variant": "apron", "currency": "soft", "amount": 0}]}]},
  {"type": "narrative", "display": [{"text": "After"}]})";

// The ids match those of WARDROBE. The path root and the url join to one name, so item 21 with
// "w/" and "skirt.png" is "w/skirt.png", the name under which the tests set a picture's size or
// make it missing.
constexpr const char* OBJECTS = R"({"objects": [
    {"id": 11, "asset": {"path_root": "w/", "files": [{"key": "default", "url": "apron.png"}]}},
    {"id": 21, "asset": {"path_root": "w/", "files": [{"key": "default", "url": "skirt.png"}]}},
    {"id": 22, "asset": {"path_root": "w/", "files": [{"key": "default", "url": "silk.png"}]}},
    {"id": 23, "asset": {"path_root": "w/", "files": [{"key": "default", "url": "lace.png"}]}}]})";

// An answer that counts as a successful save: no errors, and the success code. Status 200 alone
// does not do, as the last case of the failure test shows. The avatar inside lists w/skirt.png,
// which the save test then looks for in the player's avatar.
constexpr const char* SAVED =
    R"({"errors": {"messages": []}, "payload": {"message": {"code": "STORE_UPDATE_SUCCESS"},
    "assets": {"avatar": {"asset": {"path_root": "c/", "files": {}, "appearence": {"default": ["w/skirt.png"]}}}}}})";

class WardrobeTest : public ClassicTest {
protected:
    // The UI components are registered before the classic view and the message box are loaded from
    // their layouts. The box is needed because failures are put to the player through
    // MessageBoxScreen::Instance().
    void SetUp() override {
        ClassicTest::SetUp();
        UI::RegisterUiComponents();
        ASSERT_NE(LoadClassicView(), nullptr);
        Engine::LayoutLoadResult box = Engine::LayoutLoader::LoadFile("layouts/ui/message_box.json");
        ASSERT_TRUE(box) << box.error;
        // Every key comes back unchanged except the one for missing coins. A test can therefore
        // compare a message with its key, and still see that the refusal for the balance goes
        // through localization.
        UI::Services().localize = [](std::string_view key, bool) {
            return key == "NOT_ENOUGH_SOFT_CURRENCY" ? std::string("You do not have enough coins.")
                                                     : std::string(key);
        };
    }
    // The chapter needs some time before its bubble can be looked up. A failed assertion here only
    // leaves Open, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well. A second Open in
    // one test starts a new chapter and sets the wardrobe pointer again.
    void Open(const std::string& dialogs = WARDROBE, const std::string& assets = OBJECTS) {
        Start(ClassicChapter(dialogs, assets));
        World::RunFor(1.5);
        wardrobe = Sub<WearBubbleView>();
        ASSERT_NE(wardrobe, nullptr);
    }
    bool Shows(const Engine::Button* button) const { return button->GetSceneObject().ActiveSelf(); }
    // Time runs on after the press, so a check that follows sees the result and not the state of
    // the same frame.
    void Press(Engine::Button* button) {
        button->Press();
        World::RunFor(0.6);
    }
    // The price button is also the confirm button, for free pieces too. It takes the item on show
    // and moves to the next category, or sends the outfit when the category is the last one.
    void Confirm() { Press(wardrobe->btnCost.Get()); }
    MessageBoxScreen* Box() const { return MessageBoxScreen::Instance(); }
    bool BoxOpen() const { return Box()->PopupState(); }
    // The fade time passes first, then the click handler is called directly and not through the
    // button. Thus "no" can be answered even where the box hides its No button. Any value other
    // than DIALOG_YES counts as no.
    void Answer(int answer) {
        World::RunFor(MessageBoxScreen::FADE_TIME);
        answer == MessageBoxScreen::DIALOG_YES ? Box()->OnYesClickEvent() : Box()->OnNoClickEvent();
        World::RunFor(0.3);
    }
    std::string Title() const { return wardrobe->typeWriterEffect->Whole(); }

    // Null until Open has found the bubble.
    WearBubbleView* wardrobe = nullptr;
};

TEST_F(WardrobeTest, ArrowsAndThePositionTextFollowTheItemOnShow) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(Bubble::IsVisible(*wardrobe));
    EXPECT_FALSE(view->isTapable) << "the wardrobe waits for its save";
    EXPECT_EQ(Title(), "Bottom");
    // One row for each item of Bottom, in order. The free skirt has no badge, so its empty price
    // is never compared.
    struct Step {
        const char* count;
        bool previous;
        bool next;
        bool badge;
        const char* price;
    } steps[] = {{"Choice (1/3)", false, true, false, ""},
                 {"Choice (2/3)", true, true, true, "2"},
                 {"Choice (3/3)", true, false, true, "5"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.count);
        EXPECT_EQ(wardrobe->txtCount->GetText(), s.count);
        EXPECT_EQ(Shows(wardrobe->arrowLeft.Get()), s.previous);
        EXPECT_EQ(Shows(wardrobe->arrowRight.Get()), s.next);
        EXPECT_EQ(wardrobe->costObj->ActiveSelf(), s.badge);
        if (s.badge) {
            EXPECT_EQ(wardrobe->txtCost->GetText(), s.price);
        }
        // The last row has no next arrow, so the loop ends with lace on show, and the icon checks
        // below start from there.
        if (s.next) {
            Press(wardrobe->arrowRight.Get());
        }
    }
    // The price shows the icon of its currency; the layout names packaged pictures.
    for (const std::string& name : {wardrobe->softCurrencyName, wardrobe->hardCurrencyName}) {
        // The layout gives the names without an extension.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) /
                                                     (name + ".png")))
            << name;
    }
    // Two separate sprite objects let the pointer comparison tell the currencies apart. The item
    // on show must be drawn again to pick them up: lace costs coins, and one step to the left silk
    // costs diamonds.
    wardrobe->softCurrency = std::make_shared<Engine::Sprite>(Engine::SpriteDef{});
    wardrobe->hardCurrency = std::make_shared<Engine::Sprite>(Engine::SpriteDef{});
    wardrobe->ShowChoiceItem();
    EXPECT_EQ(wardrobe->costIcon->sprite, wardrobe->softCurrency);
    Press(wardrobe->arrowLeft.Get());
    EXPECT_EQ(wardrobe->costIcon->sprite, wardrobe->hardCurrency);

    // A category of one item has no arrow.
    Press(wardrobe->arrowLeft.Get());
    // The free skirt is on show again, so this needs no unlock and leads straight to Top.
    Confirm();
    EXPECT_EQ(Title(), "Top");
    EXPECT_EQ(wardrobe->txtCount->GetText(), "Choice (1/1)");
    EXPECT_FALSE(Shows(wardrobe->arrowLeft.Get()));
    EXPECT_FALSE(Shows(wardrobe->arrowRight.Get()));
}

TEST_F(WardrobeTest, ThePreviewShowsTheConfirmedPiecesUnderTheCandidate) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Both pictures have the same size, so the apron covers the skirt fully and the pixel at (0,
    // 0) tells which one is on top.
    pictures.sizes["w/skirt.png"] = {24, 48};
    pictures.sizes["w/apron.png"] = {24, 48};
    // Open has already shown the skirt before its size was set. Going right and back shows it
    // anew.
    Press(wardrobe->arrowRight.Get());
    Press(wardrobe->arrowLeft.Get());
    const Engine::Texture* alone = wardrobe->image->sprite->GetTexture().get();
    EXPECT_EQ(alone->At(0, 0), FakePictures::ColourOf("w/skirt.png"))
        << "the first category: the candidate alone";
    // From here on the list holds only what the layered preview asks for: the confirmed skirt
    // first, then the apron as the candidate.
    pictures.textureUrls.clear();
    Confirm();
    EXPECT_THAT(pictures.textureUrls, ElementsAre("w/skirt.png", "w/apron.png"));
    const Engine::Texture* layered = wardrobe->image->sprite->GetTexture().get();
    EXPECT_EQ(layered->Width(), 24);
    EXPECT_EQ(layered->At(0, 0), FakePictures::ColourOf("w/apron.png")) << "the candidate on top";
}

TEST_F(WardrobeTest, FreePiecesAreTakenAndTheOutfitIsSavedInOneCall) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The first press takes the skirt and goes on to Top, the second takes the apron and sends the
    // outfit, since no category is left.
    Confirm();
    Confirm();
    EXPECT_TRUE(server.Of("wear").empty()) << "free pieces need no unlock";
    ASSERT_EQ(server.Of("outfit").size(), 1u);
    EXPECT_FALSE(wardrobe->IsConfirmEnabled()) << "the last category waits for the save";
    // The pieces are listed in the order of the categories, each with its id and variant.
    const Json::Value body = Body(server.Of("outfit")[0]);
    EXPECT_EQ(body["items_id"],
              *Json::Parse(R"([{"id": 21, "variant": "skirt"}, {"id": 11, "variant": "apron"}])"));
    EXPECT_EQ(body["options"], *Json::Parse(R"({"story_id": 7, "target": "avatar", "outfit": "default"})"))
        << "the first category's options, even where a later one has its own";
    Confirm();
    EXPECT_EQ(server.Of("outfit").size(), 1u) << "pressed again while the save is on its way";

    // The answer is held back until here, so the checks above see the wardrobe while it waits.
    // Success hides the bubble and the story goes on to the narrative.
    server.Of("outfit")[0].answer(SAVED, 200);
    World::RunFor(1.5);
    EXPECT_FALSE(Bubble::IsVisible(*wardrobe));
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleText, "After");
    // If there is no avatar image, the empty list makes this check fail instead of reading a
    // missing value.
    EXPECT_THAT(player->GetAvatarImage("default", "default").value_or(std::vector<std::string>{}),
                ::testing::Contains("w/skirt.png"))
        << "the saved outfit replaces the avatar";
}

// Only the item's own currency counts, and a balance equal to the price is enough: 5 coins buy
// lace for 5, while 4 coins do not, even with 99 diamonds.
TEST_F(WardrobeTest, APaidPieceIsUnlockedOnlyWhenItsBalanceIsEnough) {
    struct Case {
        const char* name;
        int right;  // presses of the next arrow
        int soft;
        int hard;
        bool sent;
    } cases[] = {
        {"coins exactly the price", 2, 5, 0, true},
        {"coins one short", 2, 4, 99, false},
        {"diamonds enough", 1, 0, 2, true},
        {"diamonds short", 1, 99, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fake server, so the calls of the case before must go or the counts
        // below would include them.
        server.calls.clear();
        account.soft = c.soft;
        account.hard = c.hard;
        ASSERT_NO_FATAL_FAILURE(Open());
        // From the skirt, one press leads to silk (22) and two lead to lace (23).
        for (int i = 0; i < c.right; ++i) {
            Press(wardrobe->arrowRight.Get());
        }
        Confirm();
        ASSERT_EQ(server.Of("wear").size(), c.sent ? 1u : 0u);
        // A sent unlock blocks the button until it is answered. With too low a balance nothing is
        // under way, so the button stays usable. In both cases the category does not change yet.
        EXPECT_EQ(wardrobe->IsConfirmEnabled(), !c.sent);
        EXPECT_EQ(Title(), "Bottom");
        if (c.sent) {
            EXPECT_EQ(server.Of("wear")[0].gameId, 7);
            EXPECT_EQ(server.Of("wear")[0].second, 70);
            EXPECT_EQ(Body(server.Of("wear")[0])["item_id"], c.right == 2 ? 23 : 22);
            // The server's balances show at once; the wardrobe does not lower them itself.
            server.Of("wear")[0].answer(
                R"({"errors": {"messages": []}, "payload": {"user": {"soft_currency": 0,
                "hard_currency": 0}}})",
                200);
            World::RunFor(0.6);
            EXPECT_EQ(account.soft, 0);
            EXPECT_EQ(Title(), "Top");
        } else {
            // A refusal on the spot takes nothing from either balance.
            EXPECT_EQ(account.soft, c.soft);
            EXPECT_EQ(account.hard, c.hard);
        }
    }
}

// Every case is played twice, once with yes and once with no. A retry must repeat the same
// request, and any other way out must give the button back.
TEST_F(WardrobeTest, AFailedUnlockOrSaveOffersToTryAgain) {
    struct Case {
        const char* name;
        bool save;  // the save fails, not the unlock
        // Not used when there is no answer, hence the 0 in those rows.
        int status;
        const char* body;  // nullptr: no answer at all
        const char* message;
        // True where the box has a No button and yes sends the request again. A refusal for the
        // balance only informs, so both answers merely close the matter.
        bool retry;
    } cases[] = {
        {"unlock answered 500", false, 500, R"({"errors": {"messages": [{"code": "INJECTED_FAULT"}]}})",
         "WARDROBE_UNLOCK_FAILED", true},
        {"unlock answered 200 with errors", false, 200, R"({"errors": {"messages": [{"code": "X"}]}})",
         "WARDROBE_UNLOCK_FAILED", true},
        {"unlock without an answer", false, 0, nullptr, "NETWORK_PROBLEM_RETRY_ASK", true},
        {"unlock refused for the balance", false, 402,
         R"({"errors": {"messages": [{"code": "NOT_ENOUGH_SOFT_CURRENCY"}]}})",
         "You do not have enough coins.", false},
        {"save answered 422", true, 422, R"({"errors": {"messages": [{"code": "ITEMS_REQUIRED"}]}})",
         "WARDROBE_SAVE_FAILED", true},
        {"save without an answer", true, 0, nullptr, "NETWORK_PROBLEM_RETRY_ASK", true},
        {"save answered 200 without the success code", true, 200,
         R"({"errors": {"messages": []}, "payload": {"message": {"code": "SOMETHING_ELSE"}}})",
         "WARDROBE_SAVE_FAILED", true},
    };
    for (const Case& c : cases) {
        for (int answer : {MessageBoxScreen::DIALOG_YES, MessageBoxScreen::DIALOG_NO}) {
            SCOPED_TRACE(std::string(c.name) + (answer == MessageBoxScreen::DIALOG_YES ? ", yes" : ", no"));
            server.calls.clear();
            // Enough for lace at 5 coins, so the unlock gets past the wardrobe's own balance check
            // and even the refusal for the balance comes from the server.
            account.soft = 50;
            Log::Capture log;
            ASSERT_NO_FATAL_FAILURE(Open());
            const char* kind = c.save ? "outfit" : "wear";
            // An unlock needs a paid piece on show. A save needs the last category, so the free
            // skirt is confirmed first and the shared Confirm below then takes the apron.
            if (!c.save) {
                Press(wardrobe->arrowRight.Get());
                Press(wardrobe->arrowRight.Get());  // lace, 5 coins
            } else {
                Confirm();
            }
            Confirm();
            ASSERT_EQ(server.Of(kind).size(), 1u);
            // A copy, so that its body can still be compared after a retry has added a second
            // call.
            FakeServer::Call call = server.Of(kind)[0];
            if (c.body != nullptr) {
                call.answer(c.body, c.status);
            } else {
                call.noAnswer();
            }
            World::RunFor(0.1);
            EXPECT_TRUE(log.Count(Log::Level::Error) > 0);
            ASSERT_TRUE(BoxOpen());
            EXPECT_EQ(Box()->txtMessage->GetText(), c.message);
            EXPECT_EQ(Box()->btnNo->GetSceneObject().ActiveSelf(), c.retry);
            EXPECT_FALSE(wardrobe->IsConfirmEnabled()) << "nothing more is sent while the question is open";
            Answer(answer);
            // The retry carries the same body and is left unanswered, so the button stays blocked.
            if (c.retry && answer == MessageBoxScreen::DIALOG_YES) {
                EXPECT_EQ(server.Of(kind).size(), 2u) << "sent again";
                EXPECT_EQ(server.Of(kind)[1].body, call.body);
                EXPECT_FALSE(wardrobe->IsConfirmEnabled());
            } else {
                EXPECT_EQ(server.Of(kind).size(), 1u);
                EXPECT_TRUE(wardrobe->IsConfirmEnabled()) << "the player can go on from the bubble";
            }
            EXPECT_EQ(Title(), c.save ? "Top" : "Bottom") << "on the same category";
        }
    }
}

TEST_F(WardrobeTest, EmptyCategoriesAndMissingPicturesLeaveAWayOn) {
    // Set before Open, because the first picture is already asked for while the wardrobe opens.
    pictures.missing = {"w/skirt.png", "w/silk.png", "w/lace.png"};
    Log::Capture log;
    ASSERT_NO_FATAL_FAILURE(Open(R"({"type": "wear", "display": [
        {"title": "Shoes", "items": []},
        {"title": "Bottom", "options": {"target": "avatar"}, "items": [
          {"id": 21, "variant": "skirt", "currency": "soft", "amount": 0}]}]},
      {"type": "narrative", "display": [{"text": "After"}]})"));
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Wardrobe category 'Shoes' has no items"));
    // The empty Shoes category is passed over, and the first one with items is shown.
    EXPECT_EQ(Title(), "Bottom");
    EXPECT_FALSE(wardrobe->image->Enabled()) << "no picture: the preview stays empty";
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Wardrobe picture 'w/skirt.png' cannot be shown"));
    // A missing picture does not stop the choice. Bottom is the last category, so one press sends
    // the save.
    Confirm();
    ASSERT_EQ(server.Of("outfit").size(), 1u);
    EXPECT_EQ(Body(server.Of("outfit")[0])["items_id"].size(), 1u) << "the empty category has no entry";
    // The options come from the first category of the list even when it is empty and passed over.
    // Shoes has none, so null is sent and not the options of Bottom.
    EXPECT_EQ(Body(server.Of("outfit")[0])["options"], *Json::Parse("null")) << "the first category had none";

    // A wardrobe with nothing at all to choose moves on without asking the server.
    server.calls.clear();
    ASSERT_NO_FATAL_FAILURE(Open(R"({"type": "wear", "display": [{"title": "Hats", "items": []}]},
      {"type": "narrative", "display": [{"text": "After"}]})"));
    // Nobody pressed confirm here: the story reached the narrative within the time that Open lets
    // pass.
    EXPECT_TRUE(server.Of("outfit").empty());
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleText, "After");
}

}  // namespace
}  // namespace Orvanta::Story::Testing
