#include "host/stored_movie_memo.h"

#include <utility>

namespace Korvane {

std::string StoredMovieMemo::Key(const std::string& rawPath, const std::string& query)
{
    // A path with a zero byte is refused, so the key parts back into its
    // two texts.
    std::string key;
    key.reserve(rawPath.size() + query.size() + 1);
    key.append(rawPath).append(1, '\0').append(query);
    return key;
}

bool StoredMovieMemo::Find(const std::string& key, int64_t now, Movie* movie)
{
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto it = shard.movies.find(key);
    if (it == shard.movies.end()) return false;
    if (now >= it->second.expires) {
        Drop(shard, it);
        return false;
    }
    *movie = it->second;
    return true;
}

void StoredMovieMemo::Remember(const std::string& key, Movie movie)
{
    const size_t bytes = BytesOf(key, movie);
    if (bytes > mostPerShard) return;
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto it = shard.movies.find(key);
    if (it != shard.movies.end()) Drop(shard, it);
    // Bounded: when full, remembered movies make way (asked of the cache
    // again when next wanted).
    while (shard.bytes + bytes > mostPerShard && !shard.movies.empty()) Drop(shard, shard.movies.begin());
    shard.bytes += bytes;
    shard.movies.emplace(key, std::move(movie));
}

void StoredMovieMemo::Forget(const std::string& key)
{
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto it = shard.movies.find(key);
    if (it != shard.movies.end()) Drop(shard, it);
}

}  // namespace Korvane
