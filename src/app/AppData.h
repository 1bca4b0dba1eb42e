/*
 * Declares plain structs that nest into one tree, from RootObject through Payload down to single
 * tabs and gifts, each with a field list that lets the JSON layer walk it. ORVANTA_RECORD serves
 * where the JSON key equals the field name; the records with a field called default_ spell out
 * OrvantaVisitFields by hand. Optional members keep a missing block apart from an empty one, while
 * plain numbers and flags start at 0 or false and cannot show that they were never set. A field
 * added to a struct has to be added to its list as well.
 */
#pragma once
// The answer to "auth/join": the player, the token and the whole server-driven shape of the application
// (tab bar, screens, configuration switches, advertising profile). Every record keeps the members it does
// not declare in `unread`, so what the server sent survives a read and a write.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/Envelope.h"
#include "app/User.h"
#include "json/Record.h"

namespace Orvanta::AppData {

using Text = std::optional<std::string>;

// Body of "auth/join"; every key is always written.
struct InputParams {
    // These are plain strings, not optional ones, so a value nobody filled in is an empty string
    // and not a missing one. The record also has no unread member, as it is built here and not
    // received.
    std::string udid;
    int language_id = 0;
    std::string platform;
    std::string gameId;
    std::string adjust_id;
    std::string app_version;
};
ORVANTA_RECORD(InputParams, udid, language_id, platform, gameId, adjust_id, app_version)

struct TapBarGradient {
    Text start, end, direction;
    Json::Unread unread;
};
ORVANTA_RECORD(TapBarGradient, start, end, direction, unread)

struct TapBarUI {
    Text position, backgroundColor;
    std::optional<TapBarGradient> backgroundColorGradient;
    Json::Unread unread;
};
ORVANTA_RECORD(TapBarUI, position, backgroundColor, backgroundColorGradient, unread)

struct TapBarIconUI {
    Text color;
    std::optional<TapBarGradient> gradient;
    Text image;
    Json::Unread unread;
};
ORVANTA_RECORD(TapBarIconUI, color, gradient, image, unread)

// "default" is the unselected look.
struct TapBarIcon {
    std::optional<TapBarIconUI> default_;
    std::optional<TapBarIconUI> selected;
    Json::Unread unread;
};
// "default" is a keyword: the field is default_ and its JSON key is given by hand.
template <class Self, class Visitor>
requires std::is_same_v<std::remove_const_t<Self>, TapBarIcon>
inline void OrvantaVisitFields(Self& self, Visitor&& visit) {
    // The quoted name is the JSON key and the second argument the field it belongs to, so the
    // underscore stays out of the JSON. A field without a visit call here is never passed to the
    // visitor.
    visit("default", self.default_);
    visit("selected", self.selected);
    visit("unread", self.unread);
}

struct TapBarBadge {
    Text backgroundColor, color, content;
    Json::Unread unread;
};
ORVANTA_RECORD(TapBarBadge, backgroundColor, color, content, unread)

struct TapBarItem {
    Text name, label, state;
    std::optional<TapBarIcon> icon;
    Json::Ordered actions;  // button actions, read by the dynamic buttons
    std::optional<TapBarBadge> badge;
    Json::Unread unread;
};
ORVANTA_RECORD(TapBarItem, name, label, state, icon, actions, badge, unread)

struct TapBar {
    // The look may be missing as a whole, whereas a bar without tabs simply holds an empty items
    // vector.
    std::optional<TapBarUI> ui;
    std::vector<TapBarItem> items;
    Json::Unread unread;
};

ORVANTA_RECORD(TapBar, ui, items, unread)

struct ScreenWidgetItem {
    int id = 0;
    Text title, subtitle, label, excerpt, image, thumb, cover, promotion, category;
    // Held as generic JSON because no record here describes an author; code that reads it has to
    // check the shape itself.
    Json::Ordered author;
    Text views, chapter, season;
    // The numeric ids are separate from the chapter and season texts above. An id that was never
    // set reads as 0, so 0 cannot be told from a missing value.
    int chapter_id = 0;
    int season_id = 0;
    int progress = 0;
    Text state, button;
    Json::Ordered buttons;  // dynamic buttons
    Json::Unread unread;
};
ORVANTA_RECORD(ScreenWidgetItem, id, title, subtitle, label, excerpt, image, thumb, cover, promotion,
               category, author, views, chapter, season, chapter_id, season_id, progress, state, button,
               buttons, unread)

struct ScreenWidget {
    Text type, title;
    std::vector<ScreenWidgetItem> items;
    Json::Unread unread;
};
ORVANTA_RECORD(ScreenWidget, type, title, items, unread)

struct Homepage {
    Text title;
    // Reuses the widget's item type, so a field added to ScreenWidgetItem appears in the homepage
    // story too.
    std::optional<ScreenWidgetItem> story;
    Json::Unread unread;
};
ORVANTA_RECORD(Homepage, title, story, unread)

struct MoreGamesItem {
    Text image, title, description, state;
    Json::Ordered buttons;
    Json::Unread unread;
};
ORVANTA_RECORD(MoreGamesItem, image, title, description, state, buttons, unread)

struct MoreGames {
    Text title;
    // Starts as false, so the screen counts as disabled until a value turns it on.
    bool enable = false;
    std::vector<MoreGamesItem> items;
    Json::Unread unread;
};
ORVANTA_RECORD(MoreGames, title, enable, items, unread)

struct StoreGift {
    int id = 0;
    Text store_id, label, alias, type, picture;
    int reward = 0;
    int order = 0;
    // A number, unlike the bool beside it, so the type does not limit it to 0 and 1.
    int is_best = 0;
    bool is_active = false;
    int timer = 0;  // seconds until the gift can be taken again
    Json::Unread unread;
};
ORVANTA_RECORD(StoreGift, id, store_id, label, alias, type, picture, reward, order, is_best, is_active, timer,
               unread)

struct StoreVideoReward {
    // Has the fields of StoreGift except store_id and is_best. The two types share no base, so a
    // change meant for both must be made in both structs and both field lists.
    int id = 0;
    Text label, alias, type, picture;
    int reward = 0;
    int order = 0;
    bool is_active = false;
    int timer = 0;
    Json::Unread unread;
};
ORVANTA_RECORD(StoreVideoReward, id, label, alias, type, picture, reward, order, is_active, timer, unread)

struct StoreItems {
    Text name, image;
    int countdown = 0;
    Text type;
    // Gifts and video rewards lie in separate vectors, so each list keeps its own sequence but
    // nothing records how the two were mixed.
    std::vector<StoreGift> gifts;
    std::vector<StoreVideoReward> videoRewards;
    Json::Unread unread;
};
ORVANTA_RECORD(StoreItems, name, image, countdown, type, gifts, videoRewards, unread)

struct StorePage {
    Text title;
    std::vector<StoreItems> offers;
    Json::Unread unread;
};
ORVANTA_RECORD(StorePage, title, offers, unread)

struct SupportCategory {
    int id = 0;
    Text name, priority;
    Json::Unread unread;
};
ORVANTA_RECORD(SupportCategory, id, name, priority, unread)

struct SupportPage {
    Text title;
    bool enable = false;
    bool locked = false;
    std::vector<SupportCategory> categories;
    Json::Unread unread;
};
ORVANTA_RECORD(SupportPage, title, enable, locked, categories, unread)

struct Screens {
    std::optional<Homepage> default_;  // JSON key "default"
    std::optional<MoreGames> news;
    std::optional<StorePage> store;
    std::optional<SupportPage> support;
    Json::Unread unread;
};
// The constraint strips const before it compares, so this one overload visits a mutable Screens
// when reading and a const one when writing, and drops out of overload resolution for other types.
template <class Self, class Visitor>
requires std::is_same_v<std::remove_const_t<Self>, Screens>
inline void OrvantaVisitFields(Self& self, Visitor&& visit) {
    visit("default", self.default_);
    visit("news", self.news);
    visit("store", self.store);
    visit("support", self.support);
    visit("unread", self.unread);
}

struct Updates {
    bool update = false;
    Text localisationUpdatedAt;  // update stamp of the server's language dictionary
    bool clearCache = false;
    Json::Unread unread;
};
ORVANTA_RECORD(Updates, update, localisationUpdatedAt, clearCache, unread)

struct UpdatedLocalization {
    Text key, value;
    Json::Unread unread;
};
ORVANTA_RECORD(UpdatedLocalization, key, value, unread)

struct Links {
    Text become_writer;
    Json::Unread unread;
};
ORVANTA_RECORD(Links, become_writer, unread)

struct GameConfigSettings {
    std::optional<Links> links;
    Json::Unread unread;
};
ORVANTA_RECORD(GameConfigSettings, links, unread)

struct GameConfig {
    // The key follows the field name, not the type: the Updates block is found under "app".
    std::optional<Updates> app;
    std::vector<UpdatedLocalization> localizations;
    std::optional<GameConfigSettings> settings;
    Json::Unread unread;
};
ORVANTA_RECORD(GameConfig, app, localizations, settings, unread)

struct Ads {
    bool interstitial = false;
    bool rewarded = false;
    bool native = false;
    bool banner = false;
    Json::Unread unread;
};
ORVANTA_RECORD(Ads, interstitial, rewarded, native, banner, unread)

struct UserAdProfile {
    // A missing block and a block with four false flags are different states; test the optional
    // before reading the flags.
    std::optional<Ads> ads;
    Json::Unread unread;
};
ORVANTA_RECORD(UserAdProfile, ads, unread)

struct Payload {
    Text token;
    // This and the blocks below may each be missing independently, and dereferencing an empty
    // optional is undefined behaviour, so check each one before use.
    std::optional<Api::User> user;
    std::optional<TapBar> tapbar;
    std::optional<Screens> screens;
    std::optional<GameConfig> config;
    std::optional<UserAdProfile> userAdProfile;
    Json::Unread unread;
};
ORVANTA_RECORD(Payload, token, user, tapbar, screens, config, userAdProfile, unread)

struct RootObject : Api::BaseRootObject {
    std::optional<Payload> payload;
};
// The first five names are inherited from Api::BaseRootObject. They are repeated because the list
// is written out per type and takes nothing from the base by itself.
ORVANTA_RECORD(RootObject, status, platform, version, errors, callbacks, payload)

}  // namespace Orvanta::AppData
