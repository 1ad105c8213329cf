// Semantic value of the script parser: what the scanner stores for a token
// and what every grammar action builds for its symbol.
//
// Use per symbol:
// - integer and boolean tokens: number; double tokens: real; string and
//   identifier tokens: text (a copy owned by the scanner until released);
// - statements, declarations, lists and expressions from UnaryExpression
//   upward: code (null for a statement without code); lists also count
//   their elements in count;
// - AssignmentOperator: number, the action code of the operator (0x1D for
//   "="); UrlMethod: number, 0 none, 1 GET, 2 POST;
// - PrimaryExpression up to PostfixExpression: a reference record, exactly
//   one of code (a name reference: code that pushes a variable name),
//   member (a member reference: code that pushes an object and a member
//   name or index) and value (code that pushes the value itself);
// - SwitchCases and CaseStmt: cases.
#pragma once

#include <cstdint>

class ASByteCodeClass;
struct ScriptCaseList;

struct ScriptSemantic {
    ASByteCodeClass* code;
    ASByteCodeClass* member;
    ASByteCodeClass* value;
    int32_t count;
    int32_t number;
    double real;
    char* text;
    ScriptCaseList* cases;
};
