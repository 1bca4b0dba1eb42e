/*
 * Checks a set of static helpers: time and text formatting, addresses, colours, digests, device
 * checks, scene objects and file reading. The tests are independent of each other, and those that
 * build scene objects reset the world before and after, because it is shared by the whole process.
 * The file test works in its own temporary folder, which it removes at the end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "content/Utils.h"
#include "engine/World.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/FileStatus.h"

namespace Orvanta::Helpers {
namespace {

// Both functions give the same text. Fractions are cut off, so 59.4 shows 59 seconds, and 3725 is
// 1 hour, 2 minutes and 5 seconds. Hours wrap after a day: 25 hours shows as "01:00:00".
TEST(Utils, TimeStrings) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"},
                 {59.4, "00:00:59"},
                 {3725, "01:02:05"},
                 {25 * 3600, "01:00:00"},
                 {86399, "23:59:59"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::ConvertSecondsToTimeString(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(Utils::GetRemainingTime(c.seconds), c.text) << c.seconds;
    }
}

TEST(Utils, TextAndAddressOperations) {
    EXPECT_EQ(Utils::RemoveHTMLTagsFromText(
                  "<span class=\"a\">Hello</span> <span>dear</span> <div id=x>friend</div>"),
              "Hello dear friend");
    EXPECT_EQ(Utils::RemoveHTMLTagsFromText("x</span> <span y"),
              "x <span y");  // no ">" after the tag: it stays
    // The scheme is dropped and each slash becomes an underscore, which gives a flat name; dots
    // stay.
    EXPECT_EQ(Utils::UrlAsKey("https://cdn.example.com/a/b/c.mp3"), "cdn.example.com_a_b_c.mp3");
    EXPECT_EQ(Utils::UrlAsKey("http://h/x"), "h_x");
    // The name ends at the first dot of the last path part, so "book.cover.jpg" gives "book".
    EXPECT_EQ(Utils::FetchImageName("https://h/covers/book.cover.jpg"), "book");
    EXPECT_EQ(Utils::FetchImageName("plain"), "plain");
    // The path part directly before the file name; without a slash there is none.
    EXPECT_EQ(Utils::FetchImageDirectoryName("https://h/covers/book.cover.jpg"), "covers");
    EXPECT_EQ(Utils::FetchImageDirectoryName("plain"), "");
    // Only ASCII letters change, so "Ä" keeps its case.
    EXPECT_EQ(Utils::ToLowerAscii("Text/HTML; Ä"), "text/html; Ä");
}

// Six digits may come with or without one "#", in either case. Anything that cannot be read gives
// GREY instead of an error.
TEST(Utils, ServerColoursFallBackToGrey) {
    Engine::Color plain = Utils::GetColor("ea8800");
    EXPECT_EQ(plain, Utils::GetColor("#ea8800"));
    EXPECT_EQ(plain, Utils::GetColor("EA8800"));
    // Hex ea is 14 * 16 + 10 = 234.
    EXPECT_FLOAT_EQ(plain.r, 234.0F / 255.0F);
    // In the short form each digit counts twice, so f00 means ff0000.
    EXPECT_EQ(Utils::GetColor("#f00"), (Engine::Color{1, 0, 0, 1}));
    // Digits seven and eight are the alpha value: hex 80 is 128.
    EXPECT_FLOAT_EQ(Utils::GetColor("#ff000080").a, 128.0F / 255.0F);
    for (std::optional<std::string_view> bad :
         {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
          std::optional<std::string_view>{"  "}, std::optional<std::string_view>{"red"},
          std::optional<std::string_view>{"##ea8800"}, std::optional<std::string_view>{"ea880"}}) {
        EXPECT_EQ(Utils::GetColor(bad), Utils::GREY) << bad.value_or("(absent)");
    }
}

TEST(Utils, LinksAndDigests) {
    EXPECT_TRUE(Utils::GetStoreLink().starts_with("market://details?id="));
    EXPECT_EQ(Utils::GetStoreLinkForFB(), "");
    Utils::SetStoreLinkForFB([] { return std::string("https://store/dev"); });
    EXPECT_EQ(Utils::GetStoreLinkForFB(), "https://store/dev");
    // The provider is static state, so it is cleared again for later tests.
    Utils::SetStoreLinkForFB({});
    // The same digest in two spellings: CreateMD5 writes capitals, AssetNameDigest small letters.
    // Callers that compare the results must not mix them.
    EXPECT_EQ(Utils::CreateMD5("hello"), "5D41402ABC4B2A76B9719D911017C592");
    EXPECT_EQ(Utils::AssetNameDigest("hello"), "5d41402abc4b2a76b9719d911017c592");
    // Non-ASCII characters count as "?" in the ASCII digest but as their UTF-8 bytes in the asset name.
    EXPECT_EQ(Utils::CreateMD5("caf\xC3\xA9"), Utils::CreateMD5("caf?"));
    EXPECT_NE(Utils::AssetNameDigest("caf\xC3\xA9"), Utils::AssetNameDigest("caf?"));
    // No "@" is required for an email to pass; the empty string is refused.
    EXPECT_TRUE(Utils::IsEmailValid("x"));
    EXPECT_FALSE(Utils::IsEmailValid(""));
    EXPECT_FALSE(Utils::IsPasswordValid(""));
}

TEST(Utils, ElementsAndDevice) {
    Engine::World::Reset();
    Engine::SceneObject* root = Engine::World::CreateObject("Root");
    Engine::SceneObject* panel = root->CreateChild("Panel");
    Engine::SceneObject* label = panel->CreateChild("Label");
    panel->CreateChild("Other");
    EXPECT_EQ(Utils::GetElementPath(*label), "/Root/Panel/Label");
    Utils::RemoveAllChildren(*panel);
    // The children are gone after a frame has run, so the count is not checked before that.
    Engine::World::RunFrames(1);
    EXPECT_EQ(panel->ChildCount(), 0U);
    Engine::World::Reset();

    // A notch needs both an iPhone model and a long screen: 2170 / 1000 is 2.17, while 1920 / 1080
    // is about 1.78. The same long screen on another model does not count.
    EXPECT_TRUE(Utils::IsNotchExists("iPhone12,1", 2170, 1000));
    EXPECT_FALSE(Utils::IsNotchExists("iPhone12,1", 1920, 1080));
    EXPECT_FALSE(Utils::IsNotchExists("Pixel 7", 2170, 1000));
    EXPECT_TRUE(Utils::IsDiskFull(0x80070070U));
    EXPECT_TRUE(Utils::IsDiskFull(0x80070027U));
    EXPECT_FALSE(Utils::IsDiskFull(0x80070005U));
    EXPECT_TRUE(Utils::IsDiskFull(Platform::FileStatus{Platform::FileError::DiskFull, "full"}));
}

// A copy drops the position and scale of its template, takes the given place among its siblings,
// or goes to the end when no place is given.
TEST(Utils, CopiesLandAtTheirParentsOrigin) {
    Engine::World::Reset();
    Engine::SceneObject* list = Engine::World::CreateObject("List");
    list->CreateChild("A");
    list->CreateChild("B");
    Engine::SceneObject* templ = Engine::World::CreateObject("Item");
    auto* rect = templ->AddComponent<Engine::RectTransform>();
    // Values away from the defaults, so that the reset in the copy becomes visible.
    rect->SetAnchoredPosition({30, 40});
    rect->SetScale({2, 2, 1});

    Engine::SceneObject* first = Utils::Instantiate(*templ, list, 0);
    EXPECT_EQ(first->Parent(), list);
    EXPECT_EQ(first->SiblingIndex(), 0);
    EXPECT_EQ(first->GetComponent<Engine::RectTransform>()->AnchoredPosition(), (Engine::Vec2{0, 0}));
    EXPECT_EQ(first->GetComponent<Engine::RectTransform>()->Scale(), (Engine::Vec3{1, 1, 1}));
    Engine::SceneObject* last = Utils::Instantiate(*templ, list);
    // The order is now the first copy, A, B and this one, so its index is 3.
    EXPECT_EQ(last->SiblingIndex(), 3);
    Engine::SceneObject* ad = Utils::CreateAd(*templ, list, 1);
    EXPECT_EQ(ad->Parent(), list);
    EXPECT_EQ(ad->SiblingIndex(), 1);
    // A null parent makes the copy a root object.
    Engine::SceneObject* root = Utils::Instantiate(*templ, nullptr);
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(rect->AnchoredPosition(), (Engine::Vec2{30, 40}));  // the template keeps its own
    Engine::World::Reset();
}

// Greying out ignores the colours passed in, and restoring takes them from the argument. The text
// shows this: it was never given its own colour before, yet has it at the end. The caller
// therefore has to remember the original colour.
TEST(Utils, GreyingOutAndBack) {
    Engine::World::Reset();
    Engine::SceneObject* item = Engine::World::CreateObject("Gift");
    auto* image = item->AddComponent<Engine::Image>();
    auto* text = item->CreateChild("Label")->AddComponent<Engine::Text>();
    const Engine::Color own{1, 0.5F, 0, 1};
    image->SetColor(own);
    Utils::EnableDisableGrayscale(true, std::vector<Engine::Image*>{image}, {own});
    Utils::EnableDisableGrayscale(true, std::vector<Engine::Text*>{text}, {own});
    EXPECT_TRUE(image->greyscale);
    EXPECT_EQ(image->GetColor(), Utils::GREYED_OUT);
    EXPECT_EQ(text->GetColor(), Utils::GREYED_OUT);
    Utils::EnableDisableGrayscale(false, *image, own);
    Utils::EnableDisableGrayscale(false, *text, own);
    EXPECT_FALSE(image->greyscale);
    EXPECT_EQ(image->GetColor(), own);
    EXPECT_EQ(text->GetColor(), own);
    Engine::World::Reset();
}

// A file that fits is read into the shared buffer, and a larger one into the second vector. The
// result points into one of them, so it is valid only as long as that storage is left alone.
TEST(Utils, BufferedFileRead) {
    // mkdtemp replaces the X characters in place, which is why the pattern is a modifiable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-utils-XXXXXX").string();
    std::filesystem::path dir = ::mkdtemp(pattern.data());
    auto write = [&](const char* name, size_t size) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
        return dir / name;
    };
    // Filled with a value other than 0, so that clearing the rest of the buffer can be seen.
    std::vector<uint8_t> buffer(2 * 1024 * 1024, 0xAB);
    std::vector<uint8_t> whole;

    auto small = Utils::File_ReadAllBytes(write("small", 10), buffer, whole);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->data(), buffer.data());  // the shared buffer itself
    // The result spans the whole buffer, not the 10 bytes of the file; the bytes after the content
    // are 0.
    EXPECT_EQ(small->size(), buffer.size());
    EXPECT_EQ((*small)[9], 'x');
    EXPECT_EQ((*small)[10], 0);
    EXPECT_EQ(buffer.back(), 0);

    // A file of exactly the buffer's size still fits.
    auto exact = Utils::File_ReadAllBytes(write("exact", buffer.size()), buffer, whole);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->data(), buffer.data());

    auto large = Utils::File_ReadAllBytes(write("large", 3 * 1024 * 1024), buffer, whole);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->data(), whole.data());  // a fresh array with the whole file
    EXPECT_EQ(large->size(), 3U * 1024 * 1024);

    EXPECT_FALSE(Utils::File_ReadAllBytes(dir / "missing", buffer, whole));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Orvanta::Helpers
