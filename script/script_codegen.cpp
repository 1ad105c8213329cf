// Code generation of the grammar actions: each member builds the Flash
// action code of one construct from the code of its parts and releases the
// parts' buffers (see script_parse_context.h).
//
// Offsets of If and Jump count from the end of their own action; a jump
// back has a negative offset.
#include <cstring>

#include "script/as_bytecode.h"
#include "script/script_lexer.h"
#include "script/script_parse_context.h"

namespace {

// Size that NewCode asks GetBuffer for each time it makes a fresh code buffer.
constexpr uint32_t kCodeSize = 256;

// Size of a buffer (0 for none).
int64_t SizeOf(const ASByteCodeClass* code) { return code ? static_cast<int64_t>(code->GetSize()) : 0; }

// Compares two NUL-terminated strings with only 'A' to 'Z' folded to lower case, giving 1 when
// they match and 0 otherwise; it returns at the first folded character that differs, or with 1
// once both reach NUL together, so "BMax" and "bmax" match but "bmaxx" and "bmax" do not.
int LowerEquals(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return 0;
        if (x == 0) return 1;
    }
}

// The string of the one-string Push that ends the code (the name a name or
// member reference pushes last), or null when the code ends otherwise.
const char* TailPushString(const ASByteCodeClass* code)
{
    // Worked case: code ending in Push "x" is AS_PUSH, 3, 0, 0, 'x', 0 with n = 6; the walk back
    // from index 4 stops at the 0 type byte at index 3, the Push sits three bytes before it, and
    // the length 3 equals 6 - 3, so "x" is returned.
    uint32_t n = 0;
    const uint8_t* d = code ? code->GetData(&n) : nullptr;
    // Five bytes is the least a one-string Push takes: action, two length bytes, type byte and the
    // string's NUL.
    if (!d || n < 5 || d[n - 1] != 0) return nullptr;
    // Back over the string to the type byte before it (strings hold no NUL).
    uint32_t type = n - 2;
    while (type > 0 && d[type] != 0) --type;
    // The Push action and its two length bytes must lie just before the type byte.
    if (type < 3 || d[type - 3] != AS_PUSH) return nullptr;
    // The Push length is little-endian, low byte first.
    const uint32_t length = uint32_t(d[type - 2]) | uint32_t(d[type - 1]) << 8;
    // The length must cover exactly the type byte through the final NUL, which rejects a Push
    // holding more than one value.
    if (length != n - type) return nullptr;
    return reinterpret_cast<const char*>(d + type + 1);
}

// A semantic value with one field set.
template <typename T>
ScriptSemantic SemanticWith(T ScriptSemantic::*field, T value)
{
    // Value-initialized, so every other field is zero or null.
    ScriptSemantic s{};
    s.*field = value;
    return s;
}

// How a reference is held: a name to read or set as a variable, an object and a member name, or
// code that already leaves a value.
enum RefKind { REF_NAME, REF_MEMBER, REF_VALUE };

// The field checked first wins: code set means a name even if member or value is set too.
RefKind KindOf(const ScriptSemantic& ref)
{
    if (ref.code) return REF_NAME;
    if (ref.member) return REF_MEMBER;
    return REF_VALUE;
}

// A call or a construction: the arguments' code (null for none) and their
// count, then the callee's reference and the action for a named callee
// (CallFunction, NewObject) or for a member (CallMethod, NewMethod); a
// computed callee gets the member action with an undefined name, which
// calls the value itself.
ScriptSemantic Invoke(ScriptParseContext& context, const ScriptSemantic& callee, ASByteCodeClass* args, int32_t count,
                      int nameAction, int memberAction)
{
    // With no arguments the count still needs a buffer to go into.
    ASByteCodeClass* b = args ? args : context.NewCode();
    if (!b) return ScriptParseContext::ValueRef(nullptr);
    // The count goes above the arguments, and the callee's reference code follows both.
    b->PushInteger(count);
    RefKind kind = KindOf(callee);
    // Join appends the callee's code and releases its buffer, so the callee's semantic must not be
    // used afterwards.
    b = context.Join(b, ScriptParseContext::RefCode(callee));
    if (kind == REF_NAME) {
        b->EmitAction(nameAction);
    } else if (kind == REF_MEMBER) {
        b->EmitAction(memberAction);
    } else {
        b->PushUndefined();
        b->EmitAction(memberAction);
    }
    return ScriptParseContext::ValueRef(b);
}

// An array or object literal: the code of its elements (or name-value
// pairs), their count, then the action that builds the value.
ScriptSemantic Initializer(ScriptParseContext& context, const ScriptSemantic& elements, int action)
{
    // As in Invoke, the element count follows the elements and the building action takes both.
    ASByteCodeClass* b = elements.code ? elements.code : context.NewCode();
    if (!b) return ScriptParseContext::ValueRef(nullptr);
    b->PushInteger(elements.count);
    b->EmitAction(action);
    return ScriptParseContext::ValueRef(b);
}

// GetURL2 with the method byte after the URL's code and the target's code
// (an empty target when it has none); null when the URL's code is, the
// target's code being released then.
ScriptSemantic GetUrl2(ScriptParseContext& context, ASByteCodeClass* url, ASByteCodeClass* target, int method)
{
    if (!url) {
        context.ReleaseBuffer(target);
        return ScriptParseContext::Code(nullptr);
    }
    if (target) {
        url = context.Join(url, target);
    } else {
        // The empty string keeps GetURL2's two operands on the stack when no target is given.
        url->PushString("");
    }
    // The method becomes the single byte operand of GetURL2.
    url->EmitActionU8(AS_GETURL2, method);
    return ScriptParseContext::Code(url);
}

// True when the code only pushes values and reads variables and members:
// running it twice gives the same values and changes nothing, so a
// construct may repeat it instead of keeping its values.
bool OnlyReads(const ASByteCodeClass* code)
{
    // No code reads nothing, so it can be repeated freely.
    if (!code) return true;
    uint32_t n = 0;
    const uint8_t* data = code->GetData(&n);
    // Walks action by action rather than byte by byte, so operand bytes are never mistaken for
    // actions.
    for (uint32_t i = 0; i < n;) {
        uint8_t action = data[i];
        if (action != AS_PUSH && action != AS_GETVARIABLE && action != AS_GETMEMBER) return false;
        // Actions below 0x80 are one byte; the others carry a little-endian 16-bit length after
        // the action byte, so a record with length 3 advances i by 6.
        if (action < 0x80) {
            ++i;
        } else {
            // A record header cut off by the end of the code counts as not only reading.
            if (i + 3 > n) return false;
            i += 3 + (data[i + 1] | (data[i + 2] << 8));
        }
    }
    return true;
}

// A member reference whose object or name has side effects is run once:
// with its object and name on the stack, this keeps the name in register 0
// and leaves the object alone.
void KeepMemberName(ASByteCodeClass* b)
{
    // StoreRegister copies the name into register 0 and leaves it on the stack, hence the Pop that
    // follows.
    b->StoreRegister(0);
    b->EmitAction(AS_POP);
}

// With the object on the stack and its member's name in register 0, leaves
// the object, the name and the member's value, ready for SetMember.
void ReadKeptMember(ASByteCodeClass* b)
{
    // Stack trace: object; Duplicate gives object, object; the name and GetMember give object,
    // value; the name again and StackSwap give object, name, value.
    b->EmitAction(AS_PUSHDUPLICATE);
    b->PushRegister(0);
    b->EmitAction(AS_GETMEMBER);
    b->PushRegister(0);
    b->EmitAction(AS_STACKSWAP);
}

// The 11 bytes that pop enumerated values up to the null Enumerate2 pushed.
void EmitPoppingLoop(ASByteCodeClass* b)
{
    // Each pass compares the top value with null, Equals2 taking it off the stack; while it was
    // not null, Not makes the If branch back.
    b->PushNull();
    b->EmitAction(AS_EQUALS2);
    b->EmitAction(AS_NOT);
    // The offset counts from the If's end, so -11 lands on this PushNull, the first of the 11
    // bytes.
    b->EmitBranch(AS_IF, -11);
}

}  // namespace

// ------------------------------------------------------------ semantic values

ScriptSemantic ScriptParseContext::Code(ASByteCodeClass* code, int32_t count)
{
    // Count is the number of list items the code holds; other fields stay null or zero.
    ScriptSemantic s{};
    s.code = code;
    s.count = count;
    return s;
}

// NameRef, MemberRef and ValueRef each set only the one field that KindOf and RefCode look at.
ScriptSemantic ScriptParseContext::NameRef(ASByteCodeClass* code) { return SemanticWith(&ScriptSemantic::code, code); }

ScriptSemantic ScriptParseContext::MemberRef(ASByteCodeClass* code)
{
    return SemanticWith(&ScriptSemantic::member, code);
}

ScriptSemantic ScriptParseContext::ValueRef(ASByteCodeClass* code)
{
    return SemanticWith(&ScriptSemantic::value, code);
}

ScriptSemantic ScriptParseContext::Number(int32_t number) { return SemanticWith(&ScriptSemantic::number, number); }

ScriptSemantic ScriptParseContext::Cases(ScriptCaseList* cases) { return SemanticWith(&ScriptSemantic::cases, cases); }

// ------------------------------------------------------------ buffers

ASByteCodeClass* ScriptParseContext::NewCode() { return GetBuffer(kCodeSize); }

// Returns the buffer that now holds both codes; b's buffer is released after being appended, so
// the caller keeps only the result.
ASByteCodeClass* ScriptParseContext::Join(ASByteCodeClass* a, ASByteCodeClass* b)
{
    if (!a) return b;
    if (!b) return a;
    a->Append(b);
    ReleaseBuffer(b);
    return a;
}

// Appends left to right, so c's code ends up last.
ASByteCodeClass* ScriptParseContext::Join(ASByteCodeClass* a, ASByteCodeClass* b, ASByteCodeClass* c)
{
    return Join(Join(a, b), c);
}

// Gives a new buffer the caller owns, or null when there is no code or no buffer can be had.
ASByteCodeClass* ScriptParseContext::Duplicate(const ASByteCodeClass* code)
{
    if (!code) return nullptr;
    ASByteCodeClass* copy = NewCode();
    if (copy) copy->Append(code);
    return copy;
}

// A missing operand code gets a fresh buffer, so the action is still emitted.
ASByteCodeClass* ScriptParseContext::Op(ASByteCodeClass* code, int action)
{
    if (!code) code = NewCode();
    if (!code) return nullptr;
    code->EmitAction(action);
    // Actions at 0x80 or above carry a length field (see OnlyReads), which FixLength settles after
    // the action is emitted.
    if (action >= 0x80) code->FixLength();
    return code;
}

// Emits action1, then action2, into the same buffer.
ASByteCodeClass* ScriptParseContext::Op(ASByteCodeClass* code, int action1, int action2)
{
    return Op(Op(code, action1), action2);
}

// Releases all three buffers a semantic value can hold, for a value that will not be used.
void ScriptParseContext::Discard(const ScriptSemantic& value)
{
    ReleaseBuffer(value.code);
    ReleaseBuffer(value.member);
    ReleaseBuffer(value.value);
}

void ScriptParseContext::ReleaseText(char* copy)
{
    // The scanner owns the text copies, so without one the copy is not released here.
    if (scanner) scanner->ReleaseText(copy);
}

// ------------------------------------------------------------ references

ASByteCodeClass* ScriptParseContext::RefCode(const ScriptSemantic& ref)
{
    // Hands over the reference's buffer itself, not a copy, in the same order KindOf checks.
    if (ref.code) return ref.code;
    if (ref.member) return ref.member;
    return ref.value;
}

// Turns a reference into code that leaves its value: GetVariable reads the pushed name, GetMember
// reads the pushed object and name, and a value is already one.
ASByteCodeClass* ScriptParseContext::Fetch(const ScriptSemantic& ref)
{
    switch (KindOf(ref)) {
    case REF_NAME: return Op(ref.code, AS_GETVARIABLE);
    case REF_MEMBER: return Op(ref.member, AS_GETMEMBER);
    default: return ref.value;
    }
}

// ------------------------------------------------------------ literals

ScriptSemantic ScriptParseContext::LiteralNull()
{
    // Each literal pushes one value into a fresh buffer and is a value reference, so it cannot be
    // assigned to.
    ASByteCodeClass* b = NewCode();
    if (b) b->PushNull();
    return ValueRef(b);
}

ScriptSemantic ScriptParseContext::LiteralBoolean(int value)
{
    ASByteCodeClass* b = NewCode();
    if (b) b->PushBoolean(value);
    return ValueRef(b);
}

ScriptSemantic ScriptParseContext::LiteralInteger(int32_t value)
{
    ASByteCodeClass* b = NewCode();
    if (b) b->PushInteger(value);
    return ValueRef(b);
}

ScriptSemantic ScriptParseContext::LiteralDouble(double value)
{
    ASByteCodeClass* b = NewCode();
    if (b) b->PushDouble(value);
    return ValueRef(b);
}

// The text copy is released even when no buffer could be had.
ScriptSemantic ScriptParseContext::LiteralString(char* copy)
{
    ASByteCodeClass* b = NewCode();
    if (b) b->PushString(copy);
    ReleaseText(copy);
    return ValueRef(b);
}

// Only the name is pushed; reading or setting it waits until Fetch, Assign or a call decides what
// to do with the reference.
ScriptSemantic ScriptParseContext::Identifier(char* copy)
{
    ASByteCodeClass* b = NewCode();
    if (b) b->PushString(copy);
    ReleaseText(copy);
    return NameRef(b);
}

// The argument list's code and count serve as the array's elements.
ScriptSemantic ScriptParseContext::ArrayLiteral(const ScriptSemantic& args)
{
    return Initializer(*this, args, AS_INITARRAY);
}

ScriptSemantic ScriptParseContext::ObjectLiteral(const ScriptSemantic& pairs)
{
    return Initializer(*this, pairs, AS_INITOBJECT);
}

// Undefined is pushed after the given code, or on its own when there is none.
ScriptSemantic ScriptParseContext::VoidBuiltInValue(ASByteCodeClass* code)
{
    ASByteCodeClass* b = code ? code : NewCode();
    if (b) b->PushUndefined();
    return ValueRef(b);
}

// ------------------------------------------------------------ lists

ScriptSemantic ScriptParseContext::ArgList(const ScriptSemantic* list, ASByteCodeClass* argument)
{
    // The first argument starts the list with a count of 1.
    if (!list) return Code(argument, 1);
    // The last argument's code comes first.
    return Code(Join(argument, list->code), list->count + 1);
}

ScriptSemantic ScriptParseContext::FormalList(const ScriptSemantic* list, char* name)
{
    // EmitString writes the bare name, not a Push: Function copies these bytes into the
    // DefineFunction header.
    ASByteCodeClass* b = (list && list->code) ? list->code : NewCode();
    int32_t count = list ? list->count : 0;
    if (b) b->EmitString(name);
    ReleaseText(name);
    return Code(b, count + 1);
}

ScriptSemantic ScriptParseContext::ObjectPair(const ScriptSemantic* list, char* name, ASByteCodeClass* value)
{
    // Each pair pushes its name and then its value, and the count counts pairs, so f: 1, g: 2
    // gives count 2.
    ASByteCodeClass* b = (list && list->code) ? list->code : NewCode();
    int32_t count = list ? list->count : 0;
    if (b) b->PushString(name);
    ReleaseText(name);
    return Code(Join(b, value), count + 1);
}

// ------------------------------------------------------------ members and calls

ScriptSemantic ScriptParseContext::MemberName(const ScriptSemantic& object, const char* name)
{
    // The object's value is fetched first, then the member's name is pushed, leaving the object
    // and name a member reference needs.
    ASByteCodeClass* b = Fetch(object);
    // With no object code the name is still pushed.
    if (!b) b = NewCode();
    if (b) b->PushString(name);
    return MemberRef(b);
}

ScriptSemantic ScriptParseContext::MemberIdentifier(const ScriptSemantic& object, char* name)
{
    // The name is used before its text copy is released.
    ScriptSemantic r = MemberName(object, name);
    ReleaseText(name);
    return r;
}

ScriptSemantic ScriptParseContext::MemberIndex(const ScriptSemantic& object, const ScriptSemantic& args)
{
    // The index expression's code takes the place of a pushed name.
    ASByteCodeClass* b = Join(Fetch(object), args.code);
    if (!b) b = NewCode();
    return MemberRef(b);
}

ScriptSemantic ScriptParseContext::FunctionMember(char* name)
{
    // The member reference takes its object from the variable named "function".
    ASByteCodeClass* b = NewCode();
    if (b) {
        b->PushString("function");
        b->EmitAction(AS_GETVARIABLE);
        b->PushString(name);
    }
    ReleaseText(name);
    return MemberRef(b);
}

ScriptSemantic ScriptParseContext::Call(const ScriptSemantic& callee, const ScriptSemantic& args)
{
    // A named callee takes CallFunction and a member takes CallMethod.
    return Invoke(*this, callee, args.code, args.count, AS_CALLFUNCTION, AS_CALLMETHOD);
}

ScriptSemantic ScriptParseContext::New(const ScriptSemantic& callee, const ScriptSemantic* args)
{
    // A construction without an argument list passes a count of 0.
    return Invoke(*this, callee, args ? args->code : nullptr, args ? args->count : 0, AS_NEWOBJECT, AS_NEWMETHOD);
}

// ------------------------------------------------------------ operators

ScriptSemantic ScriptParseContext::Delete(const ScriptSemantic& ref)
{
    // Delete takes an object and a name; Delete2 takes only the name, for a variable reference.
    int action = KindOf(ref) == REF_MEMBER ? AS_DELETE : AS_DELETE2;
    return Code(Op(RefCode(ref), action));
}

int ScriptParseContext::Assignable(const ScriptSemantic& target)
{
    // Names and members have a place to store into.
    if (KindOf(target) != REF_VALUE) return 1;
    // A value has no place to store into: the SetMember would take its
    // object and name from below the code's own stack.
    if (!Failed()) {
        compileError = 1;
        ReportError("only a variable or a member can be assigned, ++ or --");
    }
    return 0;
}

ScriptSemantic ScriptParseContext::PrefixIncrement(const ScriptSemantic& ref, int action)
{
    // An unassignable operand's code is released and nothing is emitted.
    if (!Assignable(ref)) {
        Discard(ref);
        return Code(nullptr);
    }
    RefKind kind = KindOf(ref);
    ASByteCodeClass* reference = RefCode(ref);
    ASByteCodeClass* b = nullptr;
    // A member whose code has side effects is run once with its name kept in register 0; any other
    // reference is run twice, once to give the place and once to read it.
    if (kind == REF_MEMBER && !OnlyReads(reference)) {
        b = reference;
        KeepMemberName(b);
        ReadKeptMember(b);
    } else {
        ASByteCodeClass* fetched = Duplicate(reference);
        // The second copy reads the current value, so the stack holds the place then the old
        // value.
        if (fetched && kind != REF_VALUE) fetched->EmitAction(kind == REF_NAME ? AS_GETVARIABLE : AS_GETMEMBER);
        b = Join(reference, fetched);
    }
    // Only a failure of every buffer before it leaves b null here.
    if (!b) b = NewCode();
    if (!b) return Code(nullptr);
    // The caller's action turns the old value into the new one.
    b->EmitAction(action);
    // Register 0 keeps the new value across the set, and pushing it back makes it the expression's
    // result.
    b->StoreRegister(0);
    b->EmitAction(kind == REF_NAME ? AS_SETVARIABLE : AS_SETMEMBER);
    b->PushRegister(0);
    return Code(b);
}

ScriptSemantic ScriptParseContext::PostfixIncrement(const ScriptSemantic& ref, int action)
{
    if (!Assignable(ref)) {
        Discard(ref);
        return ValueRef(nullptr);
    }
    RefKind kind = KindOf(ref);
    int get = kind == REF_NAME ? AS_GETVARIABLE : AS_GETMEMBER;
    ASByteCodeClass* reference = RefCode(ref);
    // Stack trace: object, name; KeepMemberName leaves object; Duplicate, the name and GetMember
    // give object, old; StackSwap gives old, object; ReadKeptMember gives old, object, name, old;
    // the action and SetMember leave old.
    if (kind == REF_MEMBER && !OnlyReads(reference)) {
        // The old value goes under the object: it is the result.
        ASByteCodeClass* b = reference;
        KeepMemberName(b);
        b->EmitAction(AS_PUSHDUPLICATE);
        b->PushRegister(0);
        b->EmitAction(AS_GETMEMBER);
        b->EmitAction(AS_STACKSWAP);
        ReadKeptMember(b);
        b->EmitAction(action);
        b->EmitAction(AS_SETMEMBER);
        return ValueRef(b);
    }
    // Three parts: the old value as the result, the reference again as the place, and the current
    // value to change.
    ASByteCodeClass* old = Duplicate(reference);
    ASByteCodeClass* target = Duplicate(reference);
    if (old && kind != REF_VALUE) old->EmitAction(get);
    ASByteCodeClass* current = reference;
    if (current && kind != REF_VALUE) current->EmitAction(get);
    // Joined, these leave the old value, the place and the current value; the action and the set
    // then leave only the old value.
    ASByteCodeClass* b = Join(old, target, current);
    if (!b) b = NewCode();
    if (!b) return ValueRef(nullptr);
    b->EmitAction(action);
    b->EmitAction(kind == REF_NAME ? AS_SETVARIABLE : AS_SETMEMBER);
    return ValueRef(b);
}

ScriptSemantic ScriptParseContext::Unary(ASByteCodeClass* operand, int kind)
{
    // An operand without code gets a fresh buffer so the operator's actions are still emitted.
    ASByteCodeClass* b = operand ? operand : NewCode();
    if (!b) return Code(nullptr);
    switch (kind) {
    // void drops the operand's value and gives undefined.
    case 'v':
        b->EmitAction(AS_POP);
        b->PushUndefined();
        break;
    case 't': b->EmitAction(AS_TYPEOF); break;
    case '-':
        // Negation multiplies by -1.
        b->PushInteger(-1);
        b->EmitAction(AS_MULTIPLY);
        break;
    case '~':
        // XOR with -1 flips every bit of the value.
        b->PushInteger(-1);
        b->EmitAction(AS_BITXOR);
        break;
    case '!': b->EmitAction(AS_NOT); break;
    // Any other kind leaves the operand's code unchanged.
    default: break;
    }
    return Code(b);
}

ScriptSemantic ScriptParseContext::Binary(ASByteCodeClass* a, ASByteCodeClass* b, int action1, int action2)
{
    // Both operands' code comes first, a then b; action2 is emitted only when it is not negative.
    ASByteCodeClass* r = Op(Join(a, b), action1);
    if (action2 >= 0) r = Op(r, action2);
    return Code(r);
}

ScriptSemantic ScriptParseContext::ShortCircuit(ASByteCodeClass* a, ASByteCodeClass* b, bool skipWhenFalse)
{
    // Stack trace: a's value is duplicated; And applies Not to the copy, so the If jumps when the
    // value is false and Or jumps when it is true, keeping the first value as the result;
    // otherwise the Pop removes it and b's value replaces it.
    ASByteCodeClass* r = a ? a : NewCode();
    if (!r) return Code(nullptr);
    r->EmitAction(AS_PUSHDUPLICATE);
    if (skipWhenFalse) r->EmitAction(AS_NOT);
    // The offset skips the one-byte Pop and b's code, so a b of 6 bytes gives 7.
    r->EmitBranch(AS_IF, SizeOf(b) + 1);
    r->EmitAction(AS_POP);
    return Code(Join(r, b));
}

ScriptSemantic ScriptParseContext::LogicalAnd(ASByteCodeClass* a, ASByteCodeClass* b)
{
    return ShortCircuit(a, b, true);
}

ScriptSemantic ScriptParseContext::LogicalOr(ASByteCodeClass* a, ASByteCodeClass* b)
{
    return ShortCircuit(a, b, false);
}

// Also the if-else statement: the condition's code, then the else branch
// (taken when the condition is false), then the jump over the then branch.
ScriptSemantic ScriptParseContext::Conditional(ASByteCodeClass* c, ASByteCodeClass* x, ASByteCodeClass* y)
{
    ASByteCodeClass* r = c ? c : NewCode();
    if (!r) return Code(nullptr);
    // A true condition jumps over the else code and the 5-byte Jump to the then code: an else of
    // 10 bytes gives an offset of 15.
    r->EmitBranch(AS_IF, SizeOf(y) + 5);
    r = Join(r, y);
    // After the else code, the Jump passes over the whole then code.
    r->EmitBranch(AS_JUMP, SizeOf(x));
    return Code(Join(r, x));
}

ScriptSemantic ScriptParseContext::Comma(ASByteCodeClass* a, ASByteCodeClass* b)
{
    // The first value is dropped and the second is the result.
    return Code(Join(Op(a, AS_POP), b));
}

ScriptSemantic ScriptParseContext::Assign(const ScriptSemantic& target, int op, ASByteCodeClass* value,
                                          int asExpression)
{
    // An unassignable target's code and the value's code are both released.
    if (!Assignable(target)) {
        Discard(target);
        ReleaseBuffer(value);
        return Code(nullptr);
    }
    RefKind kind = KindOf(target);
    ASByteCodeClass* reference = RefCode(target);
    // Records the name when the reference ends in a pushed string, either a variable or a member
    // with a literal name.
    if (kind != REF_VALUE) NoteAssignedName(TailPushString(reference));
    ASByteCodeClass* b = nullptr;
    // AS_SETVARIABLE as op means a plain assignment: the place's code, then the value.
    if (op == AS_SETVARIABLE) {
        b = Join(reference, value);
    } else if (kind == REF_MEMBER && !OnlyReads(reference)) {
        KeepMemberName(reference);
        ReadKeptMember(reference);
        b = Op(Join(reference, value), op);
    } else {
        // Otherwise the place is repeated to read the old value, giving place, old value, operand
        // for op.
        ASByteCodeClass* fetched = Duplicate(reference);
        if (fetched && kind != REF_VALUE) fetched->EmitAction(kind == REF_NAME ? AS_GETVARIABLE : AS_GETMEMBER);
        b = Op(Join(reference, fetched, value), op);
    }
    if (!b) b = NewCode();
    if (!b) return Code(nullptr);
    // As an expression the result is kept in register 0 across the set and pushed back; as a
    // statement the set leaves nothing.
    if (asExpression) b->StoreRegister(0);
    b->EmitAction(kind == REF_NAME ? AS_SETVARIABLE : AS_SETMEMBER);
    if (asExpression) b->PushRegister(0);
    return Code(b);
}

// ------------------------------------------------------------ statements

ScriptSemantic ScriptParseContext::ExpressionStatement(ASByteCodeClass* code) { return Code(Op(code, AS_POP)); }

ScriptSemantic ScriptParseContext::VarDeclaration(char* name, ASByteCodeClass* value)
{
    // Only a declaration with a value counts as an assignment of the name.
    if (value) NoteAssignedName(name);
    ASByteCodeClass* b = NewCode();
    if (b) b->PushString(name);
    ReleaseText(name);
    if (!b) return Code(nullptr);
    // DefineLocal takes the name and a value; DefineLocal2 takes only the name.
    if (value) {
        b = Join(b, value);
        b->EmitAction(AS_DEFINELOCAL);
    } else {
        b->EmitAction(AS_DEFINELOCAL2);
    }
    return Code(b);
}

ScriptSemantic ScriptParseContext::If(ASByteCodeClass* c, ASByteCodeClass* s)
{
    ASByteCodeClass* b = c ? c : NewCode();
    if (!b) return Code(nullptr);
    // Not makes the If jump over the statement when the condition is false.
    b->EmitAction(AS_NOT);
    b->EmitBranch(AS_IF, SizeOf(s));
    return Code(Join(b, s));
}

ScriptSemantic ScriptParseContext::IfElse(ASByteCodeClass* c, ASByteCodeClass* s, ASByteCodeClass* s2)
{
    return Conditional(c, s, s2);
}

ScriptSemantic ScriptParseContext::With(ASByteCodeClass* o, ASByteCodeClass* s)
{
    ASByteCodeClass* b = o ? o : NewCode();
    if (!b) return Code(nullptr);
    // With's 16-bit operand is the size of the block it covers, which follows at once.
    b->EmitActionU16(AS_WITH, SizeOf(s));
    return Code(Join(b, s));
}

ScriptSemantic ScriptParseContext::Return(ASByteCodeClass* value, int popLevels)
{
    // A failed buffer releases the value's code so nothing leaks.
    ASByteCodeClass* b = NewCode();
    if (!b) {
        ReleaseBuffer(value);
        return Code(nullptr);
    }
    // A return without a value returns undefined: Return always pops one
    // value, which would otherwise be taken from the caller's stack.
    if (!value) {
        // If this buffer fails too, value stays null and only the Return itself is counted.
        value = NewCode();
        if (value) value->PushUndefined();
    }
    if (popLevels <= 0) {
        // The Jump skips 6 bytes forward, so the RETURN_EXIT record and the Pop after it are
        // stepped over when the code runs.
        b->EmitBranch(AS_JUMP, 6);
        b->EmitAction(AS_RETURN_EXIT);
        // The record's U16 holds the size of the value's code plus one for the Return: a value of
        // 4 bytes gives 5.
        b->EmitU16(static_cast<int>((value ? SizeOf(value) + 1 : 1) & 0xFFFF));
        b->FixLength();
        b->EmitAction(AS_POP);
    } else {
        // Inside for-in loops: pop every loop's enumerated values first.
        for (int i = 0; i < popLevels; ++i) EmitPoppingLoop(b);
    }
    // The value's code always comes just before the Return.
    b = Join(b, value);
    b->EmitAction(AS_RETURN);
    return Code(b);
}

ScriptSemantic ScriptParseContext::LoopExit(uint16_t kind)
{
    ASByteCodeClass* b = NewCode();
    // The exit's code is left for an enclosing loop's ResolveJumps to settle.
    if (b) b->EmitLoopExit(kind);
    return Code(b);
}

ScriptSemantic ScriptParseContext::While(ASByteCodeClass* c, ASByteCodeClass* s)
{
    // A missing condition loops until an exit leaves it.
    ASByteCodeClass* b = c;
    if (!b) {
        b = NewCode();
        if (b) b->PushBoolean(1);
    }
    if (!b) return Code(nullptr);
    b->EmitAction(AS_NOT);
    // A false condition jumps over the body and the 5-byte back Jump.
    b->EmitBranch(AS_IF, SizeOf(s) + 5);
    b = Join(b, s);
    // The offset runs back to 0: condition 6, Not 1, If 5 and body 10 make 22 bytes, the Jump ends
    // at 27 and -27 reaches the condition.
    b->EmitBranch(AS_JUMP, 0 - (SizeOf(b) + 5));
    // Continue goes to the condition at 0 and break to the end.
    b->ResolveJumps(0, static_cast<int32_t>(b->GetSize()), 0, 1);
    return Code(b);
}

ScriptSemantic ScriptParseContext::DoWhile(ASByteCodeClass* s, ASByteCodeClass* c)
{
    ASByteCodeClass* b = s ? s : NewCode();
    if (!b) return Code(nullptr);
    // Continue goes to the condition, which follows the body.
    int32_t conditionStart = static_cast<int32_t>(b->GetSize());
    if (c) {
        b = Join(b, c);
    } else {
        b->PushBoolean(1);
    }
    // A true condition jumps back to offset 0, the start of the body, since the jump ends
    // SizeOf(b)+5 bytes in.
    b->EmitBranch(AS_IF, 0 - (SizeOf(b) + 5));
    b->ResolveJumps(conditionStart, static_cast<int32_t>(b->GetSize()), 0, 1);
    return Code(b);
}

ScriptSemantic ScriptParseContext::For(ASByteCodeClass* init, int initIsVar, ASByteCodeClass* c, ASByteCodeClass* step,
                                       ASByteCodeClass* s)
{
    ASByteCodeClass* b = init ? init : NewCode();
    if (!b) return Code(nullptr);
    // An expression's value is dropped; a var declaration leaves none.
    if (init && !initIsVar) b->EmitAction(AS_POP);
    // The back Jump returns here, so the init code runs once.
    int64_t conditionStart = SizeOf(b);
    if (c) {
        b = Join(b, c);
    } else {
        b->PushBoolean(1);
    }
    b->EmitAction(AS_NOT);
    // A false condition skips the body, the step's code with its one-byte Pop, and the 5-byte
    // Jump.
    b->EmitBranch(AS_IF, step ? SizeOf(s) + SizeOf(step) + 6 : SizeOf(s) + 5);
    b = Join(b, s);
    // Continue runs the step, then the back Jump.
    int32_t stepStart = static_cast<int32_t>(b->GetSize());
    if (step) {
        b = Join(b, step);
        b->EmitAction(AS_POP);
    }
    // The offset runs from the Jump's end back to conditionStart.
    b->EmitBranch(AS_JUMP, conditionStart - (SizeOf(b) + 5));
    b->ResolveJumps(stepStart, static_cast<int32_t>(b->GetSize()), 0, 1);
    return Code(b);
}

ScriptSemantic ScriptParseContext::ForIn(char* name, int isVar, ASByteCodeClass* object, ASByteCodeClass* s)
{
    ASByteCodeClass* b = object ? object : NewCode();
    // The tail assigns each enumerated name to the loop variable from register 0, then runs the
    // body.
    ASByteCodeClass* tail = NewCode();
    if (!b || !tail) {
        ReleaseText(name);
        return Code(nullptr);
    }
    tail->PushString(name);
    ReleaseText(name);
    tail->PushRegister(0);
    tail->EmitAction(isVar ? AS_DEFINELOCAL : AS_SETVARIABLE);
    // Only a body with exits needs the popping loop: a break leaves the remaining enumerated
    // values on the stack.
    int cleanup = s && s->HasLoopExits();
    tail = Join(tail, s);

    b->EmitAction(AS_ENUMERATE2);
    // Continue comes back here, after Enumerate2, to take the next value.
    int64_t loopStart = SizeOf(b);
    // The value is kept in register 0 while Equals2 compares it with null and takes it off the
    // stack.
    b->StoreRegister(0);
    b->PushNull();
    b->EmitAction(AS_EQUALS2);
    // On null the loop ends, jumping past the tail and the back Jump and past the 11-byte popping
    // loop, since nothing is left to pop.
    b->EmitBranch(AS_IF, SizeOf(tail) + 5 + (cleanup ? 11 : 0));
    b = Join(b, tail);
    b->EmitBranch(AS_JUMP, loopStart - (SizeOf(b) + 5));
    int32_t exit = static_cast<int32_t>(b->GetSize());
    if (cleanup) EmitPoppingLoop(b);
    // Break goes to the exit, where the popping loop clears what is left.
    b->ResolveJumps(static_cast<int32_t>(loopStart), exit, 0, 0);
    return Code(b);
}

ScriptSemantic ScriptParseContext::SwitchEmpty(ASByteCodeClass* v) { return Code(Op(v, AS_POP)); }

ScriptSemantic ScriptParseContext::CaseStatement(ASByteCodeClass* test, int isDefault, ASByteCodeClass* body)
{
    // Packs test, body and default flag into code, value and number for CaseAdd to read back.
    ScriptSemantic s{};
    s.code = test;
    s.value = body;
    s.number = isDefault;
    return s;
}

ScriptSemantic ScriptParseContext::CaseAdd(ScriptCaseList* list, const ScriptSemantic& single)
{
    // The first case starts the list.
    if (!list) list = GetCaseList();
    ScriptCaseRecord* record = GetCaseRecord();
    // On failure the case's buffers are released and the list is still returned, possibly null.
    if (!list || !record) {
        Discard(single);
        ReleaseCaseRecord(record);
        return Cases(list);
    }
    record->test = single.code;
    record->body = single.value;
    record->isDefault = single.number;
    // Records holds pointers to the case records, appended one at a time.
    if (list->records.mwrite(&record, sizeof record) != sizeof record) {
        outOfMemory = 1;
        ReleaseCaseRecord(record);
        return Cases(list);
    }
    list->count++;
    return Cases(list);
}

ScriptSemantic ScriptParseContext::Switch(ASByteCodeClass* v, ScriptCaseList* cases)
{
    if (!cases) {
        ReleaseBuffer(v);
        return Code(nullptr);
    }
    ASByteCodeClass* b = NewCode();
    if (!b) {
        ReleaseBuffer(v);
        ReleaseCaseList(cases);
        return Code(nullptr);
    }
    uint32_t n = cases->count;
    // A value and tests that only read are repeated for every test (a read
    // gives the same value each time); otherwise the value is computed once
    // and kept on the stack, each test working on a duplicate of it.
    bool repeat = OnlyReads(v);
    // One test that may have side effects forces the kept-value form for all; default cases have
    // no test.
    for (uint32_t i = 0; i < n && repeat; ++i) {
        if (!cases->items[i]->isDefault && !OnlyReads(cases->items[i]->test)) repeat = false;
    }
    // Sizes of one test beside its case expression, and of what follows the
    // last test before the jump to the default.
    const int64_t testSize = repeat ? SizeOf(v) + 1 + 5 : 1 + 1 + 1 + 5 + 1 + 5;
    // In the kept-value form a Pop after the last test drops the value before jumping to the
    // default.
    const int64_t keptPop = repeat ? 0 : 1;
    if (!repeat) {
        b = Join(b, v);
        v = nullptr;
    }
    // Sizes of the tests that follow case i, and of the statements before it.
    int64_t testsAfter = 0;
    // Starts as the size of every test, and shrinks as each test is emitted.
    for (uint32_t i = 0; i < n; ++i) {
        if (!cases->items[i]->isDefault) testsAfter += testSize + SizeOf(cases->items[i]->test);
    }
    int64_t bodiesBefore = 0;
    int64_t defaultStart = -1;
    for (uint32_t i = 0; i < n; ++i) {
        ScriptCaseRecord* r = cases->items[i];
        if (r->isDefault) {
            // Only the first default counts, starting after the bodies of the cases before it.
            if (defaultStart < 0) defaultStart = bodiesBefore;
        } else if (repeat) {
            testsAfter -= testSize + SizeOf(r->test);
            ASByteCodeClass* copy = Duplicate(v);
            if (v && !copy) break;
            b = Join(b, copy, r->test);
            r->test = nullptr;
            b->EmitAction(AS_EQUALS2);
            // On a match the If passes the tests after this one, the 5-byte final Jump and the
            // earlier bodies, landing on this case's body.
            b->EmitBranch(AS_IF, testsAfter + 5 + bodiesBefore);
        } else {
            // The kept value is popped before the case's statements run.
            testsAfter -= testSize + SizeOf(r->test);
            b->EmitAction(AS_PUSHDUPLICATE);
            b = Join(b, r->test);
            r->test = nullptr;
            b->EmitAction(AS_EQUALS2);
            b->EmitAction(AS_NOT);
            // Not equal skips the one-byte Pop and the 5-byte Jump to reach the next test.
            b->EmitBranch(AS_IF, 6);
            b->EmitAction(AS_POP);
            // The match path also passes the final Pop, which keptPop counts.
            b->EmitBranch(AS_JUMP, testsAfter + keptPop + 5 + bodiesBefore);
        }
        bodiesBefore += SizeOf(r->body);
    }
    if (keptPop) b->EmitAction(AS_POP);
    // With no default the Jump passes every body: bodies of 10, 7 and 12 bytes give 29; a default
    // in the middle gives 10.
    b->EmitBranch(AS_JUMP, defaultStart >= 0 ? defaultStart : bodiesBefore);
    for (uint32_t i = 0; i < n; ++i) {
        b = Join(b, cases->items[i]->body);
        cases->items[i]->body = nullptr;
    }
    ReleaseBuffer(v);
    ReleaseCaseList(cases);
    // Break goes to the end of the whole switch.
    b->ResolveJumps(0, static_cast<int32_t>(b->GetSize()), 1, 1);
    return Code(b);
}

// ------------------------------------------------------------ functions

ScriptSemantic ScriptParseContext::Function(char* name, const ScriptSemantic& formals, ASByteCodeClass* body)
{
    // The body's exits stay inside it: a stray break leaves the body, returns
    // jump to their expression.
    if (body) body->ResolveJumps(AS_NO_CONTINUE_TARGET, static_cast<int32_t>(body->GetSize()), 0, 1);
    // On failure every part is released.
    ASByteCodeClass* b = NewCode();
    if (!b) {
        ReleaseText(name);
        ReleaseBuffer(formals.code);
        ReleaseBuffer(body);
        return Code(nullptr);
    }
    // The header holds the name, the formal count, the formals' bare names and the body size; the
    // body follows.
    b->EmitAction(AS_DEFINEFUNCTION);
    b->EmitString(name ? name : "");
    if (name) NoteAssignedName(name);
    ReleaseText(name);
    // A count beyond 16 bits marks the buffer failed while its low 16 bits are still emitted.
    if (formals.count > 0xFFFF) b->Fail(AS_FAILURE_RANGE);
    b->EmitU16(formals.count & 0xFFFF);
    if (formals.code) {
        uint32_t n = 0;
        const uint8_t* names = formals.code->GetData(&n);
        b->EmitBytes(names, n);
        ReleaseBuffer(formals.code);
    }
    int64_t bodySize = SizeOf(body);
    if (bodySize > 0xFFFF) b->Fail(AS_FAILURE_RANGE);
    b->EmitU16(static_cast<int>(bodySize & 0xFFFF));
    // The length is settled before the body is joined, so it covers only the header.
    b->FixLength();
    return Code(Join(b, body));
}

// ------------------------------------------------------------ program

void ScriptParseContext::AddItem(ASByteCodeClass* code, int isFunction)
{
    // Empty code adds nothing.
    if (!code) return;
    if (!MakeOutputs()) {
        ReleaseBuffer(code);
        return;
    }
    (isFunction ? functions : statements)->Append(code);
    ReleaseBuffer(code);
}

// ------------------------------------------------------------ built-ins

ScriptSemantic ScriptParseContext::BuiltIn1(ASByteCodeClass* a, int action) { return Code(Op(a, action)); }

ScriptSemantic ScriptParseContext::PushStringThen(const char* textValue, ASByteCodeClass* rest)
{
    // The string is pushed before the rest's code.
    ASByteCodeClass* b = NewCode();
    if (!b) {
        ReleaseBuffer(rest);
        return Code(nullptr);
    }
    b->PushString(textValue);
    return Code(Join(b, rest));
}

ScriptSemantic ScriptParseContext::Level(ASByteCodeClass* level)
{
    // StringAdd joins "_level" to the level's value, so 2 gives "_level2".
    return Code(Op(PushStringThen("_level", level).code, AS_STRINGADD));
}

ScriptSemantic ScriptParseContext::GetUrl(ASByteCodeClass* a, ASByteCodeClass* b, int method)
{
    // Only the method's low byte is kept, and a missing URL still gets a buffer.
    return GetUrl2(*this, a ? a : NewCode(), b, method & 0xFF);
}

ScriptSemantic ScriptParseContext::StartDrag(ASByteCodeClass* a, ASByteCodeClass* b, ASByteCodeClass* c,
                                             ASByteCodeClass* d, ASByteCodeClass* e, ASByteCodeClass* f)
{
    // With c given, c, e, d and f are pushed then true; without it only false.
    ASByteCodeClass* r = nullptr;
    if (c) {
        r = Join(Join(c, e), d, f);
        r = Join(r, LiteralBoolean(1).value);
    } else {
        r = LiteralBoolean(0).value;
    }
    // b and then a follow, so a's value ends on top.
    r = Join(Join(r, b), a);
    return Code(Op(r, AS_STARTDRAG));
}

ScriptSemantic ScriptParseContext::DuplicateMovieClip(ASByteCodeClass* a, ASByteCodeClass* b, ASByteCodeClass* c)
{
    ASByteCodeClass* r = Join(a, b, c);
    r = Join(r, LiteralInteger(16384).value);
    // Add2 adds 16384 to the value c leaves before CloneSprite takes the three values.
    return Code(Op(r, AS_ADD2, AS_CLONESPRITE));
}

ScriptSemantic ScriptParseContext::GotoFrame(ASByteCodeClass* a, ASByteCodeClass* b, int play)
{
    // The byte operand is 1 when play is set, else 0.
    ASByteCodeClass* r = Join(a, b);
    if (!r) r = NewCode();
    if (r) r->EmitActionU8(AS_GOTOFRAME2, play ? 1 : 0);
    return Code(r);
}

ScriptSemantic ScriptParseContext::Print(ASByteCodeClass* target, char* bounds, int asBitmap)
{
    // The longest URL is "printasbitmap:" with "#" and a six-letter bounds, 21 characters plus the
    // NUL.
    char url[64];
    std::strcpy(url, asBitmap ? "printasbitmap:" : "print:");
    const char* b = bounds ? bounds : "";
    if (LowerEquals(b, "bmovie")) {
        std::strcat(url, "#");
        // The bounds text keeps the case it was written in.
        std::strcat(url, b);  // as written
    } else if (LowerEquals(b, "bmax")) {
        std::strcat(url, "#bmax");
    } else if (LowerEquals(b, "bframe")) {
        std::strcat(url, "#bframe");
    }
    ReleaseText(bounds);
    ASByteCodeClass* r = PushStringThen(url, target).code;
    // Pushes the URL, then the target's code, then GetURL2 with method 0.
    if (r) r->EmitActionU8(AS_GETURL2, 0);
    return Code(r);
}

ScriptSemantic ScriptParseContext::FsCommand(ASByteCodeClass* a, ASByteCodeClass* b)
{
    // "FSCommand:" and a's value are joined into the URL, and b is the target.
    return GetUrl2(*this, Op(PushStringThen("FSCommand:", a).code, AS_STRINGADD), b, 0);
}

ScriptSemantic ScriptParseContext::SubString(ASByteCodeClass* a, ASByteCodeClass* b, ASByteCodeClass* c, int action)
{
    ASByteCodeClass* r = Join(a, b);
    // A missing third operand is pushed as -1.
    r = Join(r, c ? c : LiteralInteger(-1).value);
    return Code(Op(r, action));
}

ScriptSemantic ScriptParseContext::UrlMethod(char* copy)
{
    int method = 0;
    // The method name's case is ignored; any other name gives 0.
    if (copy && LowerEquals(copy, "get")) method = 1;
    if (copy && LowerEquals(copy, "post")) method = 2;
    ReleaseText(copy);
    return Number(method);
}
