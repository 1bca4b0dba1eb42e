// Every advertising layout loads with the components it names, and what it builds is what the code expects.

#include <gtest/gtest.h>

#include <filesystem>

#include "AdsFixture.h"
#include "platform/ads/TestAdvertsView.h"
#include "services/ads/AdsTestSuite.h"

namespace Orvanta::Services::Testing {
namespace {

// Uses the ads fixture for its SetUp, which sets the assets root and registers the components that
// the layouts name.
class AdsLayoutsTest : public AdsTest {};

TEST_F(AdsLayoutsTest, EveryLayoutLoadsWithItsRootComponent) {
    const std::filesystem::path folder =
        std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) / "layouts" / "services";
    struct Expected {
        const char* file;
        const char* root;
        // A function per row, because GetComponent takes the type as a template argument and so
        // cannot pick it from a table at run time.
        bool (*hasComponent)(Engine::SceneObject&);
    };
    const Expected expected[] = {
        {"cross_promo_interstitial.json", CrossPromoInterstitial::ROOT_NAME,
         [](Engine::SceneObject& o) { return o.GetComponent<CrossPromoInterstitial>() != nullptr; }},
        {"ads_test_suite.json", AdsTestSuite::ROOT_NAME,
         [](Engine::SceneObject& o) { return o.GetComponent<AdsTestSuite>() != nullptr; }},
        {"test_adverts.json", "TestAdverts-Canvas",
         [](Engine::SceneObject& o) { return o.GetComponent<Platform::Ads::TestAdvertsView>() != nullptr; }},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(folder / e.file);
        // Ends the test on a failed load, since the lines below use the root.
        ASSERT_TRUE(loaded) << loaded.error;
        EXPECT_EQ(loaded.root->Name(), e.root);
        EXPECT_TRUE(e.hasComponent(*loaded.root));
        // Removes the layout and runs a frame, so the next one does not load beside it.
        World::Destroy(loaded.root);
        World::RunFrames(1);
    }
    // And any other layout of the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Covers a new layout without a new row above. EXPECT lets the loop go on, so one bad file
        // does not hide the others.
        if (entry.path().extension() == ".json") {
            Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(entry.path());
            EXPECT_TRUE(loaded) << loaded.error;
        }
    }
}

}  // namespace
}  // namespace Orvanta::Services::Testing
