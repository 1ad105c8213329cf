// What the disk cache answered lately to `korvanix serve`'s requests of
// pages: for a page's request (its path as sent and its query), the stored
// movie that answered it, until when, and which template file the page was.
// A later identical request is answered from that movie on the thread that
// read it, without an engine: only while the movie has not expired, its file
// is still there and the request's path still names that same template,
// beneath the site's root and through no link. Otherwise the page road
// answers as it would have: the engine's cache, which keys movies by the
// page's path and query (not its content), or the page itself.
//
// A small movie is also held in memory (HeldFile), within a budget of bytes
// of its own: answered from memory only while the file at its name is still
// the one read (device, inode, size, modification and change times), so a
// movie removed, renamed over, rewritten in place or cleared by another
// process is never answered from memory.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>

#include "host/held_file.h"

namespace Korvane {

class StoredMovieMemo {
public:
    struct Movie {
        std::string file;  // the stored movie
        std::string contentType;
        int64_t expires = 0;   // seconds since the epoch when it expires
        dev_t pageDevice = 0;  // the template's file
        ino_t pageInode = 0;
        std::shared_ptr<const HeldFile> held;  // its bytes, when held in memory
    };

    // The largest movie held in memory.
    static constexpr size_t kMostHeldMovie = 256u << 10;

    // Holds at most about so many bytes of keys and names in all; a key
    // longer than a sixteenth of them is never remembered. Movies' bytes are
    // held within mostHeldBytes (0: none), a movie of more than a sixteenth
    // of them never.
    explicit StoredMovieMemo(size_t mostBytes = 8u << 20, size_t mostHeldBytes = 64u << 20)
        : mostPerShard(mostBytes / kShards), mostHeldPerShard(mostHeldBytes / kShards)
    {
    }

    // The largest movie that may be held.
    size_t MostHeldMovie() const { return std::min(kMostHeldMovie, mostHeldPerShard); }

    // The key of a page's request.
    static std::string Key(const std::string& rawPath, const std::string& query);

    // The movie that answered the request, while it has not expired at now.
    bool Find(const std::string& key, int64_t now, Movie* movie);
    // The movie's bytes held in memory, while it has not expired at now,
    // with the template's file it was made for (no names copied).
    std::shared_ptr<const HeldFile> FindHeld(const std::string& key, int64_t now, dev_t* pageDevice, ino_t* pageInode);
    void Remember(const std::string& key, Movie movie);
    // Holds the bytes of the movie remembered for the key (when it is still
    // that movie's file), letting go of others' within the budget; false
    // when they are not held.
    bool Hold(const std::string& key, std::shared_ptr<const HeldFile> held);
    void Forget(const std::string& key);
    // The bytes of movies held in all.
    size_t HeldBytes();

private:
    // Threads answering requests at once mostly look at different shards.
    static constexpr size_t kShards = 16;
    struct Shard {
        std::mutex lock;
        std::unordered_map<std::string, Movie> movies;
        size_t bytes = 0;      // of the keys and movies held
        size_t heldBytes = 0;  // of the movies' bytes held in memory
    };
    static size_t BytesOf(const std::string& key, const Movie& movie)
    {
        return key.size() + movie.file.size() + movie.contentType.size() + sizeof(Movie) + 64;
    }
    // Forgets one movie of the shard (its lock held).
    static void Drop(Shard& shard, std::unordered_map<std::string, Movie>::iterator it)
    {
        LetGo(shard, it->second);
        shard.bytes -= BytesOf(it->first, it->second);
        shard.movies.erase(it);
    }
    // Lets go of the movie's bytes held (the shard's lock held); an answer
    // still sending them keeps them until it ends.
    static void LetGo(Shard& shard, Movie& movie)
    {
        if (!movie.held) return;
        shard.heldBytes -= movie.held->Size();
        movie.held.reset();
    }
    Shard& ShardOf(const std::string& key) { return shards[std::hash<std::string>()(key) % kShards]; }

    Shard shards[kShards];
    size_t mostPerShard;      // bytes
    size_t mostHeldPerShard;  // bytes of movies held
};

}  // namespace Korvane
