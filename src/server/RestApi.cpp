/*
 * Composes endpoint addresses by plain concatenation: the local helpers put the configured base
 * before a path, and the endpoint methods add ids and suffixes. No slash is inserted between base
 * and path, so the configured bases must end in one and the paths here start without one. The
 * configuration is asked on each call, so no address is cached here.
 */
#include "server/RestApi.h"

#include "app/Config.h"

namespace Orvanta::Api {
namespace {
std::string Base(std::string_view path) {
    return RestApi::API_BASE_URL().append(path);
}
std::string Story(int storyId) {
    return Base("story/") + std::to_string(storyId);
}
std::string Chapter(std::string_view root, int storyId, int chapterId) {
    // Chapter("story/", 12, 3) gives the base followed by "story/12/chapters/3"; the root has to
    // bring its own trailing slash.
    return Base(root) + std::to_string(storyId) + "/chapters/" + std::to_string(chapterId);
}
}  // namespace

std::string RestApi::API_BASE_URL() {
    return Config::GetString("apiUrlBase");
}
std::string RestApi::API_REPORTING_BASE_URL() {
    return Config::GetString("apiUrlReporting");
}

std::string RestApi::PostAPI_Auth() {
    return Base("auth/join");
}
std::string RestApi::PutAPI_AssignFB() {
    return Base("users/current/assign/fb");
}
std::string RestApi::PutAPI_LoginApple() {
    return Base("users/current/assign/apple");
}
std::string RestApi::PutAPI_AssignEmail() {
    // The e-mail link uses the bare path, without a suffix such as "/fb" or "/apple".
    return Base("users/current/assign");
}
std::string RestApi::PutAPI_UserCurrentLanguageChanged() {
    return Base("users/current/language");
}
std::string RestApi::DeleteAPI_RemoveAccount() {
    return Base("users/current/remove");
}
std::string RestApi::PostAPI_ReportSupport() {
    return Base("support/conversations");
}
std::string RestApi::PutAPI_StartStory(int storyId) {
    return Story(storyId) + "/play";
}
std::string RestApi::PutAPI_RestartStory(int storyId) {
    return Story(storyId) + "/restart";
}
std::string RestApi::PutAPI_RestartChapter(int storyId, int chapterId) {
    return Chapter("story/", storyId, chapterId) + "/restart";
}
std::string RestApi::PutAPI_SaveStory(int storyId, int leave) {
    // Story 12 with leave 1 gives "story/12/save?leave=1" after the base.
    return Story(storyId) + "/save?leave=" + std::to_string(leave);
}
std::string RestApi::PostAPI_UnlockCollection(int storyId, int chapterId) {
    return Chapter("story/", storyId, chapterId) + "/unlock/media";
}
std::string RestApi::PutAPI_UnlockChoice(int storyId, int chapterId) {
    return Chapter("story/", storyId, chapterId) + "/unlock/choice";
}
std::string RestApi::PutAPI_UnlockWearItem(int storyId, int chapterId) {
    // This address sits under "games/" while the other chapter addresses use "story/", which is
    // why Chapter() takes the root as a parameter.
    return Chapter("games/", storyId, chapterId) + "/unlock/wear";
}
std::string RestApi::PutAPI_SaveWearedItems() {
    return Base("store/me/1");
}
std::string RestApi::PostAPI_ReportError() {
    // Built on the reporting base, so it bypasses Base().
    return API_REPORTING_BASE_URL() + "logs/track/critical";
}
std::string RestApi::GetAPI_RewardedBackFill() {
    return Base("ad/rewarded/backfill?os=") + GetPlatform();
}
std::string RestApi::PostAPI_DailyReward() {
    return Base("rewards/store/daily");
}
std::string RestApi::PostAPI_VideoReward() {
    return Base("rewards/store/video");
}
std::string RestApi::GetAPI_Notification(std::string_view id) {
    return Base("notification/open/").append(id);
}
std::string RestApi::GetAPI_DownloadLocalizationJson(std::string_view localeCode) {
    return Base("translations/i18n/files/").append(localeCode);
}
std::string RestApi::ActionUrl(std::string_view url) {
    // Expects a path relative to the base: "rewards/store/daily" yields the same address as
    // PostAPI_DailyReward().
    return Base(url);
}

}  // namespace Orvanta::Api
