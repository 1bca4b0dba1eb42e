#pragma once
// Two values mirrored in the stored settings. Each setter writes the field and the stored setting at once.

#include <string>
#include <string_view>

namespace Orvanta::Platform {
class Settings;
}

namespace Orvanta {

class GameDataPersist {
public:
    static constexpr std::string_view KEY_DEFAULT_FIRSTNAME = "_playload_user_default_player_name";
    static constexpr std::string_view KEY_APP_START_COUNT = "_playload_user_app_start_count";

    // `settings` must outlive this object.
    explicit GameDataPersist(Platform::Settings& settings) : settings_(&settings) {}

    // Reads both values and counts this start: AppStartCount() is the number of starts including this one.
    void Init();

    const std::string& DefaultUserFirstname() const { return defaultUserFirstname_; }
    void SetDefaultUserFirstname(std::string name);
    int AppStartCount() const { return appStartCount_; }

private:
    void SetAppStartCount(int count);

    Platform::Settings* settings_;
    std::string defaultUserFirstname_;
    int appStartCount_ = 0;
};

}  // namespace Orvanta
