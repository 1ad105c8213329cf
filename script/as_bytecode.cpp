// ASByteCodeClass (see as_bytecode.h).
#include "script/as_bytecode.h"

#include <cstring>

namespace {

// The offset of a jump counts from the end of its record: a target of 100 from a record ending at
// 40 gives 60.
int64_t Offset(int64_t target, int64_t end) { return target - end; }

bool FitsSigned16(int64_t v) { return v >= -32768 && v <= 32767; }

// One action with a payload: the code (and its length placeholder), what
// `payload` writes, then the length. 1, 0 when a write failed.
template <typename Payload>
int EmitWithPayload(ASByteCodeClass& code, int action, Payload payload)
{
    // The steps are joined with & rather than &&, so FixLength runs even after a failed write and
    // the length field never stays at its placeholder 0.
    int ok = code.EmitAction(action);
    ok &= payload();
    int fixed = code.FixLength();
    return fixed & ok;
}

// A Push action of one value: its type byte, then what `value` writes.
template <typename Value>
int PushValue(ASByteCodeClass& code, uint8_t type, Value value)
{
    // The record is 0x96, the length, the type byte, then the value. For PushInteger the length
    // comes out as 5.
    return EmitWithPayload(code, AS_PUSH, [&] {
        int ok = code.EmitU8(type);
        ok &= value();
        return ok;
    });
}

}  // namespace

// msetowner hands bytes the address of data, so data keeps pointing at the block as it grows or
// moves.
ASByteCodeClass::ASByteCodeClass(uint32_t initialSize) : bytes(initialSize, 1024, 2.0f)
{
    bytes.msetowner(&data);
    Init(initialSize);
}

// This clears the owner pointer in bytes, because data is declared after bytes and is destroyed
// before it.
ASByteCodeClass::~ASByteCodeClass() { bytes.msetowner<uint8_t>(nullptr); }

void ASByteCodeClass::Init(uint32_t initialSize)
{
    bytes.mcreategrow(initialSize, 1024, 2.0f);
    mark = -1;
    failed = AS_FAILURE_NONE;
}

void ASByteCodeClass::Empty()
{
    bytes.mclear();
    mark = -1;
    failed = AS_FAILURE_NONE;
}

const uint8_t* ASByteCodeClass::GetData(uint32_t* size) const
{
    if (size) *size = bytes.size;
    return bytes.mgetstartpointer();
}

void ASByteCodeClass::Fail(int failure)
{
    // The sink hears about a call only when it brings a new bit. After MEMORY has been seen,
    // Fail(MEMORY) is silent, while Fail(MEMORY | RANGE) sets RANGE and reports 3.
    if ((failed & failure) == failure) return;
    failed |= failure;
    if (sink) sink->ByteCodeFailed(failure);
}

int ASByteCodeClass::Room(int ok)
{
    if (!ok) Fail(AS_FAILURE_MEMORY);
    return ok ? 1 : 0;
}

int ASByteCodeClass::EmitU8(int value) { return Room(bytes.mputc(value & 0xFF)); }

int ASByteCodeClass::EmitU16(int value)
{
    // The value is stored little-endian, so 0x1234 is written as 34 12.
    uint8_t b[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
    return Room(bytes.mwrite(b, 2) == 2);
}

int ASByteCodeClass::EmitBytes(const void* source, uint32_t n)
{
    if (n == 0) return 1;
    return Room(bytes.mwrite(source, n) == n);
}

int ASByteCodeClass::EmitString(const char* text)
{
    // A null text becomes one NUL byte.
    if (!text) text = "";
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    return Room(bytes.mwrite(text, n + 1) == n + 1);
}

int ASByteCodeClass::EmitAction(int code)
{
    // Records below 0x80 carry no length, so clearing mark keeps a later FixLength from patching
    // an earlier record.
    if (code < 0x80) {
        mark = -1;
        return EmitU8(code);
    }
    if (!EmitU8(code)) return 0;
    // mark sits one byte past the code byte, at the first byte of the length field.
    mark = static_cast<int32_t>(bytes.position);
    return EmitU16(0);
}

void ASByteCodeClass::PutU16At(uint32_t offset, uint32_t value)
{
    if (!data || offset + 2 > bytes.size) return;
    data[offset] = static_cast<uint8_t>(value & 0xFF);
    data[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int ASByteCodeClass::FixLength()
{
    // Suppose the code byte is at 10 and mark at 11; with the position at 16 the length is 16 - 11
    // - 2 = 3. A negative length means the position went back before the mark, and then nothing is
    // written.
    if (mark <= 0) return 1;
    int64_t length = static_cast<int64_t>(bytes.position) - mark - 2;
    if (length < 0) return 1;
    if (length > 0xFFFF) {
        Fail(AS_FAILURE_RANGE);
        return 0;
    }
    PutU16At(static_cast<uint32_t>(mark), static_cast<uint32_t>(length));
    return 1;
}

int ASByteCodeClass::PushString(const char* text)
{
    return PushValue(*this, AS_PUSH_STRING, [&] { return EmitString(text); });
}

int ASByteCodeClass::PushInteger(int32_t value)
{
    uint32_t u;
    std::memcpy(&u, &value, sizeof u);
    // The int is copied through memcpy to get its bits without a cast, so -2 is written as FE FF
    // FF FF.
    uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                    static_cast<uint8_t>(u >> 24)};
    return PushValue(*this, AS_PUSH_INTEGER, [&] { return EmitBytes(b, 4); });
}

int ASByteCodeClass::PushBoolean(int value)
{
    return PushValue(*this, AS_PUSH_BOOLEAN, [&] { return EmitU8(value ? 1 : 0); });
}

int ASByteCodeClass::PushNull()
{
    return PushValue(*this, AS_PUSH_NULL, [] { return 1; });
}

int ASByteCodeClass::PushUndefined()
{
    return PushValue(*this, AS_PUSH_UNDEFINED, [] { return 1; });
}

int ASByteCodeClass::PushRegister(int reg)
{
    return PushValue(*this, AS_PUSH_REGISTER, [&] { return EmitU8(reg); });
}

int ASByteCodeClass::PushDouble(double value)
{
    return PushValue(*this, AS_PUSH_DOUBLE, [&] { return EmitDouble(value); });
}

int ASByteCodeClass::EmitDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint32_t high = static_cast<uint32_t>(bits >> 32);
    uint32_t low = static_cast<uint32_t>(bits);
    // For 1.0 the bits are 0x3FF0000000000000, which are written as 00 00 F0 3F 00 00 00 00.
    uint8_t b[8] = {static_cast<uint8_t>(high),       static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high >> 16),
                    static_cast<uint8_t>(high >> 24), static_cast<uint8_t>(low),       static_cast<uint8_t>(low >> 8),
                    static_cast<uint8_t>(low >> 16),  static_cast<uint8_t>(low >> 24)};
    return EmitBytes(b, 8);
}

int ASByteCodeClass::StoreRegister(int reg) { return EmitActionU8(AS_STOREREGISTER, reg); }

int ASByteCodeClass::EmitActionU8(int code, int value)
{
    return EmitWithPayload(*this, code, [&] { return EmitU8(value); });
}

int ASByteCodeClass::EmitActionU16(int code, int64_t value)
{
    int fits = 1;
    // An out-of-range value is written as 0, so the record stays well formed while the result
    // reports 0.
    if (value < 0 || value > 0xFFFF) {
        Fail(AS_FAILURE_RANGE);
        fits = 0;
        value = 0;
    }
    return EmitWithPayload(*this, code, [&] { return EmitU16(static_cast<int>(value)); }) & fits;
}

int ASByteCodeClass::EmitBranch(int code, int64_t offset)
{
    int fits = 1;
    if (!FitsSigned16(offset)) {
        Fail(AS_FAILURE_RANGE);
        fits = 0;
        offset = 0;
    }
    // A negative offset keeps its two's-complement low bits, so -6 is written as 0xFFFA.
    return EmitWithPayload(*this, code, [&] { return EmitU16(static_cast<int>(offset & 0xFFFF)); }) & fits;
}

int ASByteCodeClass::EmitLoopExit(uint16_t kind)
{
    return EmitWithPayload(*this, AS_LOOP_EXIT, [&] { return EmitU16(kind); });
}

int ASByteCodeClass::Append(const ASByteCodeClass* other)
{
    if (!other) return 1;
    // Failures carry over even when the other buffer is empty.
    if (other->failed) Fail(other->failed);
    uint32_t n = 0;
    const uint8_t* source = other->GetData(&n);
    if (n == 0) return 1;
    return Room(bytes.mwrite(source, n) == n);
}

int ASByteCodeClass::Copy(const ASByteCodeClass* other)
{
    Empty();
    return Append(other);
}

int ASByteCodeClass::ReadU16(uint32_t offset) const
{
    if (!data || offset + 2 > bytes.size) return 0;
    return data[offset] | (data[offset + 1] << 8);
}

int ASByteCodeClass::ResolveJumps(int32_t continueTarget, int32_t breakTarget, int keepContinues, int returnsAsJumps)
{
    uint32_t end = bytes.size;
    int result = 1;
    uint32_t i = 0;
    while (i < end && data) {
        uint8_t code = data[i];
        if (code < 0x80) {
            ++i;
            continue;
        }
        if (i + 3 > end) break;
        // length is read before any rewrite; every rewrite below keeps the record at length 2 or
        // lays the same 11 bytes over the record and its neighbours.
        uint32_t length = static_cast<uint32_t>(ReadU16(i + 1));
        if (code == AS_LOOP_EXIT && i + 5 <= end) {
            int64_t e = static_cast<int64_t>(i) + 5;
            int kind = ReadU16(i + 3);
            int64_t target = -1;
            // Any kind other than 0 counts as a break. A continue stays untouched when
            // keepContinues is set, or when there is no target, and in that case a result of 1
            // becomes -1 while an earlier 0 is kept.
            if (kind != AS_EXIT_CONTINUE) {
                target = breakTarget;
            } else if (!keepContinues) {
                if (continueTarget == AS_NO_CONTINUE_TARGET) {
                    if (result == 1) result = -1;
                } else {
                    target = continueTarget;
                }
            }
            if (target >= 0) {
                int64_t offset = Offset(target, e);
                if (!FitsSigned16(offset)) {
                    Fail(AS_FAILURE_RANGE);
                    result = 0;
                    offset = 0;
                }
                // A Jump record is also 5 bytes (99 02 00 and the offset), so it replaces the
                // placeholder in place. A placeholder at 20 with breakTarget 50 ends at 25 and
                // gets offset 25.
                data[i] = AS_JUMP;
                PutU16At(i + 1, 2);
                PutU16At(i + 3, static_cast<uint32_t>(offset & 0xFFFF));
            }
        } else if (code == AS_RETURN_EXIT && i + 6 <= end) {
            // A Jump with offset 1 steps over the 1-byte Pop that follows the placeholder.
            if (returnsAsJumps) {
                data[i] = AS_JUMP;
                PutU16At(i + 1, 2);
                PutU16At(i + 3, 1);
            } else if (i >= 5) {
                // Pop the values up to the null that Enumerate2 pushed.
                static const uint8_t popping[11] = {AS_PUSH, 1, 0, AS_PUSH_NULL, AS_EQUALS2, AS_NOT,
                                                    AS_IF,   2, 0, 0xF5,         0xFF};
                // These 11 bytes cover the preceding Jump (i-5 to i-1), the placeholder and the
                // Pop at i+5. Each pass pushes null, compares it with the value under it with
                // Equals2, and takes an If back by -11 (F5 FF) to i-5 while the two differ.
                std::memcpy(data + i - 5, popping, sizeof popping);
            }
        }
        i += 3 + length;
    }
    // The write position is put back at the end of the code.
    bytes.mseek(end);
    return result;
}

int ASByteCodeClass::HasLoopExits() const
{
    uint32_t end = bytes.size;
    uint32_t i = 0;
    while (i < end && data) {
        uint8_t code = data[i];
        if (code < 0x80) {
            ++i;
            continue;
        }
        // A placeholder counts before its length is checked, so a cut-off final record still
        // reports 1.
        if (code == AS_LOOP_EXIT) return 1;
        if (i + 3 > end) break;
        i += 3 + static_cast<uint32_t>(ReadU16(i + 1));
    }
    return 0;
}
