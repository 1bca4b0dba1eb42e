/*
 * Binds the property names used in layouts to the member handles of the offer pop-up and its two
 * item kinds. One template function serves both item kinds, as they inherit the same fields from
 * RewardItemBase. This has to run before LoadOfferTemplate, which refuses a layout whose root
 * lacks the StoreCallabcksScreen component.
 */
#include "screens/rewards/RewardComponents.h"

#include "engine/layout/ComponentRegistry.h"
#include "screens/rewards/RewardItemView.h"
#include "screens/rewards/StoreCallabcksScreen.h"

namespace Orvanta::Screens {
namespace {

using Engine::ComponentRegistry;

// The properties both kinds of reward item share.
template <class View>
void DefineRewardItem(const char* name) {
    ComponentRegistry::Define<View>(name)
        .Ref("bg", &View::bg)
        .Ref("rewardType", &View::rewardType)
        .Custom(
            "rewardTypeSprites",
            [](Engine::Component& c, const Engine::LayoutJson& j, Engine::PropertyContext&) -> std::string {
                if (!j.is_array()) {
                    return "expects an array of sprite names";
                }
                std::vector<std::string> names;
                for (const auto& entry : j) {
                    // One wrong entry rejects the whole list; the returned text is the error, and
                    // an empty string means success.
                    if (!entry.is_string()) {
                        return "expects an array of sprite names";
                    }
                    names.push_back(entry.template get<std::string>());
                }
                // Assigned only after the whole array has passed, so a bad list leaves the old
                // names in place. The order counts: Init uses the currency type's number as the
                // index, so type 1 takes the second name.
                static_cast<View&>(c).rewardTypeSprites = std::move(names);
                return {};
            })
        .Ref("rewardText", &View::rewardText)
        .Ref("rewardAmount", &View::rewardAmount)
        .Ref("timerText", &View::timerText)
        .Ref("claimText", &View::claimText)
        .Ref("button", &View::button);
}

}  // namespace

void RegisterRewardComponents() {
    DefineRewardItem<GiftItemView>("GiftItemView");
    DefineRewardItem<RewardItemView>("RewardItemView");
    ComponentRegistry::Define<StoreCallabcksScreen>("StoreCallabcksScreen")
        .Ref("canvasGroup", &StoreCallabcksScreen::canvasGroup)
        .Ref("animatingTransform", &StoreCallabcksScreen::animatingTransform)
        .Ref("containerParent", &StoreCallabcksScreen::containerParent)
        .Ref("giftTemplate", &StoreCallabcksScreen::giftTemplate)
        .Ref("rewardTemplate", &StoreCallabcksScreen::rewardTemplate)
        .Ref("txtTitle", &StoreCallabcksScreen::txtTitle)
        .Ref("btnSkip", &StoreCallabcksScreen::btnSkip)
        .Ref("txtSkip", &StoreCallabcksScreen::txtSkip);
}

}  // namespace Orvanta::Screens
