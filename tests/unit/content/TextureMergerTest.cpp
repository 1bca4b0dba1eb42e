#include <gtest/gtest.h>

#include "content/TextureMerger.h"

namespace Orvanta::Helpers {
namespace {

using Engine::Pixel;
using Engine::Texture;

TEST(TextureMerger, NothingAppliedGivesNoPicture) {
    TextureMerger merger;
    merger.Init();
    merger.ApplyTexture(nullptr);
    EXPECT_FALSE(merger.HasTarget());
    EXPECT_EQ(merger.Finish(), nullptr);
}

TEST(TextureMerger, LayersKeepWhatIsBelowTheirTransparentParts) {
    auto base = Texture::Solid(2, 1, Pixel{255, 0, 0, 255});
    // Left pixel fully transparent, right pixel opaque blue.
    auto top = std::make_shared<Texture>(2, 1, std::vector<Pixel>{{0, 0, 0, 0}, {0, 0, 255, 255}});
    auto small = Texture::Solid(1, 1, Pixel{0, 255, 0, 255});
    TextureMerger merger;  // Init runs on the first picture
    merger.ApplyTexture(base);
    merger.ApplyTexture(top);
    merger.ApplyTexture(small);  // smaller pictures sit at the top left
    auto picture = merger.Finish();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 2);
    EXPECT_EQ(picture->Height(), 1);
    EXPECT_EQ(picture->At(0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(picture->At(1, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_FALSE(merger.HasTarget());
    EXPECT_EQ(merger.Finish(), nullptr);
    EXPECT_EQ(base->At(0, 0), (Pixel{255, 0, 0, 255}));  // the applied pictures are left as they were
}

}  // namespace
}  // namespace Orvanta::Helpers
