/*
 * These tests check what a Device reports about the machine it runs on: an identifier kept in a
 * folder, the system language, the model and application details, and the screen shape. The tests
 * give each Device a folder of its own through its options, so nothing carries over between them.
 * Persistence is shown by building a second Device on the same folder. The language test swaps the
 * process environment for a map, which has to be in place before the Device is asked.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

#include "support/TempFolder.h"
#include "json/Log.h"
#include "platform/Device.h"

namespace Orvanta::Platform {
namespace {

using Testing::TempFolder;

bool IsUuid(const std::string& text) {
    // The fixed 4 and the [89ab] class are the version and variant digits of a random UUID.
    // Upper-case digits do not match, and regex_match leaves no room for extra text around the
    // identifier.
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text, uuid);
}

std::map<std::string, std::string>* g_environment = nullptr;

// An absent name gives nullopt while a variable set to nothing gives an empty string. The case
// with an empty LC_ALL needs that difference. The pointer must be set before this is called.
std::optional<std::string> FakeEnvironment(const char* name) {
    auto it = g_environment->find(name);
    return it == g_environment->end() ? std::nullopt : std::optional<std::string>(it->second);
}

TEST(Device, IdentifierIsGeneratedOnceAndKept) {
    TempFolder temp;
    std::string first;
    {
        Device device({.identifierFolder = temp.Path() / "settings"});
        first = device.UniqueIdentifier();
    }
    EXPECT_TRUE(IsUuid(first)) << first;
    Device again({.identifierFolder = temp.Path() / "settings"});
    EXPECT_EQ(again.UniqueIdentifier(), first);

    TempFolder other;
    Device elsewhere({.identifierFolder = other.Path()});
    EXPECT_NE(elsewhere.UniqueIdentifier(), first);
}

TEST(Device, ADamagedIdentifierFileIsReplacedAndReported) {
    TempFolder temp;
    std::ofstream(temp.Path() / Device::kIdentifierFileName) << "not-an-id";
    Log::Capture log;
    Device device({.identifierFolder = temp.Path()});
    EXPECT_TRUE(IsUuid(device.UniqueIdentifier()));
    EXPECT_EQ(log.Count(Log::Level::Error), 1U);
    Device again({.identifierFolder = temp.Path()});
    EXPECT_EQ(again.UniqueIdentifier(), device.UniqueIdentifier());
}

TEST(Device, SystemLanguageComesFromTheLocaleVariablesInOrder) {
    struct Case {
        std::map<std::string, std::string> environment;
        const char* language;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG. An empty LC_ALL is passed over, so the
    // es_ES in LANG gives "es". C and POSIX name no language and give "en", and "IT" comes back in
    // lower case.
    const Case cases[] = {
        {{}, "en"},
        {{{"LANG", "fr_FR.UTF-8"}}, "fr"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "pt_BR"}}, "pt"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "pt_BR"}, {"LC_ALL", "ru_RU.KOI8-R"}}, "ru"},
        {{{"LC_ALL", ""}, {"LANG", "es_ES"}}, "es"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{{"LANG", "IT"}}, "it"},
    };
    for (const auto& c : cases) {
        auto environment = c.environment;
        g_environment = &environment;
        TempFolder temp;
        Device device({.identifierFolder = temp.Path(), .getEnvironment = &FakeEnvironment});
        EXPECT_EQ(device.SystemLanguage(), c.language)
            << (c.environment.empty() ? "" : c.environment.begin()->second);
    }
    g_environment = nullptr;
}

TEST(Device, DescribesTheMachineAndApplication) {
    TempFolder temp;
    Device device({.identifierFolder = temp.Path()});
    EXPECT_FALSE(device.Model().empty());
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(device.OperatingSystem().rfind("Linux ", 0), 0U) << device.OperatingSystem();
    EXPECT_EQ(device.App().version, ORVANTA_APP_VERSION);
    EXPECT_FALSE(device.App().packageIdentifier.empty());
    EXPECT_FALSE(device.App().productName.empty());

    EXPECT_FALSE(device.HasNotch());
    device.SetScreen({.width = 1080, .height = 1920});
    EXPECT_EQ(device.Screen().width, 1080);
    EXPECT_EQ(device.Screen().height, 1920);
    device.SetSafeAreaInsets({.left = 0, .top = 80, .right = 0, .bottom = 40});
    EXPECT_TRUE(device.HasNotch());
}

}  // namespace
}  // namespace Orvanta::Platform
