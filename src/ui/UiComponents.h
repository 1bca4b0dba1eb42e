#pragma once
// Makes the UI framework's components known to layout files, by these type names: MessageBoxScreen,
// LoadingPanel, SelectionPopupScreen, SelectionItemView, SelectionToggle, CurrencyView, ColorFromConfig,
// FontSizeFromConfig, ToUpper, TextTruncExt, ScrollInputFieldFixer, LoaderLabel, LocalizedLabel,
// AlphaAnimation, ScaleAnimation, LoadingAnimation, and those of the dynamic buttons (ui/DynamicButtons.h)
// and the tab bar (ui/TapBarMenu.h). Idempotent; call before loading layouts that use them.

namespace Orvanta::UI {

void RegisterUiComponents();

}  // namespace Orvanta::UI
