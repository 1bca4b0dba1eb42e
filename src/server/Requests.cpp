/*
 * Builds the ad-hoc request bodies as insertion-ordered JSON objects, so members are serialised in
 * the order of the assignments. Values are neither checked nor left out: empty texts and zeros are
 * written as they are.
 */
#include "server/Requests.h"

namespace Orvanta::Api::Bodies {

Json::Ordered Support(const SupportRequest& r) {
    Json::Ordered infos = Json::Ordered::object();
    infos["app_version"] = r.app_version;
    infos["bundle_version"] = r.bundle_version;
    Json::Ordered body = Json::Ordered::object();
    body["category_id"] = r.category_id;
    body["email"] = r.email;
    body["user_id"] = r.user_id;
    body["message"] = r.message;
    body["name"] = r.name;
    body["infos"] = std::move(infos);
    // An explicit object is serialised as {}, while a default-constructed value would become null.
    body["data"] = Json::Ordered::object();
    return body;
}

Json::Ordered UnlockCollection(const std::string& mediaToken) {
    // The inner braces form a key and value pair; with a single pair of braces this would be an
    // array of two strings.
    return Json::Ordered{{"token", mediaToken}};
}

Json::Ordered UnlockChoice(const std::string& chapter, int sequence, int plan, int choice, int price) {
    Json::Ordered body = Json::Ordered::object();
    body["chapter"] = chapter;
    body["sequence"] = sequence;
    body["plan"] = plan;
    body["choice"] = choice;
    body["price"] = price;
    return body;
}

Json::Ordered UnlockWearItem(int itemId) {
    return Json::Ordered{{"item_id", itemId}};
}

Json::Ordered SaveWearedItems(const std::vector<WornItem>& items, const Json::Ordered& options) {
    // Created as an array up front, so that wearing nothing sends "items_id":[] rather than null.
    Json::Ordered list = Json::Ordered::array();
    for (const WornItem& item : items) {
        Json::Ordered entry = Json::Ordered::object();
        entry["id"] = item.id;
        entry["variant"] = item.variant;
        list.push_back(std::move(entry));
    }
    Json::Ordered body = Json::Ordered::object();
    body["items_id"] = std::move(list);
    body["options"] = options;
    return body;
}

Json::Ordered ReportError(const std::string& message) {
    return Json::Ordered{{"message", message}};
}

}  // namespace Orvanta::Api::Bodies
