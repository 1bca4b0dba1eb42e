#pragma once
// A UI test whose content host has its own data folder, settings and scripted HTTP client in a fresh
// temporary folder; the host is emptied and the folder removed after the test.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "content/ContentHost.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "platform/http/FakeClient.h"
#include "unit/content/ContentHostFixture.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Screens::Testing {

class ScreenHostTest : public UI::Testing::UiTest {
protected:
    // `folder`: the temporary folder's name prefix.
    void SetUpHost(const std::string& folder) {
        UiTest::SetUp();
        root = Helpers::Testing::UniqueTempFolder(folder);
        data = std::make_unique<Platform::DataFolder>(root / "data");
        settings = std::make_unique<Platform::Settings>(root / "settings");
        Helpers::Host() = Helpers::ContentHost{};
        Helpers::Host().dataFolder = data.get();
        Helpers::Host().settings = settings.get();
        Helpers::Host().http = &http;
        Helpers::Host().packagedRoot = root / "packaged";
    }
    void TearDown() override {
        UiTest::TearDown();
        Helpers::Host() = Helpers::ContentHost{};
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::filesystem::path root;
    std::unique_ptr<Platform::DataFolder> data;
    std::unique_ptr<Platform::Settings> settings;
    Platform::Http::FakeClient http;
};

}  // namespace Orvanta::Screens::Testing
