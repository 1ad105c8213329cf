/*
 * Each key hashes to one of sixteen shards, and lookups and updates lock only the key's shard
 * (HeldBytes takes every one in turn). Remember charges BytesOf against one budget and Hold
 * charges a file's size against another; Drop and LetGo undo those charges, so the tallies follow
 * the map.
 */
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
    // Expiry is checked here: an entry whose expires is at or before now is erased, not returned.
    if (now >= it->second.expires) {
        Drop(shard, it);
        return false;
    }
    *movie = it->second;
    return true;
}

std::shared_ptr<const HeldFile> StoredMovieMemo::FindHeld(const std::string& key, int64_t now, dev_t* pageDevice,
                                                          ino_t* pageInode)
{
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto it = shard.movies.find(key);
    if (it == shard.movies.end() || !it->second.held) return nullptr;
    if (now >= it->second.expires) {
        Drop(shard, it);
        return nullptr;
    }
    *pageDevice = it->second.pageDevice;
    *pageInode = it->second.pageInode;
    return it->second.held;
}

bool StoredMovieMemo::Hold(const std::string& key, std::shared_ptr<const HeldFile> held)
{
    // Refuses null and any file over the per-movie cap, which is the smaller of 256 KiB and the
    // shard's held budget.
    if (!held || held->Size() > MostHeldMovie()) return false;
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto it = shard.movies.find(key);
    // Holds only when the remembered movie still names the file the bytes were read from.
    if (it == shard.movies.end() || it->second.file != held->Path()) return false;
    LetGo(shard, it->second);
    // Bounded: when full, the bytes of other movies make way (their files
    // answer them again).
    for (auto other = shard.movies.begin(); shard.heldBytes + held->Size() > mostHeldPerShard; ++other) {
        if (other == shard.movies.end()) return false;
        LetGo(shard, other->second);
    }
    shard.heldBytes += held->Size();
    it->second.held = std::move(held);
    return true;
}

size_t StoredMovieMemo::HeldBytes()
{
    size_t total = 0;
    for (Shard& shard : shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        total += shard.heldBytes;
    }
    return total;
}

void StoredMovieMemo::Remember(const std::string& key, Movie movie)
{
    const size_t bytes = BytesOf(key, movie);
    // An entry bigger than a whole shard's budget is never stored: with the default 8 MiB over 16
    // shards, that is anything above 512 KiB.
    if (bytes > mostPerShard) return;
    Shard& shard = ShardOf(key);
    std::lock_guard<std::mutex> hold(shard.lock);
    auto it = shard.movies.find(key);
    // A replaced entry is dropped first so its bytes are not counted twice.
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
