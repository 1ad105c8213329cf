/* Grammar of the script language. Built with bison into an LALR(1) parser;
   every production's action builds its code from the code of its parts
   (ScriptParseContext, script_codegen.cpp). The productions are listed in
   the order that settles the grammar's conflicts: shift/reduce conflicts
   read on, reduce/reduce conflicts take the production listed first. */

%code requires {
#include "script/script_semantic.h"
class ScriptParseContext;
#define SCRIPT_YYSTYPE_IS_TRIVIAL 1
#define SCRIPT_YYSTYPE_IS_DECLARED 1
typedef ScriptSemantic SCRIPT_YYSTYPE;
// Runs the parser over the context's scanner: 0 accepted, 1 abandoned after
// a syntax error or a compile error, 2 the stacks could not grow.
int ScriptParser(ScriptParseContext* ctx);
}

%code {
#include <cstdio>
#include <cstring>

#include "script/as_bytecode.h"
#include "script/script_lexer.h"
#include "script/script_parse_context.h"

static int script_yylex(SCRIPT_YYSTYPE* value, ScriptParseContext* ctx);
static void script_yyerror(ScriptParseContext* ctx, const char* message);
template <class State>
static int ScriptEnclosing(const State* bottom, const State* top, int loops);

#define OK do { if (ctx->Failed()) YYABORT; } while (0)
#define CODE(x) ScriptParseContext::Code(x)
}

%define api.prefix {script_yy}
%define api.pure full
%define api.token.prefix {TOK_}
%define parse.error custom
%param {ScriptParseContext* ctx}

%token BOOLEAN "boolean" INTEGER "integer" DOUBLE "double" STRING "string"
%token IDENTIFIER "identifier"
%token NULL "null" BREAK "break" CONTINUE "continue" FUNCTION "function"
%token ELSE "else" SWITCH "switch" CASE "case" DEFAULT "default" FOR "for"
%token IN "in" IF "if" WHILE "while" DO "do" VAR "var" NEW "new"
%token DELETE "delete" RETURN "return" END "end" WITH "with" TYPEOF "typeof"
%token INSTANCEOF "instanceof" VOID "void" EVAL "eval" TRACE "trace" SET "set"
%token RANDOM "random" GETTIMER "getTimer" CONCAT "concat" INT "int"
%token GETURL "getUrl" NEXTFRAME "nextFrame" PREVFRAME "prevFrame" PLAY "play"
%token STOP "stop" TOGGLEQUALITY "togleQuality" STOPSOUNDS "stopSounds"
%token SUBSTRING "subString" LENGTH "length" ORD "ord" CHR "chr"
%token MBSUBSTRING "mbSubString" MBLENGTH "mbLength" MBORD "mbOrd" MBCHR "mbChr"
%token LOADVARIABLES "loadVariables" LOADVARIABLESNUM "loadVariablesNum"
%token LOADMOVIE "loadMovie" LOADMOVIENUM "loadMovieNum" CALLFRAME "callFrame"
%token STARTDRAG "startDrag" STOPDRAG "stopDrag" GOTOANDPLAY "gotoAndPlay"
%token GOTOANDSTOP "gotoAndStop" SETTARGET "setTarget"
%token DUPLICATEMOVIECLIP "duplicateMovieClip" REMOVEMOVIECLIP "removeMovieClip"
%token GETVERSION "getVersion" PRINT "print" PRINTNUM "printNum"
%token PRINTASBITMAP "printAsBitmap" PRINTASBITMAPNUM "printAsBitmapNum"
%token UNLOADMOVIE "unloadMovie" UNLOADMOVIENUM "unloadMovieNum"
%token FSCOMMAND "fsCommand"
%token EQ "==" LE "<=" GE ">=" NE "!=" LAND "&&" LOR "||" INC "++" DEC "--"
%token ADD_ASSIGN "+=" DIV_ASSIGN "/=" MUL_ASSIGN "*=" SUB_ASSIGN "-="
%token AND_ASSIGN "&=" OR_ASSIGN "|=" MOD_ASSIGN "%=" XOR_ASSIGN "^="
%token SHL "<<" SHR ">>" USHR ">>>" SHL_ASSIGN "<<=" SHR_ASSIGN ">>="
%token USHR_ASSIGN ">>>=" STRICT_EQ "==="
%token UMINUS
%token '!' '~' '=' '+' '-' '*' '/' '%'
%token HIGHER_THAN_FALSE LOWER_THAN_CLOSE_PARENTHESIS
%token ')' ';' '{' '}' ',' '(' ':' '[' ']' '.' '<' '>' '&' '^' '|' '?'

%start program

%%

program
    : %empty
    | { if (!ctx->MakeOutputs()) YYABORT; } Items
    | error ';'
    ;

Items
    : Items DeclOrStmt
    | DeclOrStmt
    ;

DeclOrStmt
    : Stmt { ctx->AddItem($1.code, 0); OK; }
    | FunctDecl { ctx->AddItem($1.code, 1); OK; }
    ;

Stmts
    : Stmts Stmt { $$ = CODE(ctx->Join($1.code, $2.code)); OK; }
    | Stmt
    ;

Stmt
    : ';' { $$ = CODE(nullptr); }
    | EmptyBlock
    | Block
    | ReturnStmt
    | IfStmt
    | IterStmt
    | WithStmt
    | SwitchStmt
    | BreakStmt ';'
    | ContinueStmt ';'
    | VarStmt
    | BuiltInVoidFunct ';'
    | LeftHandSideExpression AssignmentOperator AssignmentExpression ';'
        { $$ = ctx->Assign($1, $2.number, $3.code, 0); OK; }
    | AssignmentExpression ';' { $$ = ctx->ExpressionStatement($1.code); OK; }
    | AnonymFunctDeclAssignmentExpression { $$ = ctx->ExpressionStatement($1.code); OK; }
    ;

EmptyBlock
    : '{' '}' { $$ = CODE(nullptr); }
    ;

Block
    : '{' Stmts '}' { $$ = $2; }
    ;

ReturnStmt
    : "return" ';'
        { $$ = ctx->Return(nullptr, ScriptEnclosing(yyss, yyssp, 0)); OK; }
    | "return" AssignmentExpression ';'
        { $$ = ctx->Return($2.code, ScriptEnclosing(yyss, yyssp, 0)); OK; }
    | "return" AnonymFunctDeclAssignmentExpression
        { $$ = ctx->Return($2.code, ScriptEnclosing(yyss, yyssp, 0)); OK; }
    ;

VarStmt
    : "var" VarList ';' { $$ = $2; }
    | "var" IDENTIFIER '=' AnonymFunctDeclAssignmentExpression
        { $$ = ctx->VarDeclaration($2.text, $4.code); OK; }
    | "var" VarList ',' IDENTIFIER '=' AnonymFunctDeclAssignmentExpression
        { $$ = CODE(ctx->Join($2.code, ctx->VarDeclaration($4.text, $6.code).code)); OK; }
    ;

VarStmtInFor
    : "var" VarList { $$ = $2; }
    | "var" IDENTIFIER '=' AnonymFunctDeclAssignmentExpression
        { $$ = ctx->VarDeclaration($2.text, $4.code); OK; }
    | "var" VarList ',' IDENTIFIER '=' AnonymFunctDeclAssignmentExpression
        { $$ = CODE(ctx->Join($2.code, ctx->VarDeclaration($4.text, $6.code).code)); OK; }
    ;

VarList
    : VarList ',' VarDecl { $$ = CODE(ctx->Join($1.code, $3.code)); OK; }
    | VarDecl
    ;

VarDecl
    : IDENTIFIER '=' AssignmentExpression { $$ = ctx->VarDeclaration($1.text, $3.code); OK; }
    | IDENTIFIER { $$ = ctx->VarDeclaration($1.text, nullptr); OK; }
    ;

FunctDecl
    : "function" IDENTIFIER '(' FunctFormalList ')' '{' '}'
        { $$ = ctx->Function($2.text, $4, nullptr); OK; }
    | "function" IDENTIFIER '(' FunctFormalList ')' '{' FunctDeclStmts '}'
        { $$ = ctx->Function($2.text, $4, $7.code); OK; }
    ;

FunctDeclStmts
    : FunctDeclStmts FunctDeclStmt { $$ = CODE(ctx->Join($1.code, $2.code)); OK; }
    | FunctDeclStmt
    ;

FunctDeclStmt
    : Stmt
    | FunctDecl
    ;

FunctFormalList
    : FunctFormalList ',' IDENTIFIER { $$ = ctx->FormalList(&$1, $3.text); OK; }
    | IDENTIFIER { $$ = ctx->FormalList(nullptr, $1.text); OK; }
    | %empty { $$ = CODE(nullptr); }
    ;

FunctArgList
    : FunctArgList ',' AssignmentExpression { $$ = ctx->ArgList(&$1, $3.code); OK; }
    | AssignmentExpression { $$ = ctx->ArgList(nullptr, $1.code); OK; }
    | %empty { $$ = CODE(nullptr); }
    ;

ObjectInitArgList
    : ObjectInitArgList ',' IDENTIFIER ':' AssignmentExpression
        { $$ = ctx->ObjectPair(&$1, $3.text, $5.code); OK; }
    | IDENTIFIER ':' AssignmentExpression { $$ = ctx->ObjectPair(nullptr, $1.text, $3.code); OK; }
    | %empty { $$ = CODE(nullptr); }
    ;

AnonymFunctDecl
    : "function" '(' FunctFormalList ')' '{' '}'
        { $$ = ctx->Function(nullptr, $3, nullptr); OK; }
    | "function" '(' FunctFormalList ')' '{' FunctDeclStmts '}'
        { $$ = ctx->Function(nullptr, $3, $6.code); OK; }
    ;

BuiltInVoidFunct
    : "trace" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_TRACE); OK; }
    | "set" '(' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = CODE(ctx->Op(ctx->Join($3.code, $5.code), AS_SETVARIABLE)); OK; }
    | "getUrl" '(' AssignmentExpression ')' { $$ = ctx->GetUrl($3.code, nullptr, 0); OK; }
    | "getUrl" '(' AssignmentExpression ',' AssignmentExpression UrlMethod ')'
        { $$ = ctx->GetUrl($3.code, $5.code, $6.number); OK; }
    | "loadVariables" '(' AssignmentExpression ',' AssignmentExpression UrlMethod ')'
        { $$ = ctx->GetUrl($3.code, $5.code, 0xC0 + $6.number); OK; }
    | "loadVariablesNum" '(' AssignmentExpression ',' Level UrlMethod ')'
        { $$ = ctx->GetUrl($3.code, $5.code, 0x80 + $6.number); OK; }
    | "callFrame" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_CALL); OK; }
    | "startDrag" '(' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->StartDrag($3.code, $5.code, nullptr, nullptr, nullptr, nullptr); OK; }
    | "startDrag" '(' AssignmentExpression ',' AssignmentExpression ',' AssignmentExpression ','
      AssignmentExpression ',' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->StartDrag($3.code, $5.code, $7.code, $9.code, $11.code, $13.code); OK; }
    | "stopDrag" '(' ')' { $$ = CODE(ctx->Op(nullptr, AS_ENDDRAG)); OK; }
    | "duplicateMovieClip" '(' AssignmentExpression ',' AssignmentExpression ','
      AssignmentExpression ')'
        { $$ = ctx->DuplicateMovieClip($3.code, $5.code, $7.code); OK; }
    | "removeMovieClip" '(' AssignmentExpression ')'
        { $$ = ctx->BuiltIn1($3.code, AS_REMOVESPRITE); OK; }
    | "nextFrame" '(' ')' { $$ = CODE(ctx->Op(nullptr, AS_NEXTFRAME)); OK; }
    | "prevFrame" '(' ')' { $$ = CODE(ctx->Op(nullptr, AS_PREVIOUSFRAME)); OK; }
    | "play" '(' ')' { $$ = CODE(ctx->Op(nullptr, AS_PLAY)); OK; }
    | "stop" '(' ')' { $$ = CODE(ctx->Op(nullptr, AS_STOP)); OK; }
    | "stopSounds" '(' ')' { $$ = CODE(ctx->Op(nullptr, AS_STOPSOUNDS)); OK; }
    | "togleQuality" '(' ')' { $$ = CODE(ctx->Op(nullptr, AS_TOGGLEQUALITY)); OK; }
    | "gotoAndPlay" '(' AssignmentExpression ')' { $$ = ctx->GotoFrame($3.code, nullptr, 1); OK; }
    | "gotoAndPlay" '(' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->GotoFrame($3.code, $5.code, 1); OK; }
    | "gotoAndStop" '(' AssignmentExpression ')' { $$ = ctx->GotoFrame($3.code, nullptr, 0); OK; }
    | "gotoAndStop" '(' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->GotoFrame($3.code, $5.code, 0); OK; }
    | "setTarget" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_SETTARGET2); OK; }
    | "loadMovie" '(' AssignmentExpression ',' AssignmentExpression UrlMethod ')'
        { $$ = ctx->GetUrl($3.code, $5.code, 0x40 + $6.number); OK; }
    | "loadMovieNum" '(' AssignmentExpression ',' Level UrlMethod ')'
        { $$ = ctx->GetUrl($3.code, $5.code, $6.number); OK; }
    | "unloadMovie" '(' AssignmentExpression ')'
        { $$ = ctx->GetUrl(ctx->PushStringThen("", nullptr).code, $3.code, 0x40); OK; }
    | "unloadMovieNum" '(' Level ')'
        { $$ = ctx->GetUrl(ctx->PushStringThen("", nullptr).code, $3.code, 0x40); OK; }
    | "print" '(' AssignmentExpression ',' STRING ')' { $$ = ctx->Print($3.code, $5.text, 0); OK; }
    | "printNum" '(' Level ',' STRING ')' { $$ = ctx->Print($3.code, $5.text, 0); OK; }
    | "printAsBitmap" '(' AssignmentExpression ',' STRING ')'
        { $$ = ctx->Print($3.code, $5.text, 1); OK; }
    | "printAsBitmapNum" '(' Level ',' STRING ')' { $$ = ctx->Print($3.code, $5.text, 1); OK; }
    | "fsCommand" '(' AssignmentExpression ')' { $$ = ctx->FsCommand($3.code, nullptr); OK; }
    | "fsCommand" '(' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->FsCommand($3.code, $5.code); OK; }
    ;

BuiltInFunct
    : "eval" '(' Expression ')' { $$ = ctx->BuiltIn1($3.code, AS_GETVARIABLE); OK; }
    | "random" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_RANDOMNUMBER); OK; }
    | "getVersion" '(' ')'
        { $$ = CODE(ctx->Op(ctx->PushStringThen("/:$version", nullptr).code, AS_GETVARIABLE)); OK; }
    | "getTimer" '(' ')' { $$ = CODE(ctx->Op(nullptr, AS_GETTIME)); OK; }
    | "int" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_TOINTEGER); OK; }
    | "concat" '(' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = CODE(ctx->Op(ctx->Join($3.code, $5.code), AS_STRINGADD)); OK; }
    | "length" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_STRINGLENGTH); OK; }
    | "ord" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_CHARTOASCII); OK; }
    | "chr" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_ASCIITOCHAR); OK; }
    | "subString" '(' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->SubString($3.code, $5.code, nullptr, AS_STRINGEXTRACT); OK; }
    | "subString" '(' AssignmentExpression ',' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->SubString($3.code, $5.code, $7.code, AS_STRINGEXTRACT); OK; }
    | "mbLength" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_MBSTRINGLENGTH); OK; }
    | "mbOrd" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_MBCHARTOASCII); OK; }
    | "mbChr" '(' AssignmentExpression ')' { $$ = ctx->BuiltIn1($3.code, AS_MBASCIITOCHAR); OK; }
    | "mbSubString" '(' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->SubString($3.code, $5.code, nullptr, AS_MBSTRINGEXTRACT); OK; }
    | "mbSubString" '(' AssignmentExpression ',' AssignmentExpression ',' AssignmentExpression ')'
        { $$ = ctx->SubString($3.code, $5.code, $7.code, AS_MBSTRINGEXTRACT); OK; }
    ;

UrlMethod
    : %empty { $$ = ScriptParseContext::Number(0); }
    | ',' STRING { $$ = ctx->UrlMethod($2.text); }
    ;

Level
    : AssignmentExpression { $$ = ctx->Level($1.code); OK; }
    ;

IfStmt
    : "if" '(' Expression ')' Stmt "else" Stmt { $$ = ctx->IfElse($3.code, $5.code, $7.code); OK; }
    | "if" '(' Expression ')' Stmt { $$ = ctx->If($3.code, $5.code); OK; }
    ;

SwitchStmt
    : "switch" '(' AssignmentExpression ')' '{' '}' { $$ = ctx->SwitchEmpty($3.code); OK; }
    | "switch" '(' AssignmentExpression ')' '{' SwitchCases '}'
        { $$ = ctx->Switch($3.code, $6.cases); OK; }
    ;

SwitchCases
    : SwitchCases CaseStmt { $$ = ctx->CaseAdd($1.cases, $2); OK; }
    | CaseStmt { $$ = ctx->CaseAdd(nullptr, $1); OK; }
    ;

CaseStmt
    : "default" ':' { $$ = ctx->CaseStatement(nullptr, 1, nullptr); }
    | "default" ':' Stmts { $$ = ctx->CaseStatement(nullptr, 1, $3.code); }
    | "case" AssignmentExpression ':' { $$ = ctx->CaseStatement($2.code, 0, nullptr); }
    | "case" AssignmentExpression ':' Stmts { $$ = ctx->CaseStatement($2.code, 0, $4.code); }
    ;

IterStmt
    : "while" '(' Expression ')' Stmt { $$ = ctx->While($3.code, $5.code); OK; }
    | "do" Stmt "while" '(' Expression ')' { $$ = ctx->DoWhile($2.code, $5.code); OK; }
    | "for" '(' IDENTIFIER "in" AssignmentExpression ')' Stmt
        { $$ = ctx->ForIn($3.text, 0, $5.code, $7.code); OK; }
    | "for" '(' "var" IDENTIFIER "in" AssignmentExpression ')' Stmt
        { $$ = ctx->ForIn($4.text, 1, $6.code, $8.code); OK; }
    | "for" '(' VarStmtInFor ';' OptionalExpression ';' OptionalExpression ')' Stmt
        { $$ = ctx->For($3.code, 1, $5.code, $7.code, $9.code); OK; }
    | "for" '(' OptionalExpression ';' OptionalExpression ';' OptionalExpression ')' Stmt
        { $$ = ctx->For($3.code, 0, $5.code, $7.code, $9.code); OK; }
    ;

WithStmt
    : "with" '(' Expression ')' '{' Stmts '}' { $$ = ctx->With($3.code, $6.code); OK; }
    ;

BreakStmt
    : "break" { $$ = ctx->LoopExit(AS_EXIT_BREAK); OK; }
    ;

ContinueStmt
    : "continue"
        {
            if (ScriptEnclosing(yyss, yyssp, 1) == 0) {
                ctx->ReportError("continue outside of a loop");
                YYABORT;
            }
            $$ = ctx->LoopExit(AS_EXIT_CONTINUE);
            OK;
        }
    ;

PrimaryExpression
    : "null" { $$ = ctx->LiteralNull(); OK; }
    | BOOLEAN { $$ = ctx->LiteralBoolean($1.number); OK; }
    | INTEGER { $$ = ctx->LiteralInteger($1.number); OK; }
    | DOUBLE { $$ = ctx->LiteralDouble($1.real); OK; }
    | STRING { $$ = ctx->LiteralString($1.text); OK; }
    | IDENTIFIER { $$ = ctx->Identifier($1.text); OK; }
    | '[' FunctArgList ']' { $$ = ctx->ArrayLiteral($2); OK; }
    | '{' ObjectInitArgList '}' { $$ = ctx->ObjectLiteral($2); OK; }
    | '(' Expression ')' { $$ = ScriptParseContext::ValueRef($2.code); }
    | BuiltInVoidFunct { $$ = ctx->VoidBuiltInValue($1.code); OK; }
    | BuiltInFunct { $$ = ScriptParseContext::ValueRef($1.code); }
    ;

MemberExpression
    : PrimaryExpression
    | MemberExpression '[' FunctArgList ']' { $$ = ctx->MemberIndex($1, $3); OK; }
    | MemberExpression '.' IDENTIFIER { $$ = ctx->MemberIdentifier($1, $3.text); OK; }
    | MemberExpression '.' "random" { $$ = ctx->MemberName($1, "random"); OK; }
    | MemberExpression '.' "getTimer" { $$ = ctx->MemberName($1, "getTimer"); OK; }
    | MemberExpression '.' "length" { $$ = ctx->MemberName($1, "length"); OK; }
    | MemberExpression '.' "concat" { $$ = ctx->MemberName($1, "concat"); OK; }
    | MemberExpression '.' "int" { $$ = ctx->MemberName($1, "int"); OK; }
    | MemberExpression '.' "ord" { $$ = ctx->MemberName($1, "ord"); OK; }
    | MemberExpression '.' "chr" { $$ = ctx->MemberName($1, "chr"); OK; }
    | MemberExpression '.' "getUrl" { $$ = ctx->MemberName($1, "getURL"); OK; }
    | MemberExpression '.' "nextFrame" { $$ = ctx->MemberName($1, "nextFrame"); OK; }
    | MemberExpression '.' "prevFrame" { $$ = ctx->MemberName($1, "prevFrame"); OK; }
    | MemberExpression '.' "play" { $$ = ctx->MemberName($1, "play"); OK; }
    | MemberExpression '.' "stop" { $$ = ctx->MemberName($1, "stop"); OK; }
    | MemberExpression '.' "togleQuality" { $$ = ctx->MemberName($1, "toggleQuality"); OK; }
    | MemberExpression '.' "stopSounds" { $$ = ctx->MemberName($1, "stopSounds"); OK; }
    | MemberExpression '.' "subString" { $$ = ctx->MemberName($1, "subString"); OK; }
    | MemberExpression '.' "loadVariables" { $$ = ctx->MemberName($1, "loadVariables"); OK; }
    | MemberExpression '.' "loadVariablesNum" { $$ = ctx->MemberName($1, "loadVariablesNum"); OK; }
    | MemberExpression '.' "loadMovie" { $$ = ctx->MemberName($1, "loadMovie"); OK; }
    | MemberExpression '.' "loadMovieNum" { $$ = ctx->MemberName($1, "loadMovieNum"); OK; }
    | MemberExpression '.' "callFrame" { $$ = ctx->MemberName($1, "callFrame"); OK; }
    | MemberExpression '.' "startDrag" { $$ = ctx->MemberName($1, "startDrag"); OK; }
    | MemberExpression '.' "stopDrag" { $$ = ctx->MemberName($1, "stopDrag"); OK; }
    | MemberExpression '.' "setTarget" { $$ = ctx->MemberName($1, "setTarget"); OK; }
    | MemberExpression '.' "duplicateMovieClip" { $$ = ctx->MemberName($1, "duplicateMovieClip"); OK; }
    | MemberExpression '.' "removeMovieClip" { $$ = ctx->MemberName($1, "removeMovieClip"); OK; }
    | MemberExpression '.' "gotoAndPlay" { $$ = ctx->MemberName($1, "gotoAndPlay"); OK; }
    | MemberExpression '.' "gotoAndStop" { $$ = ctx->MemberName($1, "gotoAndStop"); OK; }
    | MemberExpression '.' "getVersion" { $$ = ctx->MemberName($1, "getVersion"); OK; }
    | MemberExpression '.' "unloadMovie" { $$ = ctx->MemberName($1, "unloadMovie"); OK; }
    | MemberExpression '.' "unloadMovieNum" { $$ = ctx->MemberName($1, "unloadMovieNum"); OK; }
    | MemberExpression '.' "print" { $$ = ctx->MemberName($1, "print"); OK; }
    | MemberExpression '.' "printNum" { $$ = ctx->MemberName($1, "printNum"); OK; }
    | MemberExpression '.' "printAsBitmap" { $$ = ctx->MemberName($1, "printAsBitmap"); OK; }
    | MemberExpression '.' "printAsBitmapNum" { $$ = ctx->MemberName($1, "printAsBitmapNum"); OK; }
    | MemberExpression '.' "fsCommand" { $$ = ctx->MemberName($1, "fscommand"); OK; }
    | MemberExpression '.' "set" { $$ = ctx->MemberName($1, "set"); OK; }
    | MemberExpression '.' "mbLength" { $$ = ctx->MemberName($1, "mblength"); OK; }
    | MemberExpression '.' "mbOrd" { $$ = ctx->MemberName($1, "mbord"); OK; }
    | MemberExpression '.' "mbChr" { $$ = ctx->MemberName($1, "mbchr"); OK; }
    | MemberExpression '.' "mbSubString" { $$ = ctx->MemberName($1, "mbsubstring"); OK; }
    | MemberExpression '.' "new" { $$ = ctx->MemberName($1, "new"); OK; }
    | MemberExpression '.' "delete" { $$ = ctx->MemberName($1, "delete"); OK; }
    | "function" '.' IDENTIFIER { $$ = ctx->FunctionMember($3.text); OK; }
    | "new" MemberExpression '(' FunctArgList ')' { $$ = ctx->New($2, &$4); OK; }
    ;

NewExpression
    : MemberExpression
    | "new" NewExpression { $$ = ctx->New($2, nullptr); OK; }
    ;

CallExpression
    : MemberExpression '(' FunctArgList ')' { $$ = ctx->Call($1, $3); OK; }
    | CallExpression '(' FunctArgList ')' { $$ = ctx->Call($1, $3); OK; }
    | CallExpression '[' FunctArgList ']' { $$ = ctx->MemberIndex($1, $3); OK; }
    | CallExpression '.' IDENTIFIER { $$ = ctx->MemberIdentifier($1, $3.text); OK; }
    ;

LeftHandSideExpression
    : NewExpression
    | CallExpression
    ;

PostfixExpression
    : LeftHandSideExpression
    | LeftHandSideExpression "++" { $$ = ctx->PostfixIncrement($1, AS_INCREMENT); OK; }
    | LeftHandSideExpression "--" { $$ = ctx->PostfixIncrement($1, AS_DECREMENT); OK; }
    ;

UnaryExpression
    : PostfixExpression { $$ = CODE(ctx->Fetch($1)); OK; }
    | "delete" LeftHandSideExpression { $$ = ctx->Delete($2); OK; }
    | "void" UnaryExpression { $$ = ctx->Unary($2.code, 'v'); OK; }
    | "typeof" UnaryExpression { $$ = ctx->Unary($2.code, 't'); OK; }
    | "++" LeftHandSideExpression { $$ = ctx->PrefixIncrement($2, AS_INCREMENT); OK; }
    | "--" LeftHandSideExpression { $$ = ctx->PrefixIncrement($2, AS_DECREMENT); OK; }
    | '+' UnaryExpression { $$ = $2; }
    | '-' UnaryExpression { $$ = ctx->Unary($2.code, '-'); OK; }
    | '~' UnaryExpression { $$ = ctx->Unary($2.code, '~'); OK; }
    | '!' UnaryExpression { $$ = ctx->Unary($2.code, '!'); OK; }
    ;

InstanceOfExpression
    : UnaryExpression
    | InstanceOfExpression "instanceof" UnaryExpression
        { $$ = ctx->Binary($1.code, $3.code, AS_INSTANCEOF); OK; }
    ;

MultiplicativeExpression
    : InstanceOfExpression
    | MultiplicativeExpression '*' InstanceOfExpression { $$ = ctx->Binary($1.code, $3.code, AS_MULTIPLY); OK; }
    | MultiplicativeExpression '/' InstanceOfExpression { $$ = ctx->Binary($1.code, $3.code, AS_DIVIDE); OK; }
    | MultiplicativeExpression '%' InstanceOfExpression { $$ = ctx->Binary($1.code, $3.code, AS_MODULO); OK; }
    ;

AdditiveExpression
    : MultiplicativeExpression
    | AdditiveExpression '+' MultiplicativeExpression { $$ = ctx->Binary($1.code, $3.code, AS_ADD2); OK; }
    | AdditiveExpression '-' MultiplicativeExpression { $$ = ctx->Binary($1.code, $3.code, AS_SUBTRACT); OK; }
    ;

ShiftExpression
    : AdditiveExpression
    | ShiftExpression "<<" AdditiveExpression { $$ = ctx->Binary($1.code, $3.code, AS_BITLSHIFT); OK; }
    | ShiftExpression ">>" AdditiveExpression { $$ = ctx->Binary($1.code, $3.code, AS_BITRSHIFT); OK; }
    | ShiftExpression ">>>" AdditiveExpression { $$ = ctx->Binary($1.code, $3.code, AS_BITURSHIFT); OK; }
    ;

RelationalExpression
    : ShiftExpression
    | RelationalExpression '<' ShiftExpression { $$ = ctx->Binary($1.code, $3.code, AS_LESS2); OK; }
    | RelationalExpression '>' ShiftExpression { $$ = ctx->Binary($3.code, $1.code, AS_LESS2); OK; }
    | RelationalExpression "<=" ShiftExpression
        { $$ = ctx->Binary($3.code, $1.code, AS_LESS2, AS_NOT); OK; }
    | RelationalExpression ">=" ShiftExpression
        { $$ = ctx->Binary($1.code, $3.code, AS_LESS2, AS_NOT); OK; }
    ;

EqualityExpression
    : RelationalExpression
    | EqualityExpression "==" RelationalExpression { $$ = ctx->Binary($1.code, $3.code, AS_EQUALS2); OK; }
    | EqualityExpression "!=" RelationalExpression
        { $$ = ctx->Binary($1.code, $3.code, AS_EQUALS2, AS_NOT); OK; }
    | EqualityExpression "===" RelationalExpression
        { $$ = ctx->Binary($1.code, $3.code, AS_STRICTEQUALS); OK; }
    ;

BitwiseANDExpression
    : EqualityExpression
    | BitwiseANDExpression '&' EqualityExpression { $$ = ctx->Binary($1.code, $3.code, AS_BITAND); OK; }
    ;

BitwiseXORExpression
    : BitwiseANDExpression
    | BitwiseXORExpression '^' BitwiseANDExpression { $$ = ctx->Binary($1.code, $3.code, AS_BITXOR); OK; }
    ;

BitwiseORExpression
    : BitwiseXORExpression
    | BitwiseORExpression '|' BitwiseXORExpression { $$ = ctx->Binary($1.code, $3.code, AS_BITOR); OK; }
    ;

LogicalANDExpression
    : BitwiseORExpression
    | LogicalANDExpression "&&" BitwiseORExpression { $$ = ctx->LogicalAnd($1.code, $3.code); OK; }
    ;

LogicalORExpression
    : LogicalANDExpression
    | LogicalORExpression "||" LogicalANDExpression { $$ = ctx->LogicalOr($1.code, $3.code); OK; }
    ;

ConditionalExpression
    : LogicalORExpression
    | LogicalORExpression '?' AssignmentExpression ':' AssignmentExpression
        { $$ = ctx->Conditional($1.code, $3.code, $5.code); OK; }
    ;

AssignmentExpression
    : ConditionalExpression
    | LeftHandSideExpression AssignmentOperator AssignmentExpression
        { $$ = ctx->Assign($1, $2.number, $3.code, 1); OK; }
    | AnonymFunctDecl
    ;

AnonymFunctDeclAssignmentExpression
    : AnonymFunctDecl
    | LeftHandSideExpression AssignmentOperator AnonymFunctDeclAssignmentExpression
        { $$ = ctx->Assign($1, $2.number, $3.code, 1); OK; }
    ;

AssignmentOperator
    : '=' { $$ = ScriptParseContext::Number(AS_SETVARIABLE); }
    | "+=" { $$ = ScriptParseContext::Number(AS_ADD2); }
    | "-=" { $$ = ScriptParseContext::Number(AS_SUBTRACT); }
    | "*=" { $$ = ScriptParseContext::Number(AS_MULTIPLY); }
    | "/=" { $$ = ScriptParseContext::Number(AS_DIVIDE); }
    | "%=" { $$ = ScriptParseContext::Number(AS_MODULO); }
    | "<<=" { $$ = ScriptParseContext::Number(AS_BITLSHIFT); }
    | ">>=" { $$ = ScriptParseContext::Number(AS_BITRSHIFT); }
    | ">>>=" { $$ = ScriptParseContext::Number(AS_BITURSHIFT); }
    | "&=" { $$ = ScriptParseContext::Number(AS_BITAND); }
    | "|=" { $$ = ScriptParseContext::Number(AS_BITOR); }
    | "^=" { $$ = ScriptParseContext::Number(AS_BITXOR); }
    ;

Expression
    : AssignmentExpression
    | Expression ',' AssignmentExpression { $$ = ctx->Comma($1.code, $3.code); OK; }
    ;

OptionalExpression
    : Expression
    | %empty { $$ = CODE(nullptr); }
    ;

%%

// Token names as messages show them, in token order.
static const char* const kScriptTokenNames[] = {
    "$end", "error", "$undefined", "\"boolean\"", "\"integer\"", "\"double\"", "\"string\"",
    "\"identifier\"", "\"null\"", "\"break\"", "\"continue\"", "\"function\"", "\"else\"",
    "\"switch\"", "\"case\"", "\"default\"", "\"for\"", "\"in\"", "\"if\"", "\"while\"", "\"do\"",
    "\"var\"", "\"new\"", "\"delete\"", "\"return\"", "\"end\"", "\"with\"", "\"typeof\"",
    "\"instanceof\"", "\"void\"", "\"eval\"", "\"trace\"", "\"set\"", "\"random\"", "\"getTimer\"",
    "\"concat\"", "\"int\"", "\"getUrl\"", "\"nextFrame\"", "\"prevFrame\"", "\"play\"", "\"stop\"",
    "\"togleQuality\"", "\"stopSounds\"", "\"subString\"", "\"length\"", "\"ord\"", "\"chr\"",
    "\"mbSubString\"", "\"mbLength\"", "\"mbOrd\"", "\"mbChr\"", "\"loadVariables\"",
    "\"loadVariablesNum\"", "\"loadMovie\"", "\"loadMovieNum\"", "\"callFrame\"", "\"startDrag\"",
    "\"stopDrag\"", "\"gotoAndPlay\"", "\"gotoAndStop\"", "\"setTarget\"", "\"duplicateMovieClip\"",
    "\"removeMovieClip\"", "\"getVersion\"", "\"print\"", "\"printNum\"", "\"printAsBitmap\"",
    "\"printAsBitmapNum\"", "\"unloadMovie\"", "\"unloadMovieNum\"", "\"fsCommand\"", "\"==\"",
    "\"<=\"", "\">=\"", "\"!=\"", "\"&&\"", "\"||\"", "\"++\"", "\"--\"", "\"+=\"", "\"/=\"",
    "\"*=\"", "\"-=\"", "\"&=\"", "\"|=\"", "\"%=\"", "\"^=\"", "\"<<\"", "\">>\"", "\">>>\"",
    "\"<<=\"", "\">>=\"", "\">>>=\"", "\"===\"", "\"-\"", "'!'", "'~'", "'='", "'+'", "'-'",
    "'*'", "'/'", "'%'", "HIGHER_THAN_FALSE", "LOWER_THAN_CLOSE_PARENTHESIS", "')'", "';'",
    "'{'", "'}'", "','", "'('", "':'", "'['", "']'", "'.'", "'<'", "'>'", "'&'", "'^'", "'|'",
    "'?'",
};
static_assert(sizeof kScriptTokenNames / sizeof kScriptTokenNames[0] == YYNTOKENS,
              "one message name per terminal");

static int script_yylex(SCRIPT_YYSTYPE* value, ScriptParseContext* ctx)
{
    const int token = ctx->scanner->Lex(value);
    if (token == TOK_IDENTIFIER && value) ctx->NoteIdentifier(value->text);
    return token;
}

static void script_yyerror(ScriptParseContext* ctx, const char* message)
{
    // The only message the parser itself raises: its stacks cannot grow.
    (void)message;
    if (ctx->syntaxErrors == 0 && !ctx->scanner->failed) {
        ctx->syntaxErrors++;
        ctx->ReportError("parser stack overflow");
    }
}

static int yyreport_syntax_error(const yypcontext_t* yyctx, ScriptParseContext* ctx)
{
    if (ctx->syntaxErrors > 0 || ctx->scanner->failed) return 0;
    ctx->syntaxErrors++;
    char message[512];
    if (yypact_value_is_default(yypact[+*yyctx->yyssp])) {
        ctx->ReportError("syntax error");
        return 0;
    }
    // A statement that ends at a line's end without ';' (as ActionScript
    // written for Flash's own compiler may): the message names the line
    // where the ';' belongs.
    uint32_t endLine = 0;
    if (ctx->scanner->PreviousTokenLine(&endLine) && endLine < ctx->scanner->MessageLine()) {
        yysymbol_kind_t all[YYNTOKENS];
        int count = yypcontext_expected_tokens(yyctx, all, YYNTOKENS);
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(kScriptTokenNames[all[i]], "';'") != 0) continue;
            std::snprintf(message, sizeof message, "';' expected after line %u", static_cast<unsigned>(ctx->ShownLine(endLine)));
            ctx->ReportError(message);
            return 0;
        }
    }
    std::snprintf(message, sizeof message, "syntax error, unexpected %s",
                  kScriptTokenNames[yypcontext_token(yyctx)]);
    yysymbol_kind_t expected[4];
    int n = yypcontext_expected_tokens(yyctx, expected, 4);
    for (int i = 0; i < n; ++i) {
        size_t used = std::strlen(message);
        std::snprintf(message + used, sizeof message - used, "%s%s", i == 0 ? ", expecting " : " or ",
                      kScriptTokenNames[expected[i]]);
    }
    ctx->ReportError(message);
    return 0;
}

// Counts the constructs around the current reduction inside the innermost
// function: for-in loops (loops = 0) or loops of any kind (loops = 1).
template <class State>
static int ScriptEnclosing(const State* bottom, const State* top, int loops)
{
    int n = 0;
    for (const State* s = top; s >= bottom; --s) {
        yysymbol_kind_t symbol = YY_ACCESSING_SYMBOL(*s);
        if (symbol == YYSYMBOL_FUNCTION) break;
        if (loops) {
            if (symbol == YYSYMBOL_WHILE || symbol == YYSYMBOL_DO || symbol == YYSYMBOL_FOR) ++n;
        } else if (symbol == YYSYMBOL_IN) {
            ++n;
        }
    }
    return n;
}

int ScriptParser(ScriptParseContext* ctx)
{
    return script_yyparse(ctx);
}
