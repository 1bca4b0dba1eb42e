#pragma once
// The support form: a category from the application data's support page, the player's name, e-mail
// address and message, sent to the game's support service (POST support/conversations).
//
// The send button is enabled while the message is not blank and the e-mail address, when its field is
// shown, passes the e-mail check. One message at a time: the button stays disabled until the answer. The
// fields and the category are cleared only when the server accepts the message; a refusal keeps everything
// typed and says so, and so does an exchange that ends without an answer (after the network notice).
//
// A page of the screen stack: AutoSlide, open and close animations, tab bar hidden. One instance; its
// texts and category stay between visits until a message is accepted.

#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::AppData {
struct SupportCategory;
}

namespace Orvanta::Screens {

class SupportCanvas : public Engine::Cloneable<SupportCanvas, UI::CustomCanvasSceneObject> {
public:
    static constexpr int SCREEN_INDEX = 5;
    static constexpr int MINIMUM_CHARACTER_COUNT = 0;
    static constexpr int DEFAULT_CATEGORY_ID = 1;
    static constexpr const char* SUCCESS_TITLE = "SUPPORT_TITLE_SUCCESS";
    static constexpr const char* SUCCESS_TEXT = "SUPPORT_REPORT_SUCCESS";
    static constexpr const char* FAILED_TITLE = "SUPPORT_TITLE_FAILED";
    static constexpr const char* FAILED_TEXT = "SUPPORT_REPORT_FAILED";

    Engine::Handle<Engine::Text> inputFieldPlaceholder;
    Engine::Handle<Engine::InputField> inputFieldName;
    Engine::Handle<Engine::InputField> inputFieldEmail;
    Engine::Handle<Engine::InputField> inputFieldMessage;
    Engine::Handle<Engine::Button> btnSend;
    Engine::Handle<Engine::Button> btnCategory;
    Engine::Handle<Engine::Text> txtCategory;  // the chosen category's name on the category button
    Engine::Handle<Engine::Button> btnClose;
    int selectedCategoryIndex = -1;

    static SupportCanvas* Instance() { return UI::ScreenInstance<SupportCanvas>::Instance(); }

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::AutoSlide; }
    int Index() const override { return SCREEN_INDEX; }

    void OnScreenInit(const std::vector<std::string>& parameters) override;

    // --- handlers ---
    void ShowSupportCategoriesClickEvent();
    // Picks the category at `index` of the server's list (outside it: none).
    void OnSelectCategory(int index);
    void OnCancelCateogyClick();
    void OnSendClickEvent();
    void OnCloseClicked();
    void ActivateSendButton();

    // Whether the form may be sent now (valid fields, no message waiting for its answer).
    bool CanSend() const;
    bool SendPending() const { return sendPending_; }
    // The server's categories (empty before the sign-in).
    static const std::vector<AppData::SupportCategory>& Categories();
    // The id sent as "category_id": the selected category's, DEFAULT_CATEGORY_ID when none.
    int SelectedCategoryId() const;
    void UpdatePlaceholder();
    // Puts the texts of the current language on the page.
    void Fill();

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        CustomCanvasSceneObject::VisitReferences(visit);
        visit(inputFieldPlaceholder);
        visit(inputFieldName);
        visit(inputFieldEmail);
        visit(inputFieldMessage);
        visit(btnSend);
        visit(btnCategory);
        visit(txtCategory);
        visit(btnClose);
    }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Bind();
    void OnSendAnswer(const std::string& body, int statusCode);
    void ClearForm();
    static std::string FieldText(const Engine::Handle<Engine::InputField>& field);

    bool bound_ = false;
    bool sendPending_ = false;
    int dictionaryListener_ = 0;
};

}  // namespace Orvanta::Screens
