#pragma once
// The table of the game server's endpoints: one operation per endpoint returning its absolute address
// (a base URL of the configuration followed by the path; numbers in decimal, nothing escaped). The method,
// body and answer of each are noted on its line.

#include <string>
#include <string_view>

namespace Orvanta::Api {

class RestApi {
public:
    RestApi() = delete;

    static std::string API_BASE_URL();            // "apiUrlBase"
    static std::string API_REPORTING_BASE_URL();  // "apiUrlReporting"
    static std::string GetPlatform() { return "android"; }

    static std::string PostAPI_Auth();        // POST, no auth, AppData::InputParams; text
    static std::string PutAPI_AssignFB();     // PUT, AssignFbInputParams; LinkAccountResponse
    static std::string PutAPI_LoginApple();   // PUT, LoginAppleInputParams; LinkAccountResponse
    static std::string PutAPI_AssignEmail();  // PUT, LoginEmailInputParams; text
    static std::string PutAPI_UserCurrentLanguageChanged();  // PUT, ChangeLanguageInputParams; text
    static std::string DeleteAPI_RemoveAccount();            // DELETE, no body; text
    static std::string PostAPI_ReportSupport();              // POST, no auth, support request; text
    static std::string PutAPI_StartStory(int storyId);       // PUT, no body; text (payload = story document)
    static std::string PutAPI_RestartStory(int storyId);
    static std::string PutAPI_RestartChapter(int storyId, int chapterId);
    // PUT when the chapter is completed, otherwise POST; body: the saved-state document; text.
    static std::string PutAPI_SaveStory(int storyId, int leave);
    static std::string PostAPI_UnlockCollection(int storyId, int chapterId);  // sent with PUT; {token}
    static std::string PutAPI_UnlockChoice(int storyId, int chapterId);       // PUT; UnlockChoiceBody
    static std::string PutAPI_UnlockWearItem(int storyId, int chapterId);     // PUT; {item_id}
    static std::string PutAPI_SaveWearedItems();                              // PUT; {items_id, options}
    static std::string PostAPI_ReportError();                     // POST to the reporting base; {message}
    static std::string GetAPI_RewardedBackFill();                 // GET; RewardedBackfillResponse
    static std::string PostAPI_DailyReward();                     // POST, no body; PostRewardResponse
    static std::string PostAPI_VideoReward();                     // POST, no body; PostRewardResponse
    static std::string GetAPI_Notification(std::string_view id);  // GET, no auth; text
    static std::string GetAPI_DownloadLocalizationJson(std::string_view localeCode);  // GET, no auth; text

    // A dynamic button's "api" action: base + the action's "url".
    static std::string ActionUrl(std::string_view url);
};

}  // namespace Orvanta::Api
