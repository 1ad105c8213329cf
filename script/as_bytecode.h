// ASByteCodeClass: growable buffer of Flash action records.
//
// A record is one code byte; codes 0x80 and above are followed by a 16-bit
// little-endian payload length and the payload. The buffer remembers where
// the length field of the last action with payload lies (mark), so that a
// payload can be written piece by piece and its length filled in afterwards
// (FixLength).
//
// Control flow is first written with two pseudo-actions that the enclosing
// construct rewrites into real jumps (ResolveJumps):
// - loop exit placeholder (5 bytes): 0xFE, length 2, a 16-bit kind, 0 for
//   continue, any other value (0xFFFF) for break;
// - return placeholder: 0xFF, length 2, a 16-bit field nobody reads; it is
//   always preceded by a Jump with offset 6 and followed by a Pop, so the
//   three take 11 bytes.
//
// Failures are sticky: a write that cannot grow the buffer, or a length,
// size or jump offset that does not fit its 16-bit field, sets failed and
// tells the sink (when one is set) once per buffer and kind.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"

// Action codes the compiler writes.
enum ASAction : uint8_t {
    AS_END = 0x00,
    AS_NEXTFRAME = 0x04,
    AS_PREVIOUSFRAME = 0x05,
    AS_PLAY = 0x06,
    AS_STOP = 0x07,
    AS_TOGGLEQUALITY = 0x08,
    AS_STOPSOUNDS = 0x09,
    AS_SUBTRACT = 0x0B,
    AS_MULTIPLY = 0x0C,
    AS_DIVIDE = 0x0D,
    AS_NOT = 0x12,
    AS_STRINGLENGTH = 0x14,
    AS_STRINGEXTRACT = 0x15,
    AS_POP = 0x17,
    AS_TOINTEGER = 0x18,
    AS_GETVARIABLE = 0x1C,
    AS_SETVARIABLE = 0x1D,
    AS_SETTARGET2 = 0x20,
    AS_STRINGADD = 0x21,
    AS_CLONESPRITE = 0x24,
    AS_REMOVESPRITE = 0x25,
    AS_TRACE = 0x26,
    AS_STARTDRAG = 0x27,
    AS_ENDDRAG = 0x28,
    AS_RANDOMNUMBER = 0x30,
    AS_MBSTRINGLENGTH = 0x31,
    AS_CHARTOASCII = 0x32,
    AS_ASCIITOCHAR = 0x33,
    AS_GETTIME = 0x34,
    AS_MBSTRINGEXTRACT = 0x35,
    AS_MBCHARTOASCII = 0x36,
    AS_MBASCIITOCHAR = 0x37,
    AS_DELETE = 0x3A,
    AS_DELETE2 = 0x3B,
    AS_DEFINELOCAL = 0x3C,
    AS_CALLFUNCTION = 0x3D,
    AS_RETURN = 0x3E,
    AS_MODULO = 0x3F,
    AS_NEWOBJECT = 0x40,
    AS_DEFINELOCAL2 = 0x41,
    AS_INITARRAY = 0x42,
    AS_INITOBJECT = 0x43,
    AS_TYPEOF = 0x44,
    AS_ADD2 = 0x47,
    AS_LESS2 = 0x48,
    AS_EQUALS2 = 0x49,
    AS_PUSHDUPLICATE = 0x4C,
    AS_STACKSWAP = 0x4D,
    AS_GETMEMBER = 0x4E,
    AS_SETMEMBER = 0x4F,
    AS_INCREMENT = 0x50,
    AS_DECREMENT = 0x51,
    AS_CALLMETHOD = 0x52,
    AS_NEWMETHOD = 0x53,
    AS_INSTANCEOF = 0x54,
    AS_ENUMERATE2 = 0x55,
    AS_BITAND = 0x60,
    AS_BITOR = 0x61,
    AS_BITXOR = 0x62,
    AS_BITLSHIFT = 0x63,
    AS_BITRSHIFT = 0x64,
    AS_BITURSHIFT = 0x65,
    AS_STRICTEQUALS = 0x66,
    AS_STOREREGISTER = 0x87,
    AS_WITH = 0x94,
    AS_PUSH = 0x96,
    AS_JUMP = 0x99,
    AS_GETURL2 = 0x9A,
    AS_DEFINEFUNCTION = 0x9B,
    AS_IF = 0x9D,
    AS_CALL = 0x9E,
    AS_GOTOFRAME2 = 0x9F,
    AS_LOOP_EXIT = 0xFE,    // pseudo-action: break or continue
    AS_RETURN_EXIT = 0xFF,  // pseudo-action: return
};

// Push value types.
enum ASPushType : uint8_t {
    AS_PUSH_STRING = 0,
    AS_PUSH_NULL = 2,
    AS_PUSH_UNDEFINED = 3,
    AS_PUSH_REGISTER = 4,
    AS_PUSH_BOOLEAN = 5,
    AS_PUSH_DOUBLE = 6,
    AS_PUSH_INTEGER = 7,
};

// Kinds of the loop exit placeholder.
constexpr uint16_t AS_EXIT_CONTINUE = 0;
constexpr uint16_t AS_EXIT_BREAK = 0xFFFF;

// Sticky failure kinds.
enum ASFailure : int {
    AS_FAILURE_NONE = 0,
    AS_FAILURE_MEMORY = 1,  // a write could not grow the buffer
    AS_FAILURE_RANGE = 2,   // a length, size or offset does not fit 16 bits
};

// Told about the first failure of each kind in a buffer.
class ASByteCodeFailureSink {
public:
    virtual void ByteCodeFailed(int failure) = 0;

protected:
    ~ASByteCodeFailureSink() = default;
};

// Continue target meaning "no enclosing loop": ResolveJumps leaves such
// continues alone and reports them.
constexpr int32_t AS_NO_CONTINUE_TARGET = -1;

class ASByteCodeClass {
public:
    // Initial size, growth step 1,024 bytes, factor 2.0; empty, mark -1.
    explicit ASByteCodeClass(uint32_t initialSize = 1024);
    ~ASByteCodeClass();

    ASByteCodeClass(const ASByteCodeClass&) = delete;
    ASByteCodeClass& operator=(const ASByteCodeClass&) = delete;

    // Re-initialises the buffer (a buffer embedded in another object).
    void Init(uint32_t initialSize);
    // Size 0, mark -1, no failure; the block is kept.
    void Empty();

    uint32_t GetPosition() const { return bytes.position; }
    uint32_t GetSize() const { return bytes.size; }
    // The bytes (null when nothing was ever written) and their count.
    const uint8_t* GetData(uint32_t* size) const;

    // Raw writes at the position; mark is not changed. 1, 0 on failure.
    int EmitU8(int value);
    int EmitU16(int value);
    int EmitBytes(const void* bytes, uint32_t n);
    int EmitString(const char* text);  // the text and a NUL byte

    // Writes the code; below 0x80 sets mark -1, otherwise sets mark to the
    // position and writes a 16-bit 0 as the length placeholder.
    int EmitAction(int code);
    // Writes position - mark - 2 into the length field at mark (when mark
    // is above 0). A length above 65,535 is a range failure.
    int FixLength();

    // Complete Push actions holding one value.
    int PushString(const char* text);
    int PushInteger(int32_t value);
    int PushBoolean(int value);
    int PushNull();
    int PushUndefined();
    int PushRegister(int reg);
    int PushDouble(double value);
    // The 8 bytes of a double Push value: the high 32-bit word first, each
    // word little-endian.
    int EmitDouble(double value);

    // StoreRegister (length 1, the register).
    int StoreRegister(int reg);
    // An action with a one-byte payload (GetURL2, GotoFrame2, ...).
    int EmitActionU8(int code, int value);
    // An action with a 16-bit payload (With size); above 65,535 is a range
    // failure.
    int EmitActionU16(int code, int64_t value);
    // Jump or If with a signed 16-bit offset counted from the end of the
    // action; an offset outside -32,768..32,767 is a range failure.
    int EmitBranch(int code, int64_t offset);
    // A loop exit placeholder of the given kind.
    int EmitLoopExit(uint16_t kind);

    // Writes the other buffer's bytes at the position; mark is not changed.
    // The other buffer's failures carry over.
    int Append(const ASByteCodeClass* other);
    // Empties this buffer, then appends.
    int Copy(const ASByteCodeClass* other);

    // The little-endian 16-bit value at an offset (0 outside the bytes).
    int ReadU16(uint32_t offset) const;

    // Rewrites the pseudo-actions (see the file comment). Breaks become
    // Jumps to breakTarget; continues Jumps to continueTarget unless
    // keepContinues is set (they stay untouched) or continueTarget is
    // AS_NO_CONTINUE_TARGET (they stay and the result is -1); returns
    // become Jumps over their Pop when returnsAsJumps is set, otherwise
    // loops that pop values up to the null that Enumerate2 pushed. Targets
    // are offsets into this buffer. Returns 1, 0 when an offset did not fit
    // (range failure), -1 for a continue without a target.
    int ResolveJumps(int32_t continueTarget, int32_t breakTarget, int keepContinues, int returnsAsJumps);
    // 1 when a loop exit placeholder is left in the buffer.
    int HasLoopExits() const;

    // Records a failure (sticky) and tells the sink once per kind.
    void Fail(int failure);

    int32_t mark = -1;             // offset of the last length field, or -1
    MFileClass bytes;              // position = write position, size = code size
    uint8_t* data = nullptr;       // the bytes, kept current by bytes
    int failed = AS_FAILURE_NONE;  // bit set of ASFailure kinds seen
    ASByteCodeFailureSink* sink = nullptr;

private:
    int Room(int ok);
    void PutU16At(uint32_t offset, uint32_t value);
};
