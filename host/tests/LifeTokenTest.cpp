/*
 * Destroying a LifeToken ends the watch taken from it and that watch's copy, while another token's
 * stays alive; watches may outlive their token.
 */
#include <host/LifeToken.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(LifeTokenTest, EveryWatchSeesItsOwnerGoAndNoOther) {
  auto owner = std::make_unique<host::LifeToken>();
  host::LifeToken other;
  const host::LifeToken::Watch first = owner->watch();
  const host::LifeToken::Watch copied = first;
  EXPECT_TRUE(first.alive());
  EXPECT_TRUE(copied.alive());

  owner.reset();
  EXPECT_FALSE(first.alive());
  EXPECT_FALSE(copied.alive());
  EXPECT_TRUE(other.watch().alive());
}

}  // namespace
