/*
 * Keeps one hidden template object and turns each offer callback into a pop-up copied from it.
 * LoadOfferTemplate has to succeed before ShowOfferPopup can show anything; the latter parses the
 * callback into sections and hands them to the copy. The template handle and the hooks are
 * function-local statics shared by all callers.
 */
#include "screens/rewards/OfferPopup.h"

#include "engine/World.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Log.h"
#include "screens/rewards/StoreCallabcksScreen.h"

namespace Orvanta::Screens {
namespace {

// The inactive template every offer callback is copied from.
Engine::Handle<Engine::SceneObject>& Template() {
    static Engine::Handle<Engine::SceneObject> handle;
    return handle;
}

}  // namespace

OfferHooks& OfferConnections() {
    static OfferHooks hooks;
    return hooks;
}

std::vector<Content> ReadOfferContent(const Api::Callback& callback) {
    std::vector<Content> sections;
    const Json::Ordered* content = Json::Find(callback.data, "content");
    if (content == nullptr || !content->is_array()) {
        return sections;
    }
    for (const Json::Ordered& section : *content) {
        // An entry that is no object is skipped: [{...}, 5, {...}] gives two sections.
        if (section.is_object()) {
            sections.push_back(Json::Read<Content>(section));
        }
    }
    return sections;
}

bool LoadOfferTemplate(std::string& error) {
    Engine::Handle<Engine::SceneObject>& handle = Template();
    // A repeated call keeps the loaded template; one destroyed meanwhile is loaded again.
    if (handle.Get() != nullptr && handle.IsAlive()) {
        return true;
    }
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(OFFER_LAYOUT);
    if (!loaded) {
        error = loaded.error;
        return false;
    }
    if (loaded.root->GetComponent<StoreCallabcksScreen>() == nullptr) {
        error = std::string(OFFER_LAYOUT) + ": the root has no StoreCallabcksScreen";
        // The rejected tree is destroyed here, since no handle would keep track of it.
        Engine::World::Destroy(loaded.root);
        return false;
    }
    loaded.root->SetActive(false);  // a template is never shown
    loaded.root->SetName(OFFER_TEMPLATE_NAME);
    handle = loaded.root;
    return true;
}

bool ShowOfferPopup(const Api::Callback& callback) {
    Engine::SceneObject* source = Template().Get();
    if (source == nullptr || !Template().IsAlive()) {
        Log::Error("Offer pop-up: no template loaded, the offer is not shown");
        return false;
    }
    Engine::SceneObject* copy = Engine::World::Instantiate(*source);
    copy->SetActive(false);
    copy->SetName(OFFER_POPUP_NAME);
    // Present on each copy, because LoadOfferTemplate accepts only a root that has this component.
    auto* popup = copy->GetComponent<StoreCallabcksScreen>();
    popup->ShowPopup(ReadOfferContent(callback));
    return true;
}

}  // namespace Orvanta::Screens
