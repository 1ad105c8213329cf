/*
 * Rewrites a block of action byte code into a new buffer, one action at a time. Strings either
 * have their variable references expanded through the environment store or are recoded from UTF-8
 * to a code page. Each action's payload is copied with its strings replaced, and its two-byte
 * length is patched once the new size is known. Every action whose length changed is logged with a
 * running total, and every jump offset or code-block size is logged with its output position.
 * After the whole input is copied, FixSpans adds to each logged field the changes of the actions
 * it spans. The two public entry points first run a cheap scan and build a Rewriter only when the
 * block might change.
 */
#include "media/byte_code_substitution.h"

#include <cstring>

#include "engine/env_store.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"

namespace {

// These are the action codes whose payloads hold strings, jump offsets or code-block sizes. Any
// other code at or above 0x80 keeps its payload byte for byte through the default case of Payload.
enum ActionCode : uint8_t {
    ACTION_GET_URL = 0x83,
    ACTION_CONSTANT_POOL = 0x88,
    ACTION_SET_TARGET = 0x8B,
    ACTION_GOTO_LABEL = 0x8C,
    ACTION_DEFINE_FUNCTION2 = 0x8E,
    ACTION_TRY = 0x8F,
    ACTION_WITH = 0x94,
    ACTION_PUSH = 0x96,
    ACTION_JUMP = 0x99,
    ACTION_DEFINE_FUNCTION = 0x9B,
    ACTION_IF = 0x9D,
};

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A character that may open a reference name right after '{', including the '&' form.
bool IsNameStart(uint8_t c) { return IsLetter(c) || c == '_' || c == '&'; }
bool IsNameNext(uint8_t c)
{
    // The second character of a reference; a closing brace is accepted, so a one-letter name such
    // as "{a}" passes.
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '$' || c == '_' || c == '#' || c == '[' ||
           c == ']' || c == '}';
}

// A change of length made by the action that starts at `action`; before is
// the sum of the changes of all earlier actions (they are recorded in input
// order).
struct LengthChange {
    // Input offset of the action's code byte. Records are appended in input order, so this rises
    // strictly, which the binary search in ChangesBefore relies on.
    uint32_t action;
    int32_t change;
    int64_t before;
};

// A 16-bit field whose value spans input bytes: a jump (its offset counted
// from `from`, signed) or a code block (`from` up to from + value).
struct SpanField {
    uint32_t output;  // offset of the field in the output
    uint32_t from;    // input position the span starts at
    int32_t value;    // as read
    // Nonzero for Jump and If, whose offsets are signed and may point backward; zero for block
    // sizes, which only reach forward.
    int32_t isJump;
};

// A single-use rewriter over one input block that it only reads. Run is called once and hands its
// output buffer to the caller.
class Rewriter {
public:
    // With recoding set, every string goes to Recode and env and version are not used; otherwise
    // version above 5 means UTF-8 strings.
    Rewriter(const uint8_t* inputIn, uint32_t lengthIn, int32_t versionIn, EnvStoreClass* envIn,
             ByteCodeRecoding* recodingIn = nullptr)
        : input(inputIn),
          length(lengthIn),
          version(versionIn),
          env(envIn),
          recoding(recodingIn),
          out(128, 1024, 2.0f),
          changes(1024, 2048, 1.5f),
          spans(1536, 3072, 1.5f),
          wide(8192, 8192, 2.0f),
          expanded(8192, 8192, 2.0f),
          encoded(8192, 8192, 2.0f)
    {
    }

    // 1 with the new block in *result, 0 on any failure.
    int Run(uint8_t** result, uint32_t* resultLength)
    {
        // The output buffer must exist before the first Put.
        if (!out.mcreate()) return 0;
        uint32_t at = 0;
        // Each Action moves at past one whole action; one malformed action abandons the whole
        // rewrite.
        while (at < length) {
            if (!Action(&at)) return 0;
        }
        // Nothing expanded: the code stays as it is.
        if (!expandedAny || !FixSpans() || failed) return 0;
        *resultLength = out.size;
        *result = out.mdetach();
        // out is reset after its block passes to the caller.
        out.minit();
        return *result ? 1 : 0;
    }

private:
    // One action at *at; the cursor ends after it.
    int Action(uint32_t* at)
    {
        const uint32_t start = *at;
        const uint8_t code = input[start];
        if (!Put(&code, 1)) return 0;
        // Codes below 0x80 have no length field or payload and take one byte.
        if (code < 0x80) {
            *at = start + 1;
            return 1;
        }
        // The code byte needs two length bytes after it; length - start cannot wrap because start
        // < length.
        if (length - start < 3) return 0;
        const uint32_t payload = uint32_t(input[start + 1]) | uint32_t(input[start + 2]) << 8;
        const uint32_t begin = start + 3;
        // The declared payload must end inside the input; for example, payload 10 at begin 95 of a
        // 100-byte block fails.
        if (payload > length - begin) return 0;
        const uint32_t end = begin + payload;
        // A zero length is written now and patched at mark once the rewritten payload's size is
        // known.
        const uint32_t mark = out.position;
        const uint8_t placeholder[2] = {0, 0};
        if (!Put(placeholder, 2)) return 0;
        int32_t change = 0;
        if (!Payload(code, begin, end, &change)) return 0;
        const uint32_t written = out.position - mark - 2;
        // A payload grown past 65535 bytes no longer fits its length field, so the rewrite fails.
        if (written > 0xffff) return 0;
        PatchU16(mark, written);
        // Only changed actions are logged. For example, +3 at action 10 and then -1 at action 40
        // give records {10,3,0} and {40,-1,3}, and total ends at 2.
        if (change != 0) {
            const LengthChange record = {start, change, total};
            if (changes.mwrite(&record, sizeof record) != sizeof record) return 0;
            total += change;
        }
        *at = end;
        return 1;
    }

    // Copies the payload [begin, end) into out, rewriting its strings and logging span fields.
    // change collects the net bytes gained by this action's strings.
    int Payload(uint8_t code, uint32_t begin, uint32_t end, int32_t* change)
    {
        uint32_t p = begin;
        switch (code) {
        case ACTION_GET_URL:
            // GetURL carries two strings in a row, both rewritten.
            if (!String(&p, end, change) || !String(&p, end, change)) return 0;
            break;
        case ACTION_CONSTANT_POOL: {
            if (end - p < 2) return 0;
            const uint32_t count = uint32_t(input[p]) | uint32_t(input[p + 1]) << 8;
            // A pool count of zero is rejected. The count is copied unchanged because rewriting
            // keeps the number of strings.
            if (count == 0 || !Put(input + p, 2)) return 0;
            p += 2;
            // Strings are read up to end, not up to count.
            while (p < end)
                if (!String(&p, end, change)) return 0;
            break;
        }
        case ACTION_SET_TARGET:
        case ACTION_GOTO_LABEL:
            if (!String(&p, end, change)) return 0;
            break;
        case ACTION_PUSH:
            while (p < end) {
                // Each pushed value starts with a type byte, and only type 0, a string, is
                // rewritten.
                const uint8_t type = input[p];
                if (!Put(&type, 1)) return 0;
                ++p;
                if (type == 0) {
                    if (!String(&p, end, change)) return 0;
                    continue;
                }
                uint32_t size;
                switch (type) {
                case 1:
                case 7: size = 4; break;
                case 6: size = 8; break;
                case 9: size = 2; break;
                case 2:
                case 3: size = 0; break;
                // Other types up to 9 take one byte; a type above 9 takes the rest of the payload,
                // copied as is.
                default: size = type <= 9 ? 1 : end - p; break;
                }
                // A value running past the action's end makes it malformed.
                if (size > end - p) return 0;
                if (!Put(input + p, size)) return 0;
                p += size;
            }
            break;
        case ACTION_JUMP:
        case ACTION_IF:
            if (end - p < 2) return 0;
            // The signed offset is counted from end, the first byte after this action.
            if (!Span(p, end, ReadS16(p), 1)) return 0;
            p += 2;
            break;
        case ACTION_WITH:
            if (end - p < 2) return 0;
            // With's block begins right after the action, so its size counts from end.
            if (!Span(p, end, ReadU16(p), 0)) return 0;
            p += 2;
            break;
        case ACTION_DEFINE_FUNCTION: {
            // name, parameter count, parameter names, body size; the names
            // are recoded as every string is, never expanded.
            if (recoding) {
                // When recoding, the function name and each parameter name are rewritten, with the
                // parameter count copied between them.
                if (!String(&p, end, change) || end - p < 2) return 0;
                const uint32_t params = ReadU16(p);
                if (!Put(input + p, 2)) return 0;
                p += 2;
                for (uint32_t i = 0; i < params; ++i)
                    if (!String(&p, end, change)) return 0;
                if (end - p < 2) return 0;
                if (!Span(p, end, ReadU16(p), 0)) return 0;
                // The body size is the last field; its block starts at end. The rest is copied
                // here, so the trailing copy after the switch is skipped.
                return Put(input + p + 2, end - p - 2);
            }
            // When expanding, the names are only skipped and then copied raw in one Put together
            // with the parameter count.
            if (!SkipString(&p, end) || end - p < 2) return 0;
            const uint32_t params = ReadU16(p);
            p += 2;
            for (uint32_t i = 0; i < params; ++i)
                if (!SkipString(&p, end)) return 0;
            if (end - p < 2) return 0;
            if (!Put(input + begin, p - begin) || !Span(p, end, ReadU16(p), 0)) return 0;
            return Put(input + p + 2, end - p - 2);
        }
        case ACTION_DEFINE_FUNCTION2: {
            // name, parameter count, register count, flags, {register, name}
            // per parameter, body size
            if (!SkipString(&p, end) || end - p < 5) return 0;
            const uint32_t params = ReadU16(p);
            p += 5;
            for (uint32_t i = 0; i < params; ++i) {
                if (end - p < 1) return 0;
                // Each parameter has one register byte before its name.
                ++p;
                if (!SkipString(&p, end)) return 0;
            }
            if (end - p < 2) return 0;
            // Name, counts, flags and parameters are copied raw; only the body size becomes a
            // span.
            if (!Put(input + begin, p - begin) || !Span(p, end, ReadU16(p), 0)) return 0;
            return Put(input + p + 2, end - p - 2);
        }
        case ACTION_TRY: {
            // flags, try size, catch size, finally size: the three blocks
            // follow one another after the action.
            if (end - p < 7) return 0;
            // The flags byte is copied before the three sizes, keeping their order in the output.
            if (!Put(input + p, 1)) return 0;
            const int32_t trySize = ReadU16(p + 1);
            const int32_t catchSize = ReadU16(p + 3);
            const int32_t finallySize = ReadU16(p + 5);
            // The blocks follow one another in the input: try from end, catch from end + trySize,
            // finally from end + trySize + catchSize. For example, end 100 with sizes 20 and 10
            // puts catch at 120 and finally at 130.
            if (!Span(p + 1, end, trySize, 0) || !Span(p + 3, end + uint32_t(trySize), catchSize, 0) ||
                !Span(p + 5, end + uint32_t(trySize + catchSize), finallySize, 0))
                return 0;
            p += 7;
            break;
        }
        default: break;
        }
        // Whatever the action holds beyond what was read stays as it is.
        return Put(input + p, end - p);
    }

    // A 16-bit span field read at `field` of the input: copied as read (the
    // value is fixed at the end) and recorded from `from`.
    int Span(uint32_t field, uint32_t from, int32_t value, int32_t isJump)
    {
        // The output position is taken before the field is copied, so PatchU16 later overwrites
        // exactly these two bytes.
        const SpanField record = {out.position, from, value, isJump};
        if (spans.mwrite(&record, sizeof record) != sizeof record) return 0;
        return Put(input + field, 2);
    }
    // The sum of the changes of the actions that start before `at`.
    int64_t ChangesBefore(uint32_t at) const
    {
        const LengthChange* list = reinterpret_cast<const LengthChange*>(changes.mgetstartpointer());
        // Binary search for the first record whose action is at or after at; its before is the sum
        // of all earlier changes.
        uint32_t low = 0, high = changes.size / uint32_t(sizeof(LengthChange));
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (list[middle].action < at)
                low = middle + 1;
            else
                high = middle;
        }
        // With no such record, every change lies before at and total applies. For records {10,3,0}
        // and {40,-1,3}, at 30 gives 3 and at 50 gives 2.
        return low < changes.size / uint32_t(sizeof(LengthChange)) ? list[low].before : total;
    }

    // The sum of the changes made by actions starting in [from, to).
    int64_t ChangesIn(uint32_t from, uint32_t to) const
    {
        // An empty or reversed range has no changes.
        return to > from ? ChangesBefore(to) - ChangesBefore(from) : 0;
    }

    // Runs after every action is written, because forward jumps and block sizes cover actions that
    // come later.
    int FixSpans()
    {
        const uint32_t n = spans.size / uint32_t(sizeof(SpanField));
        for (uint32_t i = 0; i < n; ++i) {
            SpanField span;
            std::memcpy(&span, spans.mgetstartpointer() + i * sizeof(SpanField), sizeof span);
            // target is the input position the span reaches.
            const int64_t target = int64_t(span.from) + span.value;
            int64_t fixed;
            if (span.isJump) {
                // A backward jump covers [target, from) and a forward one covers [from, target).
                const int64_t low = span.value < 0 ? target : span.from;
                const int64_t high = span.value < 0 ? span.from : target;
                // The range is clamped to the input before searching.
                const int64_t sum = ChangesIn(uint32_t(low < 0 ? 0 : low), uint32_t(high > length ? length : high));
                // Growth inside the range lengthens the jump in its direction. For example,
                // forward 10 from 50 with +4 at 55 becomes 14, and backward -20 from 80 with +3 at
                // 65 becomes -23.
                fixed = span.value < 0 ? span.value - sum : span.value + sum;
                if (fixed < -32768 || fixed > 32767) return 0;
            } else {
                const int64_t sum = ChangesIn(span.from, uint32_t(target > length ? length : target));
                fixed = span.value + sum;
                // A block size must stay within its unsigned 16-bit field.
                if (fixed < 0 || fixed > 0xffff) return 0;
            }
            // Only values that moved are patched.
            if (fixed != span.value) PatchU16(span.output, uint32_t(fixed) & 0xffffu);
        }
        return 1;
    }

    // One zero-terminated string of the payload, expanded.
    int String(uint32_t* p, uint32_t end, int32_t* change)
    {
        // Finds the terminator inside the action and leaves *p just past it.
        const uint32_t start = *p;
        uint32_t n = 0;
        while (start + n < end && input[start + n] != 0) ++n;
        if (start + n >= end) return 0;  // no terminator inside the action
        *p = start + n + 1;
        const char* text = reinterpret_cast<const char*>(input + start);
        const uint32_t newLength = Expand(text, n);
        // An unchanged string is copied with its terminator, byte for byte.
        if (newLength == kUnchanged) return Put(input + start, n + 1);
        if (newLength == kFailed) return 0;
        expandedAny = 1;
        *change += int32_t(newLength) - int32_t(n);
        // newLength + 1 includes the terminator that the encoder wrote.
        return Put(encoded.mgetstartpointer(), newLength + 1);
    }

    // Moves past one terminated string without copying it; the caller later copies the raw bytes.
    int SkipString(uint32_t* p, uint32_t end)
    {
        while (*p < end && input[*p] != 0) ++*p;
        if (*p >= end) return 0;
        ++*p;
        return 1;
    }

    // Both sentinels lie above any real length, since Expand and Recode cap their sizes under
    // 0x7fffffff.
    static constexpr uint32_t kUnchanged = 0xffffffffu;
    static constexpr uint32_t kFailed = 0xfffffffeu;

    // The expansion of the n bytes at text (terminated at n) into `encoded`
    // with its terminator; its length, or kUnchanged when the string has no
    // reference or comes out as it was.
    uint32_t Expand(const char* text, uint32_t n)
    {
        if (recoding) return Recode(text, n);
        const bool utf8 = version > 5;
        // The UTF-16 unit count, including the terminator, sizes the wide buffer.
        const uint64_t units = utf8 ? uint64_t(llStrLenWU8(text)) + 1 : uint64_t(n) + 1;
        // Byte sizes must fit the int arguments of the converters.
        if (units * 2 > 0x7fffffffu) return kFailed;
        wide.mclear();
        if (!wide.mreserve(uint32_t(units * 2))) return kFailed;
        char16_t* source = reinterpret_cast<char16_t*>(wide.mgetstartpointer());
        if (utf8)
            llStrConvertWU8(source, text, int(units * 2));
        else
            llStrConvertWA(source, text, int(units * 2), u' ');
        // Only strings with a reference go to Substitute.
        if (!env->data.HasReference(source)) return kUnchanged;
        expanded.mclear();
        env->data.Substitute(source, &expanded, 0, 1);
        // The result must hold at least a terminator and end in a zero unit.
        if (expanded.size < 2) return kFailed;
        const char16_t* result = reinterpret_cast<const char16_t*>(expanded.mgetstartpointer());
        const uint32_t resultUnits = expanded.size / 2;  // with the terminator
        if (result[resultUnits - 1] != 0) return kFailed;
        // A result equal to its source keeps the original bytes.
        if (llStrCmpW(result, source)) return kUnchanged;
        // Room is up to three UTF-8 bytes per unit, or one code-page byte per unit, plus one.
        const uint64_t room = uint64_t(resultUnits) * (utf8 ? 3 : 1) + 1;
        if (room > 0x7fffffffu) return kFailed;
        encoded.mclear();
        if (!encoded.mreserve(uint32_t(room))) return kFailed;
        char* bytes = reinterpret_cast<char*>(encoded.mgetstartpointer());
        const int written =
            utf8 ? llStrConvertU8W(bytes, result, int(room)) : llStrConvertAW(bytes, result, int(room), ' ');
        // A negative count from the converter counts as failure.
        if (written < 0) return kFailed;
        return uint32_t(written);
    }

    // The UTF-8 string in the code page into `encoded`: its length, or
    // kUnchanged for a string of ASCII alone (the same in every code page).
    uint32_t Recode(const char* text, uint32_t n)
    {
        // Skips the ASCII prefix; a string that is all ASCII stays as it is.
        uint32_t i = 0;
        while (i < n && uint8_t(text[i]) < 0x80) ++i;
        if (i == n) return kUnchanged;
        const uint64_t units = uint64_t(llStrLenWU8(text)) + 1;
        if (units * 2 > 0x7fffffffu) return kFailed;
        wide.mclear();
        if (!wide.mreserve(uint32_t(units * 2))) return kFailed;
        char16_t* source = reinterpret_cast<char16_t*>(wide.mgetstartpointer());
        llStrConvertWU8(source, text, int(units * 2));
        encoded.mclear();
        // Room is two bytes per UTF-16 unit plus the terminator.
        if (!encoded.mreserve(uint32_t(units * 2 + 1))) return kFailed;
        char* bytes = reinterpret_cast<char*>(encoded.mgetstartpointer());
        uint32_t written = 0;
        for (const char16_t* c = source; *c; ++c) {
            uint32_t character = *c;
            // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            if (character >= 0xD800 && character < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000) {
                character = 0x10000 + ((character - 0xD800) << 10) + (c[1] - 0xDC00);
                ++c;
            }
            // Code points above U+FFFF are reported and written as a blank.
            if (character > 0xFFFF) {
                recoding->Missing(character);
                bytes[written++] = ' ';
            } else if (recoding->shiftJis) {
                // A zero code means Shift-JIS has no mapping for the character.
                const uint16_t code = llCharToSJISCode(char16_t(character), 0);
                if (code == 0) {
                    recoding->Missing(character);
                    bytes[written++] = ' ';
                } else {
                    written += uint32_t(llCharToSJIS(char16_t(character), bytes + written, ' '));
                }
            } else {
                // A zero byte means Windows-1252 lacks the character.
                const char byte = llCharToCP1252(char16_t(character), 0);
                if (byte == 0) recoding->Missing(character);
                bytes[written++] = byte ? byte : ' ';
            }
        }
        bytes[written] = 0;
        return written;
    }

    // A zero-length Put succeeds without writing. A failed write sets failed, which Run checks
    // before handing out the block.
    int Put(const void* bytes, uint32_t n)
    {
        if (n == 0) return 1;
        if (out.mwrite(bytes, n) != n) {
            failed = 1;
            return 0;
        }
        return 1;
    }

    // Writes little-endian into bytes already present in out.
    void PatchU16(uint32_t offset, uint32_t value)
    {
        uint8_t* p = out.mgetstartpointer() + offset;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
    }

    uint32_t ReadU16(uint32_t p) const { return uint32_t(input[p]) | uint32_t(input[p + 1]) << 8; }
    // Sign-extends the 16-bit field, so 0xFFF6 reads as -10.
    int32_t ReadS16(uint32_t p) const { return int16_t(ReadU16(p)); }

    const uint8_t* input;
    uint32_t length;
    int32_t version;
    EnvStoreClass* env;
    ByteCodeRecoding* recoding;  // set: recode to a code page, never expand
    MFileClass out;
    MFileClass changes;  // LengthChange records
    MFileClass spans;    // SpanField records
    // wide holds the UTF-16 source, expanded holds Substitute's output, and encoded holds the
    // final bytes; all three are reused for each string.
    MFileClass wide;
    MFileClass expanded;
    MFileClass encoded;
    int64_t total = 0;    // the sum of all changes so far
    int expandedAny = 0;  // a string was expanded
    int failed = 0;
};

}  // namespace

// Scans from the second byte for '{' followed by a name-start character and then a name-next
// character.
int ByteCodeMayHoldReference(const uint8_t* code, uint32_t n)
{
    // A block of two bytes or fewer is treated as holding no reference.
    if (!code || n <= 2) return 0;
    uint32_t i = 1;
    while (i < n - 2) {
        // The two <= tests are a cheap pre-filter ahead of the character-class checks.
        if (code[i] == '{' && code[i + 1] <= 'z' && code[i + 2] <= '}') {
            if (!IsNameStart(code[i + 1])) {
                // The byte after '{' cannot start a name, so the scan resumes past both.
                i += 2;
                continue;
            }
            if (!IsNameNext(code[i + 2])) {
                i += 3;
                continue;
            }
            // A match counts only with i + 2 < n - 2. For n = 10, '{' at 5 gives 7 < 8 and counts.
            return i + 2 < n - 2 ? 1 : 0;
        }
        ++i;
    }
    return 0;
}

// *code and *length are replaced only on success; on any 0 the caller keeps its original block.
int SubstituteByteCode(const uint8_t** code, uint32_t* length, int32_t version, EnvStoreClass* environment)
{
    if (!code || !*code || !length || !environment) return 0;
    if (!ByteCodeMayHoldReference(*code, *length)) return 0;
    Rewriter rewriter(*code, *length, version, environment);
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    if (!rewriter.Run(&result, &resultLength)) return 0;
    *code = result;
    *length = resultLength;
    return 1;
}

int RecodeByteCodeStrings(const uint8_t** code, uint32_t* length, ByteCodeRecoding* recoding)
{
    if (!code || !*code || !length || !recoding) return 0;
    uint32_t i = 0;
    while (i < *length && (*code)[i] < 0x80) ++i;
    if (i == *length) return 0;
    // No environment is given; with recoding set, Expand goes straight to Recode and the version
    // is not read.
    Rewriter rewriter(*code, *length, 5, nullptr, recoding);
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    if (!rewriter.Run(&result, &resultLength)) return 0;
    *code = result;
    *length = resultLength;
    return 1;
}
