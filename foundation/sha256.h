// SHA-256 (FIPS 180-4), for keys that outside input must not be able to
// forge: a CRC or a name hash is easy to collide on purpose.
#pragma once

#include <cstddef>
#include <cstdint>

class SHA256Class {
public:
    static constexpr int kDigestBytes = 32;

    SHA256Class() { Reset(); }
    void Reset();
    // Adds n bytes; `bytes` may be null when n is 0.
    void Update(const void* bytes, size_t n);
    // Finishes the digest into `digest`; the object must be Reset before
    // it is used again.
    void Final(uint8_t digest[kDigestBytes]);

private:
    void Block(const uint8_t* block);

    uint32_t state[8];
    uint64_t length;  // bytes added so far
    uint8_t pending[64];
    size_t pendingCount;
};

// The digest of n bytes in one call.
void llSHA256(const void* bytes, size_t n, uint8_t digest[SHA256Class::kDigestBytes]);
