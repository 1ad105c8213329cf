// The conditional filter every element passes before the dispatcher:
// <If>, <Else>, </If>, <SkipTo>, <SkipLabel> and the #line directive.
#include <cmath>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"

namespace {

// llStrCmpInsensitiveW answers nonzero when the names match without regard to case, so this is
// true on a match.
bool Named(const char16_t* name, const char16_t* tag) { return llStrCmpInsensitiveW(name, tag) != 0; }

}  // namespace

int MMLMediaInputClass::HandleConditional(const char16_t* name)
{
    // While a <SkipTo> label is pending, every element is consumed and only a <SkipLabel> can end
    // the skip; <If> nesting is not counted meanwhile.
    if (skiplabel[0]) {
        if (Named(name, u"skiplabel")) ParseSkipLabel();
        return 1;
    }
    // Inside a false branch every element is consumed, but <If>, <Else> and </If> are still seen
    // so that the nesting stays counted.
    if (falsebranch >= 0) {
        if (Named(name, u"if"))
            ParseIf();
        else if (Named(name, u"else"))
            ParseElse();
        else if (Named(name, u"/if"))
            ParseEndIf();
        return 1;
    }
    // The names below start with one of these (lowered as the compare lowers).
    const char16_t first = name ? llCharLowerW(name[0]) : 0;
    // A quick reject before any string compare: a name that cannot start a conditional (or a null
    // name, whose first is 0) goes on to the dispatcher.
    if (first != u'/' && first != u'e' && first != u'i' && first != u's' && first != u'#') return 0;
    if (Named(name, u"/if")) {
        ParseEndIf();
    } else if (Named(name, u"else")) {
        ParseElse();
    } else if (Named(name, u"if")) {
        ParseIf();
    } else if (Named(name, u"skipto")) {
        ParseSkipTo();
    } else if (Named(name, u"#line")) {
        ParseLineDirective();
    } else {
        return 0;
    }
    return 1;
}

void MMLMediaInputClass::ParseIf()
{
    // An <If> inside a skipped branch is not evaluated; only its depth is counted, so that its
    // </If> pairs with it.
    if (falsebranch >= 0) {
        ifdepth++;
        return;
    }
    bool truth = false;
    if (char16_t* test = reader->GetAttributeTrim(u"test")) {
        double value = 0;
        int ok = 0;
        if (test[0]) {
            // A plain number is taken as it is; anything else is evaluated as an expression, and a
            // failed evaluation leaves ok at 0.
            if (llStrToDoubleStrictW(test, &value)) {
                ok = 1;
            } else {
                const char16_t* cursor = test;
                const int result = env->data.Evaluate(&cursor, &value);
                if (result == DataStoreClass::kEvalOk)
                    ok = 1;
                else if (result == DataStoreClass::kEvalSyntax && !prepassing)
                    ReportError(MML_WARNING, kIfExpressionCode, u"Error parsing expression on tag <If>");
            }
        }
        // Near-zero counts as false: "0.0000000001" is false and "-1" is true; an empty or
        // unevaluable test is false.
        truth = ok && std::fabs(value) >= 1e-9;
    } else if (const char16_t* def = reader->GetAttribute(u"def")) {
        char16_t bare[DataStoreClass::kMaxNameLength + 1];
        DataStoreClass::GetRefName(def, bare);
        // The variable name is first reduced by GetRefName; the test holds when that name is
        // non-empty and the variable exists.
        truth = bare[0] && env->data.GetEntry(bare) != nullptr;
    } else if (const char16_t* empty = reader->GetAttribute(u"empty")) {
        truth = empty[0] == 0;
    } else if (const char16_t* notEmpty = reader->GetAttribute(u"notEmpty")) {
        truth = notEmpty[0] != 0;
    } else {
        if (!prepassing)
            ReportError(MML_WARNING, kIfNoTestCode, u"<If> tag must have a test, def, empty or notEmpty attribute");
        return;
    }
    // falsebranch keeps the depth at which skipping began: a false top-level <If> gives
    // falsebranch 0 and ifdepth 1.
    if (!truth) falsebranch = ifdepth;
    ifdepth++;
}

void MMLMediaInputClass::ParseElse()
{
    if (falsebranch < 0) {
        if (ifdepth == 0) {
            if (!prepassing) ReportError(MML_WARNING, kElseMismatchCode, u"Mistmatched <Else> tag");
            return;
        }
        // An <Else> after a taken branch starts skipping at the innermost open <If>.
        falsebranch = ifdepth - 1;
        return;
    }
    // An <Else> ends the skip only when it belongs to the <If> that began it: with falsebranch 0
    // and ifdepth 1 skipping ends, while a nested <If> (ifdepth 2) leaves it on.
    if (falsebranch + 1 >= ifdepth) falsebranch = -1;
}

void MMLMediaInputClass::ParseEndIf()
{
    if (ifdepth == 0) {
        if (!prepassing) ReportError(MML_WARNING, kEndIfMismatchCode, u"Mistmatched </If> tag");
        return;
    }
    ifdepth--;
    // With falsebranch 0, a </If> taking ifdepth from 1 to 0 closes the skipping <If>.
    if (falsebranch >= ifdepth) falsebranch = -1;
}

void MMLMediaInputClass::ParseSkipTo()
{
    if (const char16_t* label = reader->GetAttribute(u"label")) llStrCopyNW(skiplabel, label, int(sizeof(skiplabel)));
}

void MMLMediaInputClass::ParseSkipLabel()
{
    const char16_t* label = reader->GetAttribute(u"name");
    if (!label) label = reader->GetAttribute(u"label");
    // A label that does not match keeps the skip going.
    if (label && llStrCmpInsensitiveW(label, skiplabel)) skiplabel[0] = 0;
}

void MMLMediaInputClass::ParseLineDirective()
{
    int number;
    const char16_t* text = reader->GetAttributeTrim(u"num");
    // The directive needs both a number and a location, or it is ignored.
    if (!text || !llStrToIntW(text, &number)) return;
    const char16_t* location = reader->GetAttribute(u"location");
    if (!location) return;
    llStrCopyNW(linelocation, location, int(sizeof(linelocation)));
    linenumber = number;
    // The reader's line at the directive is kept, so that later lines can be counted on from the
    // directive's number.
    linebase = reader->GetLineNumber();
}
