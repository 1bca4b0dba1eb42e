/*
 * Follows one on-demand manager through its life: Existing only reports, Instance creates it as a
 * root object on first use and returns the same one afterwards, and both World::Reset and
 * World::Destroy make the next Existing return null.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Singleton.h"

namespace Orvanta::Engine {
namespace Content {
// Stands for a manager of a higher layer.
class AssetCache : public Cloneable<AssetCache> {
public:
    // Tells a fresh manager, which has 0, from the earlier one, which was set to 2.
    int requests = 0;
};
}  // namespace Content

namespace {

using Testing::EngineTest;

class SingletonTest : public EngineTest {};

TEST_F(SingletonTest, AManagerIsCreatedOnFirstUseAsANamedRootAndResetFreesIt) {
    EXPECT_EQ(Singleton<Content::AssetCache>::Existing(), nullptr);
    Content::AssetCache& cache = Singleton<Content::AssetCache>::Instance();
    cache.requests = 2;
    EXPECT_EQ(&Singleton<Content::AssetCache>::Instance(), &cache);
    EXPECT_EQ(World::RootCount(), 1u);
    SceneObject* object = World::Find("_AssetCache");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetComponent<Content::AssetCache>(), &cache);

    World::Reset();
    EXPECT_EQ(Singleton<Content::AssetCache>::Existing(), nullptr);
    EXPECT_EQ(Singleton<Content::AssetCache>::Instance().requests, 0) << "a fresh manager after Reset";

    // The Instance call above has just recreated the object, so Find returns it; no frame runs
    // before the next check.
    World::Destroy(World::Find("_AssetCache"));
    EXPECT_EQ(Singleton<Content::AssetCache>::Existing(), nullptr) << "one being destroyed is not handed out";
}

}  // namespace
}  // namespace Orvanta::Engine
