// The Flash action table: the one place that knows each action code, its
// name and the first player version that runs it. The script layer reads it
// to find the version a compiled script needs; tests and dumps read the
// names. Codes 0x80 and above carry a 16-bit payload length.
#pragma once

#include <cstdint>

struct SwfActionInfo {
    uint8_t code;
    const char* name;
    uint8_t minVersion;  // first player version that runs the action
};

// Sorted by code: every action of the players up to version 7.
constexpr SwfActionInfo kSwfActions[] = {
    {0x00, "End", 1},
    {0x04, "NextFrame", 3},
    {0x05, "PreviousFrame", 3},
    {0x06, "Play", 3},
    {0x07, "Stop", 3},
    {0x08, "ToggleQuality", 3},
    {0x09, "StopSounds", 3},
    {0x0A, "Add", 4},
    {0x0B, "Subtract", 4},
    {0x0C, "Multiply", 4},
    {0x0D, "Divide", 4},
    {0x0E, "Equals", 4},
    {0x0F, "Less", 4},
    {0x10, "And", 4},
    {0x11, "Or", 4},
    {0x12, "Not", 4},
    {0x13, "StringEquals", 4},
    {0x14, "StringLength", 4},
    {0x15, "StringExtract", 4},
    {0x17, "Pop", 4},
    {0x18, "ToInteger", 4},
    {0x1C, "GetVariable", 4},
    {0x1D, "SetVariable", 4},
    {0x20, "SetTarget2", 4},
    {0x21, "StringAdd", 4},
    {0x22, "GetProperty", 4},
    {0x23, "SetProperty", 4},
    {0x24, "CloneSprite", 4},
    {0x25, "RemoveSprite", 4},
    {0x26, "Trace", 4},
    {0x27, "StartDrag", 4},
    {0x28, "EndDrag", 4},
    {0x29, "StringLess", 4},
    {0x2A, "Throw", 7},
    {0x2B, "CastOp", 7},
    {0x2C, "ImplementsOp", 7},
    {0x30, "RandomNumber", 4},
    {0x31, "MBStringLength", 4},
    {0x32, "CharToAscii", 4},
    {0x33, "AsciiToChar", 4},
    {0x34, "GetTime", 4},
    {0x35, "MBStringExtract", 4},
    {0x36, "MBCharToAscii", 4},
    {0x37, "MBAsciiToChar", 4},
    {0x3A, "Delete", 5},
    {0x3B, "Delete2", 5},
    {0x3C, "DefineLocal", 5},
    {0x3D, "CallFunction", 5},
    {0x3E, "Return", 5},
    {0x3F, "Modulo", 5},
    {0x40, "NewObject", 5},
    {0x41, "DefineLocal2", 5},
    {0x42, "InitArray", 5},
    {0x43, "InitObject", 5},
    {0x44, "TypeOf", 5},
    {0x45, "TargetPath", 5},
    {0x46, "Enumerate", 5},
    {0x47, "Add2", 5},
    {0x48, "Less2", 5},
    {0x49, "Equals2", 5},
    {0x4A, "ToNumber", 5},
    {0x4B, "ToString", 5},
    {0x4C, "PushDuplicate", 5},
    {0x4D, "StackSwap", 5},
    {0x4E, "GetMember", 5},
    {0x4F, "SetMember", 5},
    {0x50, "Increment", 5},
    {0x51, "Decrement", 5},
    {0x52, "CallMethod", 5},
    {0x53, "NewMethod", 5},
    {0x54, "InstanceOf", 6},
    {0x55, "Enumerate2", 6},
    {0x60, "BitAnd", 5},
    {0x61, "BitOr", 5},
    {0x62, "BitXor", 5},
    {0x63, "BitLShift", 5},
    {0x64, "BitRShift", 5},
    {0x65, "BitURShift", 5},
    {0x66, "StrictEquals", 6},
    {0x67, "Greater", 6},
    {0x68, "StringGreater", 6},
    {0x69, "Extends", 7},
    {0x81, "GotoFrame", 3},
    {0x83, "GetURL", 3},
    {0x87, "StoreRegister", 5},
    {0x88, "ConstantPool", 5},
    {0x8A, "WaitForFrame", 3},
    {0x8B, "SetTarget", 3},
    {0x8C, "GoToLabel", 3},
    {0x8D, "WaitForFrame2", 4},
    {0x8E, "DefineFunction2", 7},
    {0x8F, "Try", 7},
    {0x94, "With", 5},
    {0x96, "Push", 4},
    {0x99, "Jump", 4},
    {0x9A, "GetURL2", 4},
    {0x9B, "DefineFunction", 5},
    {0x9D, "If", 4},
    {0x9E, "Call", 4},
    {0x9F, "GotoFrame2", 4},
};

// The table entry of a code, or null for a code no player version runs.
constexpr const SwfActionInfo* FindSwfAction(uint32_t code)
{
    for (const SwfActionInfo& info : kSwfActions)
        if (info.code == code) return &info;
    return nullptr;
}

// The Push action's value types: Flash 4 players read only strings (0) and
// floats (1); null, undefined, registers, booleans, doubles, integers and
// constants (2 to 9) came with version 5.
constexpr uint8_t kFirstVersion5PushType = 2;

// The first player version that reads every value of a Push payload: 5 when
// a value has a type of version 5, else 4. A string runs to its NUL; a cut
// value ends the walk.
constexpr int SwfPushVersion(const uint8_t* values, uint32_t size)
{
    uint32_t at = 0;
    while (at < size) {
        const uint8_t type = values[at++];
        if (type >= kFirstVersion5PushType) return 5;
        if (type == 1) {
            at += 4;
            continue;
        }
        while (at < size && values[at] != 0) ++at;
        ++at;
    }
    return 4;
}

// The first player version that runs every action of the records in
// [code, code + size): the highest of their versions (for a Push, of the
// values it holds), at least 1. A record whose payload runs past the end
// ends the walk; a code outside the table counts as 1 (players skip what
// they do not know).
constexpr int SwfActionsVersion(const uint8_t* code, uint32_t size)
{
    int version = 1;
    uint32_t at = 0;
    while (code && at < size) {
        const uint8_t action = code[at];
        if (const SwfActionInfo* info = FindSwfAction(action))
            if (info->minVersion > version) version = info->minVersion;
        if (action < 0x80) {
            ++at;
            continue;
        }
        if (size - at < 3) break;
        const uint32_t length = uint32_t(code[at + 1]) | uint32_t(code[at + 2]) << 8;
        at += 3;
        if (length > size - at) break;
        if (action == 0x96) {
            const int push = SwfPushVersion(code + at, length);
            if (push > version) version = push;
        }
        at += length;
    }
    return version;
}

constexpr bool SwfActionsSorted()
{
    for (uint32_t i = 1; i < sizeof kSwfActions / sizeof kSwfActions[0]; ++i)
        if (kSwfActions[i - 1].code >= kSwfActions[i].code) return false;
    return true;
}
static_assert(SwfActionsSorted(), "the action table is sorted by code, each code once");
