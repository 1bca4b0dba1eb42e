// Its own program: the table must not exist yet when the test starts.
#include <gtest/gtest.h>

#include "app/Config.h"

namespace Orvanta {
namespace {

TEST(ConfigOverride, ReplacesBothBaseAddressesBeforeTheTableIsBuilt) {
    ASSERT_TRUE(Config::OverrideApiBase("http://127.0.0.1:45678/api/v1/"));
    EXPECT_EQ(Config::GetString("apiUrlBase"), "http://127.0.0.1:45678/api/v1/");
    EXPECT_EQ(Config::GetString("apiUrlReporting"), "http://127.0.0.1:45678/api/v1/");
    EXPECT_NE(Config::CompiledApiBase(), "http://127.0.0.1:45678/api/v1/");
}

}  // namespace
}  // namespace Orvanta
