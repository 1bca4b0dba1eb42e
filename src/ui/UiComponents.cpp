/*
 * Ties the names written in layout files to members of the UI components, one Define chain per
 * type. Ref binds a handle to another element or component, Field a plain value, Enum a set of
 * words, and Setter runs code with the value. The strings are a contract with the layout files:
 * changing one breaks the layouts that use it, while renaming a C++ member needs just its pointer
 * updated here. Components with a registration function of their own are added by the two calls at
 * the end.
 */
#include "ui/UiComponents.h"

#include "content/LocalizedLabel.h"
#include "engine/layout/ComponentRegistry.h"
#include "ui/AlphaAnimation.h"
#include "ui/CurrencyView.h"
#include "ui/DynamicButtons.h"
#include "ui/LayoutWidgets.h"
#include "ui/LoadingAnimation.h"
#include "ui/LoadingPanel.h"
#include "ui/MessageBoxScreen.h"
#include "ui/ScaleAnimation.h"
#include "ui/SelectionPopupScreen.h"
#include "ui/TapBarMenu.h"

namespace Orvanta::UI {

using Engine::ComponentRegistry;

void RegisterUiComponents() {
    ComponentRegistry::Define<MessageBoxScreen>("MessageBoxScreen")
        .Ref("canvasGroup", &MessageBoxScreen::canvasGroup)
        .Ref("animatingTransform", &MessageBoxScreen::animatingTransform)
        .Ref("txtTitle", &MessageBoxScreen::txtTitle)
        .Ref("txtMessage", &MessageBoxScreen::txtMessage)
        .Ref("txtYes", &MessageBoxScreen::txtYes)
        .Ref("txtNo", &MessageBoxScreen::txtNo)
        .Ref("btnYes", &MessageBoxScreen::btnYes)
        .Ref("btnNo", &MessageBoxScreen::btnNo);
    ComponentRegistry::Define<LoadingPanel>("LoadingPanel")
        .Ref("imgSplashBackground", &LoadingPanel::imgSplashBackground)
        .Ref("uiBlocker", &LoadingPanel::uiBlocker)
        .Ref("networkErrorPanel", &LoadingPanel::networkErrorPanel);
    // The first two properties are named through CustomCanvasSceneObject, the base class they come
    // from; the rest belong to the popup itself.
    ComponentRegistry::Define<SelectionPopupScreen>("SelectionPopupScreen")
        .Ref("animatingTransform", &CustomCanvasSceneObject::animatingTransform)
        .Ref("nativeAdGO", &CustomCanvasSceneObject::nativeAdGO)
        .Ref("titleTxt", &SelectionPopupScreen::titleTxt)
        .Ref("toggleGroup", &SelectionPopupScreen::toggleGroup)
        .Ref("contentParent", &SelectionPopupScreen::contentParent)
        .Ref("itemTemplate", &SelectionPopupScreen::itemTemplate)
        .Ref("btnCancel", &SelectionPopupScreen::btnCancel);
    ComponentRegistry::Define<SelectionItemView>("SelectionItemView")
        .Ref("toggleBG", &SelectionItemView::toggleBG)
        .Ref("toggle", &SelectionItemView::toggle)
        .Ref("txtTitle", &SelectionItemView::txtTitle)
        .Ref("imgIcon", &SelectionItemView::imgIcon)
        .Field("selectedBackgroundKey", &SelectionItemView::selectedBackgroundKey)
        .Field("selectedTitle", &SelectionItemView::selectedTitle);
    // The starting state goes through a setter instead of a member pointer, so that loading a
    // layout with the toggle already on does not notify listeners as a tap would.
    ComponentRegistry::Define<SelectionToggle>("SelectionToggle")
        .Setter<bool>("isOn", [](SelectionToggle& t, bool v) { t.SetIsOnWithoutNotify(v); })
        .Ref("targetGraphic", &Engine::Selectable::targetGraphic)
        .Ref("graphic", &Engine::Toggle::graphic)
        .Ref("group", &Engine::Toggle::group);
    // A layout writes the word, not a number: "HARD" sets CurrencyType::HARD. A new currency type
    // needs its own pair here before layouts can name it.
    ComponentRegistry::Define<CurrencyView>("CurrencyView")
        .Enum("currencyType", &CurrencyView::currencyType,
              {{"SOFT", CurrencyType::SOFT}, {"HARD", CurrencyType::HARD}})
        .Ref("txtCurrency", &CurrencyView::txtCurrency);
    ComponentRegistry::Define<ColorFromConfig>("ColorFromConfig").Field("key", &ColorFromConfig::key);
    ComponentRegistry::Define<FontSizeFromConfig>("FontSizeFromConfig")
        .Field("key", &FontSizeFromConfig::key);
    ComponentRegistry::Define<ReadableText>("ReadableText")
        .Field("baseFontSize", &ReadableText::baseFontSize)
        .Field("fitParent", &ReadableText::fitParent);
    // Registered without properties: a layout can add the component to an element but has nothing
    // to configure.
    ComponentRegistry::Define<ToUpper>("ToUpper");
    ComponentRegistry::Define<TextTruncExt>("TextTruncExt")
        .Field("maxTextWidth", &TextTruncExt::maxTextWidth);
    // The leading underscores are part of the layout names too, so a layout has to write
    // "_scrollRect" and "_input".
    ComponentRegistry::Define<ScrollInputFieldFixer>("ScrollInputFieldFixer")
        .Ref("_scrollRect", &ScrollInputFieldFixer::_scrollRect)
        .Ref("_input", &ScrollInputFieldFixer::_input);
    ComponentRegistry::Define<LoaderLabel>("LoaderLabel");
    // A text element's localized text: a key ("localizedKey"), or a "!!" template in the element's text.
    ComponentRegistry::Define<Localization::LocalizedLabel>("LocalizedLabel")
        .Field("localizedKey", &Localization::LocalizedLabel::localizedKey)
        .Field("shouldCapitalize", &Localization::LocalizedLabel::shouldCapitalize);
    ComponentRegistry::Define<AlphaAnimation>("AlphaAnimation")
        .Field("fromAlpha", &AlphaAnimation::fromAlpha)
        .Field("toAlpha", &AlphaAnimation::toAlpha)
        .Field("duration", &AlphaAnimation::duration);
    // Two of these names begin with a capital letter, unlike "duration" and "shadowImage"; layouts
    // must use the same spelling.
    ComponentRegistry::Define<ScaleAnimation>("ScaleAnimation")
        .Ref("shadowImage", &ScaleAnimation::shadowImage)
        .Field("duration", &ScaleAnimation::duration)
        .Field("PlayAnimationOnStart", &ScaleAnimation::PlayAnimationOnStart)
        .Field("ScaleVector", &ScaleAnimation::ScaleVector);
    ComponentRegistry::Define<LoadingAnimation>("LoadingAnimation")
        .Ref("object01", &LoadingAnimation::object01)
        .Ref("object02", &LoadingAnimation::object02);
    // These components are registered beside their own classes, so a property added to one of them
    // belongs there and not in this list. Without the two calls, layouts that name a dynamic
    // button or "TapBarMenu" would refer to unknown types.
    RegisterDynamicButtonComponents();
    RegisterTabBarComponents();
}

}  // namespace Orvanta::UI
