// The pre-pass: before the main pass, every element is walked once so that
// <Var> (and the data-set tags) define the document's own variables; the
// document is then expanded again so that references to them anywhere in it,
// also before their definition, are replaced.
//
// The second expansion starts from the document as it was before the first
// one: expanding the expanded text again would expand the values inserted
// from variables (request data) a second time and lose their "\{" escapes.
// Conditionals are evaluated silently here (the main pass reports them) and
// their state does not carry over into the main pass.
#include "engine/env_store.h"
#include "foundation/string_functions.h"
#include "foundation/unit_scan.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_audit.h"
#include "markup/element_attributes.h"
#include "markup/mml_media_input.h"

namespace {

// Whether the text holds a '<' followed by the name of an element the
// pre-pass acts on (case-insensitive): a definition, or a conditional that
// decides which definitions count. Every '<' is looked at, also inside
// values and comments, so that a text this answers no for has no element
// the walk of the pre-pass would act on: one scan instead of the walk.
bool MayActInPrePass(const char16_t* text, uint32_t length)
{
    if (!text) return false;
    for (uint32_t at = llFindUnitOrZeroW(text, 0, length, u'<'); at < length && text[at];
         at = llFindUnitOrZeroW(text, at + 1, length, u'<')) {
        const char16_t* p = text + at;
        // The first letter (lowered as the compare lowers) names the one
        // element it may be.
        const char16_t* name;
        switch (llCharLowerW(p[1])) {
        case u'v': name = u"var"; break;
        case u'd': name = u"dataset"; break;
        case u'x': name = u"xmldataset"; break;
        case u'i': name = u"if"; break;
        case u'/':
            if (llCharLowerW(p[2]) != u'i') continue;  // of the closing tags only </if>
            name = u"/if";
            break;
        case u'e': name = u"else"; break;
        case u's': name = u"skip"; break;
        case u'#': name = u"#line"; break;
        default: continue;
        }
        if (llStrCmpPrefixInsensitiveW(p + 1, name)) return true;
    }
    return false;
}

}  // namespace

int MMLMediaInputClass::PrePass()
{
    if (flags & MEDIA_NO_PREPASS) return 1;
    if (!reader || !env) return 0;

    int defined = 0;
    char16_t name[kXMLNameSize];
    reader->Reset();
    if (!MayActInPrePass(reader->GetDocument(), uint32_t(reader->GetLength()))) {
        element = nullptr;
        ResetConditionals();
        return 1;
    }
    prepassing = 1;
    while (reader->FindNext(name, nullptr)) {
        if (stoptag[0] && llStrCmpInsensitiveW(name, stoptag)) break;
        PrePassElement(name, &defined);
    }
    prepassing = 0;
    element = nullptr;
    reader->Reset();
    ResetConditionals();

    if (!defined || !hassource || !source) return 1;
    // As long as the document, which the reader takes without a copy.
    const uint32_t room = uint32_t(reader->GetLength()) * 2 + 2 + kExpansionSlack;
    MFileClass expanded(room, room / 2, 1.5f);
    expanded.mcreate();
    env->Substitute(source, &expanded, 1);
    if (!expanded.mgetstartpointer() || expanded.position < 2) return 0;
    const int32_t length = int32_t(expanded.position / 2 - 1);
    return reader->AdoptText(reinterpret_cast<char16_t*>(expanded.mdetach()), length) ? 1 : 0;
}

int MMLMediaInputClass::PrePassElement(const char16_t* name, int* defined)
{
    element = const_cast<char16_t*>(name);
    if (HandleConditional(name)) return 1;
    if (name[0] == u'/') return 2;
    // Their attributes are checked in the document's pass; what they read
    // is watched here.
    const char16_t* data = llStrCmpPrefixInsensitiveW(name, u"var")          ? u"var"
                           : llStrCmpPrefixInsensitiveW(name, u"dataset")    ? u"dataset"
                           : llStrCmpPrefixInsensitiveW(name, u"xmldataset") ? u"xmldataset"
                                                                             : nullptr;
    if (!data) return 2;
    if (const MMLElementAttributes* table = MMLFindElementAttributes(data)) MMLAuditElement(reader, *table);
    int result;
    if (data[0] == u'v')
        result = ParseVar(defined);
    else if (data[0] == u'd')
        result = ParseDataSet(defined);
    else
        result = ParseXMLDataSet(defined);
    // The element's content is data (settings lines, rows, an XML payload),
    // never markup to walk.
    SkipElementContent(0);
    return result ? 1 : -1;
}
