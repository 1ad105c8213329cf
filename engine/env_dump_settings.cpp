// EnvStoreClass::DumpSettings: the stage and system settings of the session
// as lines of the information page. Values come from pages, templates and
// requests, so each is written escaped.
#include "engine/env_store.h"
#include "foundation/memory.h"
#include "foundation/xml_escape.h"

namespace {

const char16_t* const kMediaSettings[] = {
    u"Media.Width",         u"Media.Height",         u"Media.FrameRate", u"Media.Color",
    u"Media.Flash.Version", u"Media.Flash.CodePage", u"Media.Debug",     u"Media.Protect",
    u"Media.Script",        u"Media.Query",          u"Media.Location",  u"Media.Self",
};

void DumpLine(DataStoreClass* store, const char16_t* name, MFileClass* out)
{
    const char16_t* value = store->GetVarString(name);
    char16_t* escaped = value ? llXMLEscapeDupW(value) : nullptr;
    if (escaped)
        out->mwprintf(u"%ls = %ls<br/>\n", name, escaped);
    else
        out->mwprintf(u"%ls = (undefined)<br/>\n", name);
    llMemFree(escaped);
}

}  // namespace

void EnvStoreClass::DumpSettings(MFileClass* out)
{
    if (!out) return;
    out->mwprintf(u"<br/>\n Media Settings:<br>\n");
    for (const char16_t* name : kMediaSettings) DumpLine(&data, name, out);
    out->mwprintf(u"<br/>\nSystem Settings:<br>\n");
    for (const SystemSetting* s : kSystemSettings)
        if (s->shown) DumpLine(&data, s->shown, out);
}
