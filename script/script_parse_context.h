// ScriptParseContext: the state of one compile's parser. It hands out and
// recycles the code buffers of the grammar actions (a buffer pool), the case
// lists of switch statements and their case records, holds the two output
// buffers (function declarations and statements) and the scanner, and
// records failures so that the compile driver can report them.
//
// The code-generation operations of the grammar actions are members too
// (script_codegen.cpp): each takes the code of the parts, builds the code
// of the whole and releases the parts' buffers to the pool.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"
#include "script/as_bytecode.h"
#include "script/script_semantic.h"
#include "script/script_version.h"

class ScriptClass;
class ScriptLexer;

// A list of 16-byte slots {state, pointer} in an MFileClass (initial room
// n slots, growth step 2n slots, factor 1.5), searched from the newest or
// the oldest slot.
struct ScriptSlotList {
    struct Slot {
        int32_t state;
        void* pointer;
    };

    ScriptSlotList(uint32_t room, int fromNewest, int32_t freeState);
    ~ScriptSlotList() = default;

    // A slot in state freeState, marked in use; null when there is none.
    Slot* TakeFree();
    // Appends {in use, pointer}; 0 when memory runs out.
    int Add(void* pointer);
    // The slot holding the pointer, or null.
    Slot* Find(const void* pointer);
    Slot* At(uint32_t i) { return slots + i; }

    MFileClass store;
    Slot* slots = nullptr;
    uint32_t count = 0;
    int fromNewest;
    int32_t freeState;
};

constexpr int32_t SCRIPT_SLOT_IN_USE = 66;
constexpr int32_t SCRIPT_SLOT_FREE = 35;
constexpr int32_t SCRIPT_CASE_RECORD_FREE = 17;

// One "case" or "default" of a switch: the case expression's code (null
// for default) and the statements' code (null when there are none).
struct ScriptCaseRecord {
    ASByteCodeClass* test;
    ASByteCodeClass* body;
    int isDefault;
};

// The cases of one switch, in source order.
struct ScriptCaseList {
    ScriptCaseList();
    MFileClass records;  // ScriptCaseRecord* values
    ScriptCaseRecord** items = nullptr;
    uint32_t count = 0;
};

class ScriptParseContext final : public ASByteCodeFailureSink {
public:
    // For messages: the script being compiled; text: the preprocessed source.
    ScriptParseContext(ScriptClass* script, const char* text);
    ~ScriptParseContext();

    ScriptParseContext(const ScriptParseContext&) = delete;
    ScriptParseContext& operator=(const ScriptParseContext&) = delete;

    // Creates the scanner; 0 when memory runs out.
    int Init();

    // A free pooled buffer (emptied) or a new one of that initial size;
    // null when memory runs out (outOfMemory is then set).
    ASByteCodeClass* GetBuffer(uint32_t initialSize);
    // Back to the pool (emptied), or deleted when it is no pool member.
    void ReleaseBuffer(ASByteCodeClass* buffer);

    ScriptCaseList* GetCaseList();
    void ReleaseCaseList(ScriptCaseList* list);
    ScriptCaseRecord* GetCaseRecord();
    void ReleaseCaseRecord(ScriptCaseRecord* record);

    // Creates the two output buffers when they do not exist yet.
    int MakeOutputs();

    // Reports a compile message at the scanner's current line (code 29).
    void ReportError(const char* message);
    // The line number ReportError's message shows for a scanner line.
    uint32_t ShownLine(uint32_t scannerLine) const;

    // Every identifier token the scanner hands to the parser.
    void NoteIdentifier(const char* name);
    // Code that assigns to a name (a variable, a member, a declared
    // function): the first event-handler member so assigned is kept.
    void NoteAssignedName(const char* name);

    // 1 after a failure that ends the compile (out of memory, a compile
    // error, a reported syntax error).
    int Failed() const { return outOfMemory || compileError; }

    void ByteCodeFailed(int failure) override;

    // ------------------------------------------------ code generation
    // Buffers and parts.
    ASByteCodeClass* NewCode();
    // a followed by b (b released); either may be null.
    ASByteCodeClass* Join(ASByteCodeClass* a, ASByteCodeClass* b);
    ASByteCodeClass* Join(ASByteCodeClass* a, ASByteCodeClass* b, ASByteCodeClass* c);
    // A copy of the code (null for null).
    ASByteCodeClass* Duplicate(const ASByteCodeClass* code);
    // Appends one action without payload (a new buffer when code is null).
    ASByteCodeClass* Op(ASByteCodeClass* code, int action);
    ASByteCodeClass* Op(ASByteCodeClass* code, int action1, int action2);
    // Releases every buffer of a semantic value.
    void Discard(const ScriptSemantic& value);
    // Releases a scanner text copy.
    void ReleaseText(char* text);

    // Semantic values.
    static ScriptSemantic Code(ASByteCodeClass* code, int32_t count = 0);
    static ScriptSemantic NameRef(ASByteCodeClass* code);
    static ScriptSemantic MemberRef(ASByteCodeClass* code);
    static ScriptSemantic ValueRef(ASByteCodeClass* code);
    static ScriptSemantic Number(int32_t number);
    static ScriptSemantic Cases(ScriptCaseList* cases);

    // References.
    // The code of the reference that is set (the record's buffer).
    static ASByteCodeClass* RefCode(const ScriptSemantic& ref);
    // The reference's value: its code and GetVariable or GetMember.
    ASByteCodeClass* Fetch(const ScriptSemantic& ref);

    // Literals and primaries.
    ScriptSemantic LiteralNull();
    ScriptSemantic LiteralBoolean(int value);
    ScriptSemantic LiteralInteger(int32_t value);
    ScriptSemantic LiteralDouble(double value);
    ScriptSemantic LiteralString(char* text);
    ScriptSemantic Identifier(char* text);
    ScriptSemantic ArrayLiteral(const ScriptSemantic& args);
    ScriptSemantic ObjectLiteral(const ScriptSemantic& pairs);
    ScriptSemantic VoidBuiltInValue(ASByteCodeClass* code);

    // Lists.
    ScriptSemantic ArgList(const ScriptSemantic* list, ASByteCodeClass* argument);
    ScriptSemantic FormalList(const ScriptSemantic* list, char* name);
    ScriptSemantic ObjectPair(const ScriptSemantic* list, char* name, ASByteCodeClass* value);

    // Members, calls, construction.
    ScriptSemantic MemberName(const ScriptSemantic& object, const char* name);
    ScriptSemantic MemberIdentifier(const ScriptSemantic& object, char* name);
    ScriptSemantic MemberIndex(const ScriptSemantic& object, const ScriptSemantic& args);
    ScriptSemantic FunctionMember(char* name);
    ScriptSemantic Call(const ScriptSemantic& callee, const ScriptSemantic& args);
    ScriptSemantic New(const ScriptSemantic& callee, const ScriptSemantic* args);

    // Operators.
    ScriptSemantic Delete(const ScriptSemantic& ref);
    // 1 when the target of an assignment, ++ or -- is a variable or a
    // member; otherwise reports the compile error and returns 0.
    int Assignable(const ScriptSemantic& target);
    ScriptSemantic PrefixIncrement(const ScriptSemantic& ref, int action);
    ScriptSemantic PostfixIncrement(const ScriptSemantic& ref, int action);
    ScriptSemantic Unary(ASByteCodeClass* operand, int kind);
    ScriptSemantic Binary(ASByteCodeClass* a, ASByteCodeClass* b, int action1, int action2 = -1);
    ScriptSemantic LogicalAnd(ASByteCodeClass* a, ASByteCodeClass* b);
    ScriptSemantic LogicalOr(ASByteCodeClass* a, ASByteCodeClass* b);
    // a's value stays as the result and b is skipped when a is true (false
    // with skipWhenFalse); otherwise a's value is dropped and b runs.
    ScriptSemantic ShortCircuit(ASByteCodeClass* a, ASByteCodeClass* b, bool skipWhenFalse);
    ScriptSemantic Conditional(ASByteCodeClass* c, ASByteCodeClass* x, ASByteCodeClass* y);
    ScriptSemantic Comma(ASByteCodeClass* a, ASByteCodeClass* b);
    ScriptSemantic Assign(const ScriptSemantic& target, int op, ASByteCodeClass* value, int asExpression);

    // Statements.
    ScriptSemantic ExpressionStatement(ASByteCodeClass* code);
    ScriptSemantic VarDeclaration(char* name, ASByteCodeClass* value);
    ScriptSemantic If(ASByteCodeClass* c, ASByteCodeClass* s);
    ScriptSemantic IfElse(ASByteCodeClass* c, ASByteCodeClass* s, ASByteCodeClass* s2);
    ScriptSemantic With(ASByteCodeClass* o, ASByteCodeClass* s);
    // popLevels: the for-in loops around the return inside its function.
    ScriptSemantic Return(ASByteCodeClass* value, int popLevels);
    ScriptSemantic LoopExit(uint16_t kind);
    ScriptSemantic While(ASByteCodeClass* c, ASByteCodeClass* s);
    ScriptSemantic DoWhile(ASByteCodeClass* s, ASByteCodeClass* c);
    ScriptSemantic For(ASByteCodeClass* init, int initIsVar, ASByteCodeClass* c, ASByteCodeClass* step,
                       ASByteCodeClass* s);
    ScriptSemantic ForIn(char* name, int isVar, ASByteCodeClass* object, ASByteCodeClass* s);
    ScriptSemantic SwitchEmpty(ASByteCodeClass* v);
    ScriptSemantic Switch(ASByteCodeClass* v, ScriptCaseList* cases);
    ScriptSemantic CaseAdd(ScriptCaseList* list, const ScriptSemantic& single);
    ScriptSemantic CaseStatement(ASByteCodeClass* test, int isDefault, ASByteCodeClass* body);

    // Functions: name null for an anonymous function.
    ScriptSemantic Function(char* name, const ScriptSemantic& formals, ASByteCodeClass* body);

    // Program.
    void AddItem(ASByteCodeClass* code, int isFunction);

    // Built-ins.
    ScriptSemantic BuiltIn1(ASByteCodeClass* a, int action);
    ScriptSemantic PushStringThen(const char* text, ASByteCodeClass* rest);
    ScriptSemantic Level(ASByteCodeClass* level);
    ScriptSemantic GetUrl(ASByteCodeClass* a, ASByteCodeClass* b, int method);
    ScriptSemantic StartDrag(ASByteCodeClass* a, ASByteCodeClass* b, ASByteCodeClass* c, ASByteCodeClass* d,
                             ASByteCodeClass* e, ASByteCodeClass* f);
    ScriptSemantic DuplicateMovieClip(ASByteCodeClass* a, ASByteCodeClass* b, ASByteCodeClass* c);
    ScriptSemantic GotoFrame(ASByteCodeClass* a, ASByteCodeClass* b, int play);
    ScriptSemantic Print(ASByteCodeClass* target, char* bounds, int asBitmap);
    ScriptSemantic FsCommand(ASByteCodeClass* a, ASByteCodeClass* b);
    ScriptSemantic SubString(ASByteCodeClass* a, ASByteCodeClass* b, ASByteCodeClass* c, int action);
    ScriptSemantic UrlMethod(char* text);

    // ------------------------------------------------ fields
    ScriptClass* script;
    const char* text;
    ScriptSlotList buffers;
    ScriptSlotList caseLists;
    ScriptSlotList caseRecords;
    ASByteCodeClass* functions = nullptr;
    ASByteCodeClass* statements = nullptr;
    ScriptLexer* scanner = nullptr;

    // Event-handler members (script_version.h): the line where each was
    // last named by an identifier token (0 never), and the first one that
    // the code assigns, with its line and "#line" file name ("" none).
    uint32_t handlerNamedLine[kHandlerMemberCount] = {};
    const char* handlerMember = nullptr;
    uint32_t handlerLine = 0;
    char handlerFile[260] = "";

    int syntaxErrors = 0;   // syntax errors reported (at most one)
    int outOfMemory = 0;    // a buffer could not be made or grown
    int compileError = 0;   // a compile error was reported
    int rangeReported = 0;  // the 16-bit range error was reported
};
