/*
 * Checks how the client picks a locale, loads its dictionary and puts translated text on labels.
 * The fixture writes packaged and stored dictionaries below a test folder and replaces two host
 * callbacks, so a test decides what the server answers, when it answers and which overrides apply.
 * A typical test stores a locale, calls LoadDictionary, completes the download if one was
 * requested, then reads values through the manager or a label. The settings, the files and the
 * manager singleton are shared state, so a second load has an effect only after ClearMemory or a
 * world reset. The last test instead reads the dictionaries shipped with the application.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ContentHostFixture.h"
#include "content/LocaleUtils.h"
#include "content/LocalizationManager.h"
#include "content/LocalizedLabel.h"
#include "engine/Singleton.h"
#include "engine/ui/Text.h"
#include "json/Json.h"
#include "json/Log.h"

namespace Orvanta::Localization {
namespace {

using Helpers::LocaleUtils;
using Helpers::SystemLanguage;
using Helpers::Testing::ContentHostFixture;
using Helpers::Testing::WriteFile;

// The decision table expects this stamp to select the packaged dictionary without a download.
// Stamps such as "s2" are compared with the stored stamp instead.
constexpr const char* PACKAGED_STAMP = "2019-08-25 23:20:00";

class LocalizationTest : public ContentHostFixture {
protected:
    // The base set-up runs first, because the lines below write under root and change the host.
    // Only en-US and fr-FR get a packaged file, so a locale such as ru-RU exercises the fallback.
    void SetUp() override {
        ContentHostFixture::SetUp();
        // ONLY_EN is absent from the French file, so finding it proves that the English dictionary
        // was loaded.
        Packaged("en-US", R"({"HELLO":"Hello","ONLY_EN":"english"})");
        Packaged("fr-FR", R"({"HELLO":"Bonjour","USER_NAME":"Léa","X":"école"})");
        // Records the locale and parks the callback instead of answering. Nothing arrives until
        // the test calls pendingAnswer, which lets it check the state while a download is still
        // open. A second request overwrites the callback of the first.
        Helpers::Host().downloadDictionary = [this](std::string locale,
                                                    std::function<void(std::optional<std::string>)> answer) {
            downloads.push_back(locale);
            pendingAnswer = std::move(answer);
        };
        // Reads the member at the time of the call, so a test can change overrides between two
        // loads.
        Helpers::Host().localizationOverrides = [this] { return overrides; };
    }
    void Packaged(const std::string& locale, const std::string& text) {
        WriteFile(root / "packaged" / "LangDictionaries" / (locale + ".json"), text);
    }
    // Writes to the place where the manager itself saves a downloaded dictionary; the override
    // test reads the same path back after a download.
    void Stored(const std::string& locale, const std::string& text) {
        WriteFile(root / "data" / "res2" / (locale + ".json"), text);
    }
    // Passing false keeps the letters as they are in the dictionary; true would return "HELLO" for
    // "Hello".
    std::string Text(const std::string& key) {
        return LocalizationManager::Instance().GetValueForKey(key, false);
    }

    // Locales requested from the server, in order; an empty list proves that a load stayed local.
    std::vector<std::string> downloads;
    // Completes the latest download: a string is the server's answer, nullopt a download that
    // ended without one. It is empty until a download is requested, and calling an empty
    // std::function throws.
    std::function<void(std::optional<std::string>)> pendingAnswer;
    std::optional<Helpers::LocalizationOverrides> overrides;
};

// Pins the code, name and server id of each language. The ids do not follow the order of the rows
// (Spanish is 4, Italian 5), so they must not be derived from a position. Unknown shares the
// English row.
TEST_F(LocalizationTest, LocaleTable) {
    struct Case {
        SystemLanguage language;
        const char* code;
        const char* name;
        int id;
    } cases[] = {
        {SystemLanguage::English, "en-US", "English", 1},
        {SystemLanguage::French, "fr-FR", "French", 2},
        {SystemLanguage::German, "de-DE", "German", 3},
        {SystemLanguage::Italian, "it-IT", "Italian", 5},
        {SystemLanguage::Portuguese, "pt-PT", "Portuguese", 6},
        {SystemLanguage::Russian, "ru-RU", "Russian", 7},
        {SystemLanguage::Spanish, "es-ES", "Spanish", 4},
        {SystemLanguage::Unknown, "en-US", "English", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocaleUtils::GetLocale(c.language), c.code);
        EXPECT_EQ(LocaleUtils::GetLanguageName(c.code), c.name);
        EXPECT_EQ(LocaleUtils::ServerId(c.language), c.id);
        // Setting by language stores the code, and GetLocaleID must then agree with ServerId for
        // that same language.
        LocaleUtils::SetLocale(c.language);
        EXPECT_EQ(LocaleUtils::GetLocaleID(), c.id);
        EXPECT_EQ(settings->GetText("_locale"), c.code);
    }
    // GetLanguage accepts another region of an offered language, so "pt-BR" gives Portuguese
    // although the table holds "pt-PT". A language that is not offered, or no code at all, gives
    // English.
    EXPECT_EQ(LocaleUtils::GetLanguage("pt-BR"), SystemLanguage::Portuguese);
    EXPECT_EQ(LocaleUtils::GetLanguage("ja-JP"), SystemLanguage::English);
    EXPECT_EQ(LocaleUtils::GetLanguage(std::nullopt), SystemLanguage::English);
    LocaleUtils::SetLocale("pt-BR");
    EXPECT_EQ(LocaleUtils::GetLocaleID(), 6);
    // LanguageFromCode reports Unknown where GetLanguage falls back to English. An underscore
    // works as a separator, but starting with "fr" is not enough: "frx" is not French.
    EXPECT_EQ(LocaleUtils::LanguageFromCode("fr_CA"), SystemLanguage::French);
    EXPECT_EQ(LocaleUtils::LanguageFromCode("frx"), SystemLanguage::Unknown);
}

// With no stored locale the answers follow the host's system language; once a locale is set, it
// counts as available and both its code and its id are in the settings.
TEST_F(LocalizationTest, FirstStartTakesTheDeviceLanguage) {
    EXPECT_FALSE(LocaleUtils::IsLocaleAvailable());
    EXPECT_EQ(LocaleUtils::GetLocaleID(), 1);
    Helpers::Host().systemLanguage = "fr";
    EXPECT_EQ(LocaleUtils::GetLocale(), "fr-FR");
    LocaleUtils::SetLocale(LocaleUtils::DeviceLanguage());
    EXPECT_TRUE(LocaleUtils::IsLocaleAvailable());
    EXPECT_EQ(settings->GetText("_locale"), "fr-FR");
    EXPECT_EQ(settings->GetInt("_localeId"), 2);

    // Erases the stored locale, so that the next lines again behave like a first start. Without
    // this the stored French would win over the device language.
    settings->DeleteAll();
    // A device language that is not offered ends as English, with id 1.
    Helpers::Host().systemLanguage = "ja";
    EXPECT_EQ(LocaleUtils::GetLocale(), "en-US");
    LocaleUtils::SetLocaleID(LocaleUtils::DeviceLanguage());
    EXPECT_EQ(LocaleUtils::GetLocaleID(), 1);
}

// Where LoadDictionary takes the dictionary from.
TEST_F(LocalizationTest, LoadDictionaryDecisionTable) {
    // One row is one starting state plus one call of LoadDictionary. A download is expected
    // exactly when answer is set or downloadFails is true; in the other rows any request fails the
    // test.
    struct Case {
        const char* name;
        std::optional<std::string> lastUpdateAt;
        // When false, the row deletes the French packaged file before loading.
        bool packagedForLocale;
        bool downloadFails;  // the download ends without a dictionary (error, no server)
        std::optional<std::string> storedStamp;
        std::optional<std::string> storedFile;
        std::optional<std::string> answer;  // the server's answer, when a download is expected
        std::string expectedHello;
        // The stamp left in the settings afterwards. A new stamp is kept only if the server's
        // dictionary was taken: with "s2" stored and "s3" passed, a good answer leaves "s3", while
        // "[]" or a failed download leaves "s2", so a later load with "s3" differs from the stored
        // stamp and asks again. Loading without a stamp clears the stored one, as the first row
        // shows with "old".
        std::string expectedStamp;
    } cases[] = {
        {"no stamp: packaged", std::nullopt, true, false, "old", R"({"HELLO":"stored"})", std::nullopt,
         "Bonjour", ""},
        {"packaged stamp: packaged", PACKAGED_STAMP, true, false, std::nullopt, std::nullopt, std::nullopt,
         "Bonjour", PACKAGED_STAMP},
        {"packaged stamp without a packaged locale: download", PACKAGED_STAMP, false, false, std::nullopt,
         std::nullopt, R"({"HELLO":"server"})", "server", PACKAGED_STAMP},
        {"same stamp and stored file: stored", "s2", true, false, "s2", R"({"HELLO":"stored"})", std::nullopt,
         "stored", "s2"},
        {"same stamp without stored file: download", "s2", true, false, "s2", std::nullopt,
         R"({"HELLO":"server"})", "server", "s2"},
        {"new stamp: download replaces the stored file", "s3", true, false, "s2", R"({"HELLO":"stored"})",
         R"({"HELLO":"server"})", "server", "s3"},
        {"[] keeps the stored file", "s3", true, false, "s2", R"({"HELLO":"stored"})", "[]", "stored", "s2"},
        {"[] without stored file: packaged", "s3", true, false, std::nullopt, std::nullopt, "[]", "Bonjour",
         ""},
        {"unparsable answer: packaged", "s3", true, false, std::nullopt, std::nullopt, "<html>", "Bonjour",
         ""},
        {"unreadable stored file: packaged", "s2", true, false, "s2", "{broken", std::nullopt, "Bonjour",
         "s2"},
        {"failed download keeps the stored file", "s3", true, true, "s2", R"({"HELLO":"stored"})",
         std::nullopt, "stored", "s2"},
        {"failed download without stored file: packaged", "s3", true, true, std::nullopt, std::nullopt,
         std::nullopt, "Bonjour", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the manager of the previous row together with its listener, which holds a
        // reference to that row's counter.
        Engine::World::Reset();
        settings->DeleteAll();
        std::filesystem::remove_all(root / "data" / "res2");
        downloads.clear();
        pendingAnswer = nullptr;
        // Must come after DeleteAll, which would erase the locale again.
        LocaleUtils::SetLocale("fr-FR");
        if (!c.packagedForLocale) {
            std::filesystem::remove(root / "packaged" / "LangDictionaries" / "fr-FR.json");
        }
        if (c.storedStamp) {
            settings->SetText("_localized_json_updatedAt", *c.storedStamp);
        }
        if (c.storedFile) {
            Stored("fr-FR", *c.storedFile);
        }
        int raised = 0;
        LocalizationManager& manager = LocalizationManager::Instance();
        manager.AddInitializedListener([&] { ++raised; });
        manager.LoadDictionary(c.lastUpdateAt);
        // In the failing rows c.answer is nullopt, so the call below reports a download without a
        // dictionary.
        if (c.answer || c.downloadFails) {
            // ASSERT rather than EXPECT, because without a request pendingAnswer is null and could
            // not be called.
            ASSERT_EQ(downloads, std::vector<std::string>{"fr-FR"});
            // The event waits for the answer; listeners are not told while the download is open.
            EXPECT_EQ(raised, 0);
            pendingAnswer(c.answer);
        } else {
            EXPECT_TRUE(downloads.empty());
        }
        // Holds for both branches: a local load has raised the event by the time LoadDictionary
        // returns, and a download raises it inside the answer callback.
        EXPECT_EQ(raised, 1);
        EXPECT_TRUE(manager.IsDictionaryLoaded());
        EXPECT_EQ(Text("HELLO"), c.expectedHello);
        EXPECT_EQ(settings->GetText("_localized_json_updatedAt"), c.expectedStamp);
        // Puts back the French file that a row may have deleted, so that the next row starts with
        // it.
        Packaged("fr-FR", R"({"HELLO":"Bonjour","USER_NAME":"Léa","X":"école"})");
    }
}

// Overrides are applied from first to last, so of the two entries for HELLO the later one wins.
// They can also add a key that the dictionary lacks, such as NEW, and leave the other keys alone.
TEST_F(LocalizationTest, OverridesApplyInOrderToEverySource) {
    overrides = Helpers::LocalizationOverrides{{"HELLO", "first"}, {"NEW", "added"}, {"HELLO", "last"}};
    LocaleUtils::SetLocale("fr-FR");
    LocalizationManager& manager = LocalizationManager::Instance();
    manager.LoadDictionary(std::nullopt);
    EXPECT_EQ(Text("HELLO"), "last");
    EXPECT_EQ(Text("NEW"), "added");
    EXPECT_EQ(Text("X"), "école");

    // A loaded dictionary would turn the next LoadDictionary into a mere event, so it has to be
    // dropped first.
    manager.ClearMemory();
    // No stamp is stored that equals "s9", so this load goes to the server.
    manager.LoadDictionary("s9");
    pendingAnswer(R"({"HELLO":"server","OTHER":"o"})");
    EXPECT_EQ(Text("HELLO"), "last");
    EXPECT_EQ(Text("OTHER"), "o");
    // The stored file keeps the server's answer as it came.
    EXPECT_EQ(Helpers::Testing::ReadFile(root / "data" / "res2" / "fr-FR.json"),
              R"({"HELLO":"server","OTHER":"o"})");
}

// A locale without a packaged file gets the English dictionary. Changing the stored locale does
// not by itself replace what is in memory.
TEST_F(LocalizationTest, FallsBackToEnglishAndReloadsOnlyWhenCleared) {
    LocaleUtils::SetLocale("ru-RU");  // no packaged Russian dictionary here
    LocalizationManager& manager = LocalizationManager::Instance();
    int raised = 0;
    manager.AddInitializedListener([&] { ++raised; });
    EXPECT_FALSE(manager.StreamingAssetDictionaryExists());
    manager.LoadDictionary(std::nullopt);
    EXPECT_EQ(Text("ONLY_EN"), "english");

    // Loaded already: the event only.
    LocaleUtils::SetLocale("fr-FR");
    manager.LoadDictionary(std::nullopt);
    // One event from the real load and one from the repeated call. The text below is still English
    // although the locale is now French.
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(Text("HELLO"), "Hello");

    manager.ClearMemory();
    EXPECT_FALSE(manager.IsDictionaryLoaded());
    manager.LoadDictionary(std::nullopt);
    EXPECT_EQ(Text("HELLO"), "Bonjour");
}

// A language change reported by the host empties the manager, and destroying the manager ends the
// subscription.
TEST_F(LocalizationTest, LanguageChangeDropsTheDictionary) {
    std::function<void()> languageChanged;
    bool unsubscribed = false;
    // The host's contract: it takes the handler and returns a function that cancels the
    // subscription. It is installed before this test first reaches the manager, so that the
    // subscription lands here.
    Helpers::Host().subscribeLanguageChanged = [&](std::function<void()> handler) {
        languageChanged = std::move(handler);
        return std::function<void()>([&] { unsubscribed = true; });
    };
    LocalizationManager& manager = LocalizationManager::Instance();
    manager.LoadDictionary(std::nullopt);
    ASSERT_TRUE(languageChanged);
    languageChanged();
    EXPECT_FALSE(manager.IsDictionaryLoaded());
    Engine::World::Destroy(&manager.GetSceneObject());
    // Destroy takes effect with the next frame, so one frame runs before the check.
    Engine::World::RunFrames(1);
    EXPECT_TRUE(unsubscribed);
}

// A lookup gives back something printable in every case tried here: the key itself before loading
// or when the key is unknown, and "missing_key" when there is no key at all. The last two cases
// also leave a log entry.
TEST_F(LocalizationTest, MissingAndAbsentKeys) {
    LocalizationManager& manager = LocalizationManager::Instance();
    Log::Capture log;
    EXPECT_EQ(manager.GetValueForKey("HELLO"), "HELLO") << "no dictionary yet";
    manager.LoadDictionary(std::nullopt);
    EXPECT_EQ(manager.GetValueForKey(std::nullopt), "missing_key");
    EXPECT_TRUE(log.Contains(Log::Level::Error, "Key sent to LocalizationManager.GetValueForKey is null"));
    EXPECT_EQ(manager.GetValueForKey("NOPE", true), "NOPE");
    EXPECT_TRUE(log.Contains(Log::Level::Warning, "Localization Text for key: NOPE is missing."));
    // This is the English value "Hello" in capitals.
    EXPECT_EQ(manager.GetValueForKey("HELLO", true), "HELLO");
}

// Capitalising covers accented Latin and Cyrillic letters in UTF-8, not just ASCII. "ß" stays, and
// "ё" is worth its own check because Unicode places it outside the run from "а" to "я". Bytes that
// are not valid UTF-8 pass through unchanged, and the text after them is still capitalised.
TEST_F(LocalizationTest, CapitalizesLettersOfEveryOfferedLanguage) {
    EXPECT_EQ(ToUpperUtf8("école à l'été"), "ÉCOLE À L'ÉTÉ");
    EXPECT_EQ(ToUpperUtf8("größe über"), "GRÖßE ÜBER");
    EXPECT_EQ(ToUpperUtf8("привет, ёж"), "ПРИВЕТ, ЁЖ");
    EXPECT_EQ(ToUpperUtf8("ação año"), "AÇÃO AÑO");
    EXPECT_EQ(ToUpperUtf8("\xff\xfe ok"), "\xff\xfe OK");
}

class LocalizedLabelTest : public LocalizationTest {
protected:
    // Builds a label under a new Canvas and returns its Text, which the world owns. The object is
    // inactive while it is assembled, since components wake only on an active object: the label
    // must find its layout text, key and capital setting in place when it is enabled.
    Engine::Text* MakeLabel(const std::string& layoutText, const std::string& key = "",
                            bool capitalize = true) {
        Engine::SceneObject* canvas = Engine::World::CreateObject("Canvas");
        Engine::SceneObject* object = canvas->CreateChild("Label");
        object->SetActive(false);
        auto* text = object->AddComponent<Engine::Text>();
        text->SetText(layoutText);
        auto* label = object->AddComponent<LocalizedLabel>();
        label->localizedKey = key;
        label->shouldCapitalize = capitalize;
        // Wakes the label; with a dictionary already loaded, the returned Text is already
        // translated.
        object->SetActive(true);
        return text;
    }
};

TEST_F(LocalizedLabelTest, TemplatesKeysAndRefreshes) {
    LocaleUtils::SetLocale("fr-FR");
    // A leading "!!" marks a template: the marks are removed and each $$KEY$$ is replaced by its
    // value. The values keep their own letters here, although capitalising is on.
    Engine::Text* templated = MakeLabel("!!Hello $$USER_NAME$$ and $$X$$");
    Engine::Text* keyed = MakeLabel("layout", "X");
    Engine::Text* plain = MakeLabel("layout", "X", false);
    // After $$HELLO$$ four dollar signs remain, which form a placeholder with an empty key; it
    // adds nothing to the result.
    Engine::Text* edge = MakeLabel("!!$$HELLO$$$$$$");
    EXPECT_EQ(keyed->GetText(), "layout") << "nothing before a dictionary is loaded";

    // The labels already exist, so it is the manager's event that updates them.
    LocalizationManager::Instance().LoadDictionary(std::nullopt);
    EXPECT_EQ(templated->GetText(), "Hello Léa and école");
    EXPECT_EQ(keyed->GetText(), "ÉCOLE");
    EXPECT_EQ(plain->GetText(), "école");
    EXPECT_EQ(edge->GetText(), "Bonjour");

    // Every finished load refreshes the labels; a label enabled later takes the text at once.
    overrides = Helpers::LocalizationOverrides{{"X", "ici"}};
    LocalizationManager::Instance().ClearMemory();
    LocalizationManager::Instance().LoadDictionary(std::nullopt);
    EXPECT_EQ(plain->GetText(), "ici");
    EXPECT_EQ(MakeLabel("layout", "HELLO", false)->GetText(), "Bonjour");
}

// Without a key or a template there is nothing to look up, so the layout text stays. The warning
// carries the path of the element, which makes it findable in a large layout.
TEST_F(LocalizedLabelTest, EmptyKeyKeepsTheTextAndNamesTheElement) {
    LocalizationManager::Instance().LoadDictionary(std::nullopt);
    // Capturing starts before the label is made, because the warning is written while the label is
    // being enabled.
    Log::Capture log;
    Engine::Text* text = MakeLabel("kept");
    EXPECT_EQ(text->GetText(), "kept");
    EXPECT_TRUE(log.Contains(Log::Level::Warning,
                             "Localization key for gameobject: Label is missing (/Canvas/Label)"));
}

// A label that goes away after the manager must not reach for Instance(), which would create a new
// manager during teardown. IsInstanceNotNull asks without creating one.
TEST_F(LocalizedLabelTest, DestroyingALabelNeverCreatesTheManager) {
    Engine::Text* text = MakeLabel("x", "HELLO");
    Engine::World::DestroyImmediate(&LocalizationManager::Instance().GetSceneObject());
    ASSERT_FALSE(LocalizationManager::IsInstanceNotNull());
    Engine::World::DestroyImmediate(&text->GetSceneObject());
    EXPECT_FALSE(LocalizationManager::IsInstanceNotNull());
}

// The dictionaries packaged with the application: the same keys in every locale, none empty, and every
// text the client shows by a fixed key.
TEST(PackagedDictionaries, EveryLocaleCoversEveryKey) {
    const std::filesystem::path folder = std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) / "LangDictionaries";
    // A file that does not parse is recorded as a failure and read as empty, so the checks can go
    // on and name what is missing.
    auto read = [&](std::string_view locale) {
        auto text = Helpers::Testing::ReadFile(folder / (std::string(locale) + ".json"));
        auto dictionary = LocalizationManager::ParseDictionary(text);
        EXPECT_TRUE(dictionary) << locale;
        return dictionary.value_or(Dictionary{});
    };
    const Dictionary english = read("en-US");
    // Checked against English only; the loop further down carries the requirement over to the
    // other locales. A new key that the client shows by a fixed name belongs in this list.
    const char* required[] = {
        "OK",
        "YES",
        "NO",
        "BACK",
        "CONFIRMATION",
        "ERROR",
        "ERR_DISK_FULL",
        "ALERT_ERRORS_TITLE",
        "NETWORK_PROBLEM_RETRY_ASK",
        "EXIT_APP_TITLE",
        "EXIT_APP_TEXT",
        "UPDATE_VERSION_TITLE",
        "UPDATE_VERSION_TEXT",
        "DISK_SPACE_ALERT_TITLE",
        "DISK_SPACE_ALERT_TEXT",
        "RESTART_TITLE",
        "RESTART_TEXT",
        "LANGUAGE",
        "DELETE_WARNING_TITLE",
        "DELETE_WARNING_REMOVE_ACCOUNT_TEXT",
        "ACC_REMOVE_SUCCESS",
        "FB_SIGNIN_SUCCESS_TITLE",
        "ERROR_FB_SIGNIN_TITLE",
        "ERROR_FB_SIGNIN",
        "APPLE_SIGNIN_SUCCESS_TITLE",
        "ERROR_APPLE_SIGNIN_TITLE",
        "ERROR_APPLE_SIGNIN",
        "EMAIL_SIGNIN_SUCCESS_TITLE",
        "ERROR_EMAIL_SIGNIN_TITLE",
        "ERROR_EMAIL_SIGNIN",
        "SUPPORT_TITLE_SUCCESS",
        "SUPPORT_REPORT_SUCCESS",
        "STORE_UPDATE_SUCCESS",
        "REPORT_1_TEXT",
        "FB_SIGNIN_SUCCESS",
        "APPLE_SIGNIN_SUCCESS",
        "EMAIL_SIGNIN_SUCCESS",
        "ERROR_PASSWORD_TOO_SHORT",
        "ERROR_EMAIL_INVALID",
        "ERROR_EMAIL_TAKEN",
        "NOT_ENOUGH_HARD_CURRENCY",
        "REWARD_NOT_READY",
        "PRIVACY_REFUSE",
        "SETTINGS_SUPPORT",
        "SETTINGS_PRIVACY_POLICY",
    };
    for (const char* key : required) {
        EXPECT_TRUE(english.contains(key)) << key;
    }
    for (const auto& info : LocaleUtils::Locales()) {
        const Dictionary dictionary = read(info.code);
        // Equal size together with the presence of every English key means that the key sets are
        // identical, so an extra key in one locale fails here too.
        EXPECT_EQ(dictionary.size(), english.size()) << info.code;
        for (const auto& [key, text] : english) {
            auto it = dictionary.find(key);
            // ASSERT, because the next line dereferences the iterator.
            ASSERT_NE(it, dictionary.end()) << info.code << " lacks " << key;
            EXPECT_FALSE(it->second.empty()) << info.code << " " << key;
        }
    }
}

}  // namespace
}  // namespace Orvanta::Localization
