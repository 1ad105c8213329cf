// What the disk cache answered lately to `korvanix serve`'s requests of
// pages: for a page's request (its path as sent and its query), the stored
// movie that answered it, until when, and which template file the page was.
// A later identical request is answered from that movie on the thread that
// read it, without an engine: only while the movie has not expired, its file
// is still there and the request's path still names that same template,
// beneath the site's root and through no link. Otherwise the page road
// answers as it would have: the engine's cache, which keys movies by the
// page's path and query (not its content), or the page itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Korvane {

class StoredMovieMemo {
public:
    struct Movie {
        std::string file;         // the stored movie
        std::string contentType;
        int64_t expires = 0;      // seconds since the epoch when it expires
        dev_t pageDevice = 0;     // the template's file
        ino_t pageInode = 0;
    };

    // Holds at most about so many bytes of keys and names in all; a key
    // longer than a sixteenth of them is never remembered.
    explicit StoredMovieMemo(size_t mostBytes = 8u << 20) : mostPerShard(mostBytes / kShards) {}

    // The key of a page's request.
    static std::string Key(const std::string& rawPath, const std::string& query);

    // The movie that answered the request, while it has not expired at now.
    bool Find(const std::string& key, int64_t now, Movie* movie);
    void Remember(const std::string& key, Movie movie);
    void Forget(const std::string& key);

private:
    // Threads answering requests at once mostly look at different shards.
    static constexpr size_t kShards = 16;
    struct Shard {
        std::mutex lock;
        std::unordered_map<std::string, Movie> movies;
        size_t bytes = 0;  // of the keys and movies held
    };
    static size_t BytesOf(const std::string& key, const Movie& movie)
    {
        return key.size() + movie.file.size() + movie.contentType.size() + sizeof(Movie) + 64;
    }
    // Forgets one movie of the shard (its lock held).
    static void Drop(Shard& shard, std::unordered_map<std::string, Movie>::iterator it)
    {
        shard.bytes -= BytesOf(it->first, it->second);
        shard.movies.erase(it);
    }
    Shard& ShardOf(const std::string& key) { return shards[std::hash<std::string>()(key) % kShards]; }

    Shard shards[kShards];
    size_t mostPerShard;  // bytes
};

}  // namespace Korvane
