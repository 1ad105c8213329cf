// Helpers of the script compiler tests: a small assembler for expected
// action bytes and a compile harness over a real environment.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "foundation/text_encoding.h"
#include "script/script.h"

namespace scripttest {

using Bytes = std::vector<uint8_t>;

// Takes the left side by value so it can append in place and return it, which lets expected code
// be written as a chain like Str("a") + Act(TRACE) + Act(END).
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Act(uint8_t code) { return Bytes{code}; }

// Writes the code byte, then the payload length as two little-endian bytes, then the payload. Only
// the low 16 bits of the size are kept. For example, a 4-byte payload under code 0x96 starts 96 04
// 00.
inline Bytes WithPayload(uint8_t code, const Bytes& payload)
{
    Bytes b{code, static_cast<uint8_t>(payload.size() & 0xFF), static_cast<uint8_t>(payload.size() >> 8)};
    return b + payload;
}

// The payload is a 0 type byte, the characters and a closing 0, so Str("ab") gives 96 04 00 00 61
// 62 00.
inline Bytes Str(const std::string& s)
{
    Bytes p{0};
    p.insert(p.end(), s.begin(), s.end());
    p.push_back(0);
    return WithPayload(0x96, p);
}

// The bits are copied with memcpy so a negative value keeps its two's-complement form. They follow
// type byte 7, low byte first, so Int(-1) ends in FF FF FF FF.
inline Bytes Int(int32_t v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return WithPayload(0x96, Bytes{7, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                   static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)});
}

inline Bytes Bool(int v) { return WithPayload(0x96, Bytes{5, static_cast<uint8_t>(v)}); }
inline Bytes Null() { return WithPayload(0x96, Bytes{2}); }
inline Bytes Undef() { return WithPayload(0x96, Bytes{3}); }
inline Bytes Reg0() { return WithPayload(0x96, Bytes{4, 0}); }
inline Bytes Store0() { return WithPayload(0x87, Bytes{0}); }

// Unlike Int, the high 32-bit word goes first and each word is little-endian: 1.0 (bits
// 0x3FF0000000000000) gives 00 00 F0 3F 00 00 00 00 after type byte 6.
inline Bytes Dbl(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    uint32_t hi = static_cast<uint32_t>(bits >> 32), lo = static_cast<uint32_t>(bits);
    return WithPayload(0x96,
                       Bytes{6, static_cast<uint8_t>(hi), static_cast<uint8_t>(hi >> 8), static_cast<uint8_t>(hi >> 16),
                             static_cast<uint8_t>(hi >> 24), static_cast<uint8_t>(lo), static_cast<uint8_t>(lo >> 8),
                             static_cast<uint8_t>(lo >> 16), static_cast<uint8_t>(lo >> 24)});
}

// The offset is cut to 16 bits, so a negative offset wraps: -5 becomes 0xFFFB and is written FB
// FF.
inline Bytes Branch(uint8_t code, int offset)
{
    uint16_t u = static_cast<uint16_t>(offset & 0xFFFF);
    return WithPayload(code, Bytes{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
}
inline Bytes Jump(int offset) { return Branch(0x99, offset); }
inline Bytes If(int offset) { return Branch(0x9D, offset); }
inline Bytes U8Action(uint8_t code, uint8_t v) { return WithPayload(code, Bytes{v}); }

// Gives the length as an int so branch offsets can be added and negated without unsigned wrap.
inline int Size(const Bytes& b) { return static_cast<int>(b.size()); }

// Action codes.
enum : uint8_t {
    END = 0x00,
    NEXTFRAME = 0x04,
    PREVFRAME = 0x05,
    PLAY = 0x06,
    STOP = 0x07,
    TOGGLEQUALITY = 0x08,
    STOPSOUNDS = 0x09,
    SUBTRACT = 0x0B,
    MULTIPLY = 0x0C,
    DIVIDE = 0x0D,
    NOT = 0x12,
    STRINGLENGTH = 0x14,
    STRINGEXTRACT = 0x15,
    POP = 0x17,
    TOINTEGER = 0x18,
    GETVARIABLE = 0x1C,
    SETVARIABLE = 0x1D,
    SETTARGET2 = 0x20,
    STRINGADD = 0x21,
    CLONESPRITE = 0x24,
    REMOVESPRITE = 0x25,
    TRACE = 0x26,
    STARTDRAG = 0x27,
    ENDDRAG = 0x28,
    RANDOMNUMBER = 0x30,
    MBSTRINGLENGTH = 0x31,
    CHARTOASCII = 0x32,
    ASCIITOCHAR = 0x33,
    GETTIME = 0x34,
    MBSTRINGEXTRACT = 0x35,
    MBCHARTOASCII = 0x36,
    MBASCIITOCHAR = 0x37,
    DELETE = 0x3A,
    DELETE2 = 0x3B,
    DEFINELOCAL = 0x3C,
    CALLFUNCTION = 0x3D,
    RETURN = 0x3E,
    MODULO = 0x3F,
    NEWOBJECT = 0x40,
    DEFINELOCAL2 = 0x41,
    INITARRAY = 0x42,
    INITOBJECT = 0x43,
    TYPEOF = 0x44,
    ADD2 = 0x47,
    LESS2 = 0x48,
    EQUALS2 = 0x49,
    PUSHDUPLICATE = 0x4C,
    STACKSWAP = 0x4D,
    GETMEMBER = 0x4E,
    SETMEMBER = 0x4F,
    INCREMENT = 0x50,
    DECREMENT = 0x51,
    CALLMETHOD = 0x52,
    NEWMETHOD = 0x53,
    INSTANCEOF = 0x54,
    ENUMERATE2 = 0x55,
    BITAND = 0x60,
    BITOR = 0x61,
    BITXOR = 0x62,
    BITLSHIFT = 0x63,
    BITRSHIFT = 0x64,
    BITURSHIFT = 0x65,
    STRICTEQUALS = 0x66,
    // Codes of 0x80 and above carry a length-prefixed payload, as the walker in the version test
    // reads them; the codes below are a single byte.
    GETURL2 = 0x9A,
    GOTOFRAME2 = 0x9F,
};

inline std::string Narrow(const char16_t* w)
{
    std::string s;
    for (; w && *w; ++w) s.push_back(*w < 0x80 ? static_cast<char>(*w) : '?');
    return s;
}

// One environment and one script; compiles text and reads the log.
struct Harness {
    EnvStoreClass env;
    ScriptClass script;
    int result = 0;

    Harness() { script.SetContext(&env, 0, nullptr); }

    int Compile(const std::string& source, int version = -1)
    {
        // The source is turned from UTF-8 into a wide string for the compiler and freed right
        // after. The compiler's return value is also kept in result.
        char16_t* wide = llStrDupWU8(source.c_str());
        result = script.Compile(wide, version);
        llMemFree(wide);
        return result;
    }

    Bytes Code()
    {
        uint32_t n = 0;
        // A script with no code gives a null pointer, which becomes an empty vector.
        const uint8_t* data = script.GetByteCode(&n);
        if (!data) return Bytes{};
        return Bytes(data, data + n);
    }

    std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        // Each log record's message, narrowed, in log order.
        for (uint32_t i = 0; i < env.GetLogCount(); ++i) out.push_back(Narrow(env.GetLogRecordAt(i)->message));
        return out;
    }

    std::vector<int> Codes()
    {
        std::vector<int> out;
        for (uint32_t i = 0; i < env.GetLogCount(); ++i) out.push_back(env.GetLogRecordAt(i)->code);
        return out;
    }
};

// Compiles and returns the code (empty when the compile failed).
inline Bytes CompileBytes(const std::string& source)
{
    Harness h;
    if (h.Compile(source) != 0) return Bytes{0xEE};
    return h.Code();
}

}  // namespace scripttest
