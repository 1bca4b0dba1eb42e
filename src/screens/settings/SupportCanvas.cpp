/*
 * Drives the support form from typing to the server's answer. Each edit of a field runs the same
 * check that a click on send repeats, and that check decides whether the button can be pressed. A
 * click copies the fields into a JSON body and hands it to the request pipeline, which replies
 * through the answer callback or through onNoAnswer; both lower sendPending_, the flag that blocks
 * a second message. The chosen category is kept as a position in the server's list and is tested
 * against the current list at each use. Callbacks hold a handle, not a raw pointer, because the
 * page may be gone when they run.
 */
#include "screens/settings/SupportCanvas.h"

#include <algorithm>
#include <cctype>

#include "app/AppData.h"
#include "app/Envelope.h"
#include "app/UserProfile.h"
#include "content/LocalizationManager.h"
#include "content/Utils.h"
#include "json/Json.h"
#include "json/Log.h"
#include "screens/settings/SettingsScreens.h"
#include "screens/settings/SettingsShared.h"
#include "server/ClientServerManager.h"
#include "server/Requests.h"
#include "server/RestApi.h"
#include "ui/BackStackManager.h"
#include "ui/MessageBoxScreen.h"
#include "ui/SelectionPopupScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {

namespace {

// Counted in bytes and inclusive: 254 bytes pass, 255 do not.
constexpr size_t MAX_EMAIL_LENGTH = 254;

// True for empty text too, since all_of holds on an empty range; CanSend relies on this to refuse
// an empty message. The unsigned char parameter matters because isspace is undefined for negative
// values, which bytes of non-ASCII text can be.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Something before one "@", a dot in what follows it, no spaces: what the support service accepts.
bool LooksLikeEmail(const std::string& text) {
    if (!Helpers::Utils::IsEmailValid(text) || text.size() > MAX_EMAIL_LENGTH) {
        return false;
    }
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; })) {
        return false;
    }
    const size_t at = text.find('@');
    if (at == 0 || at == std::string::npos || text.find('@', at + 1) != std::string::npos) {
        return false;
    }
    const size_t dot = text.find('.', at + 1);
    return dot != std::string::npos && dot > at + 1 && dot + 1 < text.size();
}

// A field that is missing or sits under an inactive parent counts as not shown. CanSend then asks
// for no address, and the request carries an empty one.
bool Shown(const Engine::Handle<Engine::InputField>& field) {
    const Engine::InputField* f = field.Get();
    return f != nullptr && f->GetSceneObject().ActiveInHierarchy();
}

}  // namespace

void SupportCanvas::Awake() {
    // When Register turns this object down, it adds no listener and dictionaryListener_ keeps its
    // initial 0.
    if (!UI::ScreenInstance<SupportCanvas>::Register(this)) {
        return;
    }
    dictionaryListener_ = SettingsShared::RefillOnDictionaryLoad(this);
}

void SupportCanvas::OnDestroy() {
    SettingsShared::StopRefilling(dictionaryListener_);
    CustomCanvasSceneObject::OnDestroy();
}

// Runs at each opening of the page but connects the controls once. Without bound_ a second visit
// would add the listeners again, and one click on send would run its handler twice.
void SupportCanvas::Bind() {
    if (bound_) {
        return;
    }
    bound_ = true;
    Engine::Handle<SupportCanvas> self(this);
    for (Engine::InputField* field : {inputFieldName.Get(), inputFieldEmail.Get(), inputFieldMessage.Get()}) {
        if (field != nullptr) {
            // Handed the new text but ignores it: CanSend reads the fields afresh, so one listener
            // serves all three.
            field->onValueChanged.AddListener([self](const std::string&) {
                if (SupportCanvas* screen = self.Get()) {
                    screen->ActivateSendButton();
                }
            });
        }
    }
    SettingsShared::BindClick(this, btnSend.Get(), &SupportCanvas::OnSendClickEvent);
    SettingsShared::BindClick(this, btnCategory.Get(), &SupportCanvas::ShowSupportCategoriesClickEvent);
    SettingsShared::BindClick(this, btnClose.Get(), &SupportCanvas::OnCloseClicked);
}

void SupportCanvas::OnScreenInit(const std::vector<std::string>& parameters) {
    // The controls are connected before Fill sets the first state of the send button, so an edit
    // made from then on updates it.
    Bind();
    CustomCanvasSceneObject::OnScreenInit(parameters);
    Fill();
}

void SupportCanvas::Fill() {
    UpdatePlaceholder();
    ActivateSendButton();
}

// Any level of the application data may be absent, so a static empty list stands in and the
// returned reference stays valid. Otherwise it points into the current data; callers here fetch it
// again on each use and do not keep it.
const std::vector<AppData::SupportCategory>& SupportCanvas::Categories() {
    static const std::vector<AppData::SupportCategory> none;
    const AppData::Payload* data = UI::CurrentAppData();
    if (data == nullptr || !data->screens || !data->screens->support) {
        return none;
    }
    return data->screens->support->categories;
}

// The index outlives a visit while the list can change, hence the test against today's size. With
// three categories, 0 to 2 give that entry's id; -1 and 3 both give DEFAULT_CATEGORY_ID.
int SupportCanvas::SelectedCategoryId() const {
    const auto& categories = Categories();
    if (selectedCategoryIndex < 0 || static_cast<size_t>(selectedCategoryIndex) >= categories.size()) {
        return DEFAULT_CATEGORY_ID;
    }
    return categories[static_cast<size_t>(selectedCategoryIndex)].id;
}

void SupportCanvas::UpdatePlaceholder() {
    const auto& categories = Categories();
    const bool selected =
        selectedCategoryIndex >= 0 && static_cast<size_t>(selectedCategoryIndex) < categories.size();
    if (Engine::Text* placeholder = inputFieldPlaceholder.Get()) {
        // The hint key is built from the id, not the position: a category with id 4 reads
        // "REPORT_4_TEXT". With none chosen the default id gives "REPORT_1_TEXT", drawn at half
        // opacity to show that it is not a choice.
        placeholder->SetText(UI::Localize("REPORT_" + std::to_string(SelectedCategoryId()) + "_TEXT"));
        placeholder->SetColor(Engine::Color{1, 1, 1, selected ? 1.0f : 0.5f});
    }
    if (Engine::Text* category = txtCategory.Get()) {
        // The server's name is itself a localization key. A chosen category without a name shows
        // the general label on the button, though its own id is still sent.
        const std::string name =
            selected ? categories[static_cast<size_t>(selectedCategoryIndex)].name.value_or("") : "";
        category->SetText(UI::Localize(name.empty() ? "SUPPORT_CATEGORY" : name));
    }
}

void SupportCanvas::ShowSupportCategoriesClickEvent() {
    UI::PlayButtonSound();
    UI::SelectionPopupScreen* popup = UI::SelectionPopupScreen::Instance();
    if (popup == nullptr) {
        Log::Error("Support: there is no selection pop-up for the category list");
        return;
    }
    std::vector<std::string> names;
    for (const AppData::SupportCategory& category : Categories()) {
        // A category without a name still adds an entry; skipping it would shift later positions
        // and make the pop-up's ids point at the wrong category.
        names.push_back(UI::Localize(category.name.value_or("")));
    }
    Engine::Handle<SupportCanvas> self(this);
    // The entries' ids are their positions in the list.
    popup->Display(
        UI::Localize("SUPPORT_CATEGORY"), names, selectedCategoryIndex,
        [self](const std::string& id) {
            if (SupportCanvas* screen = self.Get()) {
                int index = 0;
                try {
                    // stoi throws on text that is not a number or does not fit an int. Both fall
                    // back to the first entry, which OnSelectCategory turns into "none" if the
                    // list is empty.
                    index = std::stoi(id);
                } catch (const std::exception&) {
                    index = 0;
                }
                screen->OnSelectCategory(index);
            }
        },
        [self] {
            if (SupportCanvas* screen = self.Get()) {
                screen->OnCancelCateogyClick();
            }
        });
}

void SupportCanvas::OnSelectCategory(int index) {
    UI::PlayButtonSound();
    const auto& categories = Categories();
    // Checked again here because the list may have changed while the pop-up was open. The send
    // button needs no update, since CanSend does not depend on the category.
    selectedCategoryIndex = index >= 0 && static_cast<size_t>(index) < categories.size() ? index : -1;
    UpdatePlaceholder();
}

// The earlier choice stays as it was; only the sound marks the click.
void SupportCanvas::OnCancelCateogyClick() {
    UI::PlayButtonSound();
}

std::string SupportCanvas::FieldText(const Engine::Handle<Engine::InputField>& field) {
    const Engine::InputField* f = field.Get();
    return f != nullptr ? f->GetText() : std::string();
}

bool SupportCanvas::CanSend() const {
    // Tested first, so that editing a field while a message is on its way cannot enable the button
    // again.
    if (sendPending_) {
        return false;
    }
    const std::string message = FieldText(inputFieldMessage);
    // The size is in bytes. With a minimum of 0 the length test lets everything through, and
    // IsBlank is what refuses an empty message.
    if (message.size() < static_cast<size_t>(MINIMUM_CHARACTER_COUNT) || IsBlank(message)) {
        return false;
    }
    return !Shown(inputFieldEmail) || LooksLikeEmail(FieldText(inputFieldEmail));
}

void SupportCanvas::ActivateSendButton() {
    if (Engine::Button* send = btnSend.Get()) {
        send->SetInteractable(CanSend());
    }
}

void SupportCanvas::OnSendClickEvent() {
    UI::PlayButtonSound();
    // The button's state is only as fresh as the last ActivateSendButton, and the e-mail field can
    // appear or vanish without an edit, so the form is checked again at the click.
    if (!CanSend()) {
        Log::Warning("Support: the form is not complete; nothing is sent");
        return;
    }
    const SettingsHooks& hooks = SettingsConnections();
    const std::string version = hooks.versionText ? hooks.versionText() : std::string();
    const UserProfile* user = UI::Services().currentUser ? UI::Services().currentUser() : nullptr;
    // A snapshot of the form: edits made while the request waits or is re-sent do not change what
    // goes out. Text in a hidden e-mail field is left out, and a player who is not known is sent
    // as user_id 0.
    Api::Bodies::SupportRequest body{.category_id = std::to_string(SelectedCategoryId()),
                                     .email = Shown(inputFieldEmail) ? FieldText(inputFieldEmail) : "",
                                     .user_id = user != nullptr ? user->UserID : 0,
                                     .message = FieldText(inputFieldMessage),
                                     .name = FieldText(inputFieldName),
                                     .app_version = version,
                                     .bundle_version = version};
    Api::CSRequestHelper request{.Uri = Api::RestApi::PostAPI_ReportSupport(),
                                 .Method = "POST",
                                 .BodyString = Api::Bodies::Support(body).dump()};
    Engine::Handle<SupportCanvas> self(this);
    // Covers each ending in which OnSendAnswer is not called, such as used-up attempts or a 401.
    // Without it sendPending_ would stay set and the form could not be sent again.
    request.onNoAnswer = [self] {
        if (SupportCanvas* screen = self.Get()) {
            screen->sendPending_ = false;
            screen->ActivateSendButton();
        }
    };
    // Set before the call, so that the button is already disabled when the request enters the
    // pipeline.
    sendPending_ = true;
    ActivateSendButton();
    try {
        Api::ClientServerManager::Instance().SendServerCall<std::string>(
            std::move(request), [self](const std::string& answer, int statusCode) {
                if (SupportCanvas* screen = self.Get()) {
                    screen->OnSendAnswer(answer, statusCode);
                }
            });
    } catch (const std::exception& e) {
        // SendServerCall can throw, for instance on a method it refuses, before there is an
        // exchange to run onNoAnswer; the flag has to be lowered here instead.
        sendPending_ = false;
        ActivateSendButton();
        Log::Error("Support: the message was not sent: {}", e.what());
    }
}

// Runs for answers the pipeline does not keep for itself: a 500 is re-sent and a 401 logs out, but
// a plain 400 arrives here and has to be told apart from success.
void SupportCanvas::OnSendAnswer(const std::string& body, int statusCode) {
    // Lowered before anything else, because ActivateSendButton on either path would keep the
    // button disabled while the flag is set.
    sendPending_ = false;
    Log::Info("Support: answer {}: {}", statusCode, body);
    if (std::optional<std::string> refusal = SettingsShared::Refusal(body, statusCode)) {
        Log::Warning("Support: the message was not accepted ({})", *refusal);
        // Everything typed stays for another try.
        ActivateSendButton();
        UI::MessageBoxScreen::ShowDialogOK(UI::Localize(FAILED_TITLE), UI::Localize(FAILED_TEXT));
        return;
    }
    ClearForm();
    UI::MessageBoxScreen::ShowDialogOK(UI::Localize(SUCCESS_TITLE), UI::Localize(SUCCESS_TEXT));
}

void SupportCanvas::ClearForm() {
    for (Engine::InputField* field : {inputFieldName.Get(), inputFieldEmail.Get(), inputFieldMessage.Get()}) {
        if (field != nullptr) {
            field->SetText("");
        }
    }
    // Reset before UpdatePlaceholder, which reads it to choose the hint and its opacity. The last
    // call then disables the button, as the message is now empty.
    selectedCategoryIndex = -1;
    UpdatePlaceholder();
    ActivateSendButton();
}

// Leaves the form and any message on its way untouched; an answer that comes later is still
// handled as long as the page object exists.
void SupportCanvas::OnCloseClicked() {
    UI::PlayButtonSound();
    UI::BackStackManager::Instance().PopScene();
}

}  // namespace Orvanta::Screens
