/*
 * Three stateless adapters turn interface calls into calls on the UI objects, and the Connect
 * functions put them into the hooks of the structs they are given. Only those hooks are written;
 * the other fields keep their values.
 */
#include "ui/PipelineConnections.h"

#include "json/Log.h"
#include "ui/BackStackManager.h"
#include "ui/LoadingPanel.h"
#include "ui/MessageBoxScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::UI {

namespace {

class StackQueue final : public Api::CallbackQueue {
public:
    void AddCallbackList(const std::vector<Api::Callback>& callbacks) override {
        BackStackManager::Instance().AddCallbackList(callbacks);
    }
};

class PanelNotice final : public Api::NetworkErrorNotice {
public:
    // Both texts are ignored because the panel's notice shows the fixed text of its layout.
    void NewNetworkError(const std::string& title, const std::string& message) override {
        (void)title;
        (void)message;
        if (LoadingPanel* panel = LoadingPanel::Instance()) {
            panel->ShowErrorNetwork();
        } else {
            Log::Warning("Network error, and no loading panel to show the notice");
        }
    }
};

class BoxDiskDialog final : public Api::DiskSpaceDialog {
public:
    void AskYesNo(const std::string& titleKey, const std::string& textKey,
                  std::function<void(int result)> onAnswer) override {
        // The caller passes keys, so they are localized here. onAnswer receives 1 for yes and 0
        // for no or the back key.
        MessageBoxScreen::ShowDialogYesNo(Localize(titleKey, false), Localize(textKey, false),
                                          std::move(onAnswer), true, MessageBoxScreen::DEFAULT_LABEL,
                                          MessageBoxScreen::DEFAULT_LABEL);
    }
};

}  // namespace

Api::CallbackQueue& ScreenStackCallbackQueue() {
    // Built on first use and kept until the program ends, so the pointer stored by ConnectPipeline
    // does not dangle.
    static StackQueue queue;
    return queue;
}

Api::NetworkErrorNotice& LoadingPanelNetworkNotice() {
    static PanelNotice notice;
    return notice;
}

Api::DiskSpaceDialog& MessageBoxDiskSpaceDialog() {
    static BoxDiskDialog dialog;
    return dialog;
}

void ConnectPipeline(Api::ClientServerManagerServices& services) {
    services.callbackQueue = &ScreenStackCallbackQueue();
    services.networkError = &LoadingPanelNetworkNotice();
}

void ConnectErrorReporting(Api::ErrorReportingServices& services) {
    services.diskDialog = &MessageBoxDiskSpaceDialog();
}

void ConnectContentHost(Helpers::ContentHost& host) {
    host.showOkDialog = [](std::string title, std::string text) {
        // No handler is passed, so the content layer is not told when the notice is dismissed.
        MessageBoxScreen::ShowDialogOK(title, text);
    };
}

}  // namespace Orvanta::UI
