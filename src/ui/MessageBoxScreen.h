#pragma once
// The message box: confirmations, errors and notices. An overlay of its own outside the screen stack,
// drawn above every screen; one instance, placed in the main scene, registered when created and hidden.
//
// Children: [0] the dimmed backdrop, [1] the panel that grows in and shrinks out (`animatingTransform`).
// Answers: the yes button reports DIALOG_YES (1), the no button and the device back key DIALOG_NO (0). The
// answer is reported at once, while the box is still fading out, and only once per showing: taps and
// back presses during the fade-out are ignored.

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

namespace Orvanta::UI {

class MessageBoxScreen : public Engine::Cloneable<MessageBoxScreen> {
public:
    static constexpr double FADE_TIME = 0.2;  // seconds
    static constexpr int DIALOG_OK = 1;
    static constexpr int DIALOG_YES = 1;
    static constexpr int DIALOG_NO = 0;
    // A button label of "-" stands for the localized default ("YES" / "NO").
    static constexpr const char* DEFAULT_LABEL = "-";

    using OptionEvent = std::function<void(int)>;

    Engine::Vec2 hiddenPosition{0, -400};
    Engine::Handle<Engine::CanvasGroup> canvasGroup;
    Engine::Handle<Engine::RectTransform> animatingTransform;
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtMessage;
    Engine::Handle<Engine::Text> txtYes;
    Engine::Handle<Engine::Text> txtNo;
    Engine::Handle<Engine::Button> btnYes;
    Engine::Handle<Engine::Button> btnNo;

    MessageBoxScreen() = default;
    MessageBoxScreen(const MessageBoxScreen& other);

    static MessageBoxScreen* Instance();

    // Yes/no question. An empty title shows the localized "CONFIRMATION"; a label "-" the localized
    // default. The no button shows only when `isNoButtonActive`.
    static void ShowDialogYesNo(const std::string& title, const std::string& msg, OptionEvent optionEvent,
                                bool isNoButtonActive = true, const std::string& sNoButton = DEFAULT_LABEL,
                                const std::string& sYesButton = DEFAULT_LABEL);
    // One-button notice: the yes button labelled with the localized "OK"; the back key still answers 0.
    static void ShowDialogOK(const std::string& title, const std::string& msg, OptionEvent optionEvent = {});
    // The account-removal question (the same box as ShowDialogYesNo).
    static void ShowRemoveAccountDialog(const std::string& title, const std::string& msg,
                                        OptionEvent optionEvent, bool isNoButtonActive = true,
                                        const std::string& sNoButton = DEFAULT_LABEL,
                                        const std::string& sYesButton = DEFAULT_LABEL);

    // Whether the box is showing a question that has not been answered yet.
    bool PopupState() const;
    // Whether the box takes this frame's back key (open and unanswered, or answered by it this frame); the
    // screen stack then leaves the key alone.
    static bool TakesBackKey();

    void OnYesClickEvent();
    void OnNoClickEvent();

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(canvasGroup);
        visit(animatingTransform);
        visit(txtTitle);
        visit(txtMessage);
        visit(txtYes);
        visit(txtNo);
        visit(btnYes);
        visit(btnNo);
    }

protected:
    void Awake() override;
    void Update() override;

private:
    void _ShowDialogYesNo(  // NOLINT(bugprone-reserved-identifier)
        const std::string& title, const std::string& msg, OptionEvent optionEvent, bool isNoButtonActive,
        const std::string& sNoButton, const std::string& sYesButton);
    void Answer(int value);
    void PlayOpenAnimation();
    void PlayCloseAnimation();
    void StopAnimation();
    // The opacity group, the animated panel and the two buttons' handlers, once the box is registered.
    void BindParts();

    OptionEvent optionEvent_;
    bool answered_ = true;
    uint64_t backAnsweredFrame_ = 0;
    std::vector<Engine::Tween> tweens_;
};

}  // namespace Orvanta::UI
