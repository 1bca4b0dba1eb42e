#pragma once
// Connects the request pipeline, the error reporter and the content layer to the UI: pushed callbacks go
// to the screen stack's queue, the network-error notice to the loading panel, the low-disk question and the
// full-disk notice to the message box.
//
// The adapters live for the whole process and reach the UI objects afresh on every call, so they stay
// valid across World::Reset and before the main scene exists (then the call is logged and dropped).

#include "content/ContentHost.h"
#include "server/ClientServerManager.h"
#include "server/ErrorReporting.h"
#include "server/PipelineHooks.h"

namespace Orvanta::UI {

Api::CallbackQueue& ScreenStackCallbackQueue();
Api::NetworkErrorNotice& LoadingPanelNetworkNotice();
Api::DiskSpaceDialog& MessageBoxDiskSpaceDialog();

// Fills the pipeline's and the error reporter's UI hooks with the adapters above.
void ConnectPipeline(Api::ClientServerManagerServices& services);
void ConnectErrorReporting(Api::ErrorReportingServices& services);
// The content layer's OK dialog (texts already localized) becomes the message box's OK form.
void ConnectContentHost(Helpers::ContentHost& host);

}  // namespace Orvanta::UI
