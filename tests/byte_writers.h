// Writers of whole numbers into the byte buffers of files that the tests
// build byte by byte: little-endian (16 and 32 bits) and big-endian (24 and
// 32 bits), each appending to the end.
#pragma once

#include <cstdint>
#include <vector>

inline void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}
inline void Put24BE(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void Put32BE(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 24));
    Put24BE(b, v & 0xffffff);
}
