#include <gtest/gtest.h>

#include <string>

#include "host/stored_movie_memo.h"

using namespace Korvane;

namespace {

StoredMovieMemo::Movie MovieOf(const std::string& file, int64_t expires)
{
    StoredMovieMemo::Movie movie;
    movie.file = file;
    movie.contentType = "application/x-shockwave-flash";
    movie.expires = expires;
    movie.pageDevice = 1;
    movie.pageInode = 2;
    return movie;
}

TEST(StoredMovieMemoTest, KnowsAMovieUntilItExpiresOrIsForgotten)
{
    StoredMovieMemo memo;
    const std::string key = StoredMovieMemo::Key("/page.mml", "a=1");
    StoredMovieMemo::Movie found;
    EXPECT_FALSE(memo.Find(key, 100, &found));
    memo.Remember(key, MovieOf("/cache/k-1.swf", 200));
    ASSERT_TRUE(memo.Find(key, 199, &found));
    EXPECT_EQ("/cache/k-1.swf", found.file);
    EXPECT_EQ(2u, found.pageInode);
    // The path and the query are told apart.
    EXPECT_FALSE(memo.Find(StoredMovieMemo::Key("/page.mml?a", "=1"), 150, &found));
    EXPECT_FALSE(memo.Find(StoredMovieMemo::Key("/page.mml", "a=2"), 150, &found));
    // Remembered again: the newer movie.
    memo.Remember(key, MovieOf("/cache/k-2.swf", 300));
    ASSERT_TRUE(memo.Find(key, 250, &found));
    EXPECT_EQ("/cache/k-2.swf", found.file);
    memo.Forget(key);
    EXPECT_FALSE(memo.Find(key, 250, &found));
    // Expired at its time, and gone after.
    memo.Remember(key, MovieOf("/cache/k-3.swf", 400));
    EXPECT_FALSE(memo.Find(key, 400, &found));
    EXPECT_FALSE(memo.Find(key, 10, &found));
}

TEST(StoredMovieMemoTest, HoldsABoundedNumberOfBytes)
{
    // 64 KiB in all: 4 KiB a shard.
    StoredMovieMemo memo(64u << 10);
    StoredMovieMemo::Movie found;
    // A key past a shard's bytes is never held.
    const std::string huge = StoredMovieMemo::Key("/page.mml", std::string(8192, 'q'));
    memo.Remember(huge, MovieOf("/cache/huge.swf", 100));
    EXPECT_FALSE(memo.Find(huge, 1, &found));
    // Thousands of keys of 200 bytes: most make way, the last is held.
    int held = 0;
    for (int i = 0; i < 5000; i++) {
        memo.Remember(StoredMovieMemo::Key("/page.mml", std::to_string(i) + std::string(200, 'x')),
                      MovieOf("/cache/" + std::to_string(i) + ".swf", 100));
    }
    for (int i = 0; i < 5000; i++)
        held += memo.Find(StoredMovieMemo::Key("/page.mml", std::to_string(i) + std::string(200, 'x')), 1, &found);
    EXPECT_LE(held, (64 << 10) / 200);
    EXPECT_GT(held, 0);
    EXPECT_TRUE(memo.Find(StoredMovieMemo::Key("/page.mml", std::to_string(4999) + std::string(200, 'x')), 1, &found));
}

}  // namespace
