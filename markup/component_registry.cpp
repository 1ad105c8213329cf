// Reading and looking up the component registry.
#include "markup/component_registry.h"

#include <initializer_list>
#include <new>

#include "foundation/memory.h"
#include "foundation/mhash.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "foundation/xml_reader.h"

namespace {

// An owned copy of a text the reader handed out (its scratch changes with
// the next call), or null.
char16_t* Copy(const char16_t* text) { return text ? llStrDupW(text) : nullptr; }

// Frees only the three owned strings. The record itself lives inside the entry's MFileClass block.
void FreeParameter(ComponentParameter* parameter)
{
    llMemFree(parameter->name);
    llMemFree(parameter->variable);
    llMemFree(parameter->defaultvalue);
}

}  // namespace

// Records lie back to back in the block, so record i is the start pointer plus i. The result is
// null when there is no list or i is out of range.
const ComponentParameter* ComponentEntry::Parameter(uint32_t i) const
{
    if (!parameters || i >= parametercount) return nullptr;
    return reinterpret_cast<const ComponentParameter*>(parameters->mgetstartpointer()) + i;
}

// index stays null if allocation fails; Find and ReadDocument both check for that.
ComponentRegistryClass::ComponentRegistryClass() : entries(768, 1536, 1.5f), count(0), index(nullptr)
{
    basedirectory[0] = 0;
    index = new (std::nothrow) MHashClass(kIndexBuckets, MHASH_KEY_TEXTW_INSENSITIVE, 0);
}

ComponentRegistryClass::~ComponentRegistryClass()
{
    Clear();
    delete index;
}

ComponentRegistryClass* ComponentRegistryClass::Share()
{
    references.Add();
    return this;
}

void ComponentRegistryClass::Unshare(ComponentRegistryClass* registry)
{
    if (!registry) return;
    if (registry->references.Drop()) delete registry;
}

// Cleared first, so a null path leaves no base directory. The '/' is appended only while n + 1 <
// kPathChars, which keeps room for the terminator.
void ComponentRegistryClass::SetBaseDirectory(const char16_t* path)
{
    basedirectory[0] = 0;
    if (!path) return;
    llStrCopyNW(basedirectory, path, int(sizeof(basedirectory)));
    int n = llStrLenW(basedirectory);
    if (n > 0 && basedirectory[n - 1] != u'/' && basedirectory[n - 1] != u'\\') {
        if (n + 1 < kPathChars) {
            basedirectory[n] = u'/';
            basedirectory[n + 1] = 0;
        }
    }
}

// The record is zeroed at the end, so it keeps no pointers to freed memory.
void ComponentRegistryClass::FreeEntry(ComponentEntry* entry)
{
    llMemFree(entry->id);
    if (entry->parameters) {
        ComponentParameter* list = reinterpret_cast<ComponentParameter*>(entry->parameters->mgetstartpointer());
        for (uint32_t i = 0; i < entry->parametercount; i++) FreeParameter(&list[i]);
        delete entry->parameters;
    }
    llMemFree(entry->injectscript);
    *entry = ComponentEntry{};
}

// Every stored entry is freed, the block is emptied and count returns to 0. If the new index
// cannot be allocated it is null, and ReadDocument then returns 0.
void ComponentRegistryClass::Clear()
{
    ComponentEntry* list = reinterpret_cast<ComponentEntry*>(entries.mgetstartpointer());
    for (uint32_t i = 0; i < count; i++) FreeEntry(&list[i]);
    entries.mclear();
    count = 0;
    // Hash tables never remove entries: a fresh index replaces the old one.
    delete index;
    index = new (std::nothrow) MHashClass(kIndexBuckets, MHASH_KEY_TEXTW_INSENSITIVE, 0);
}

const ComponentEntry* ComponentRegistryClass::GetEntry(uint32_t i) const
{
    if (i >= count) return nullptr;
    return reinterpret_cast<const ComponentEntry*>(entries.mgetstartpointer()) + i;
}

// Writes at count * sizeof(ComponentEntry), just past the last record. The bytes are copied, so
// the stored record now owns the strings. On a short write count stays unchanged.
int ComponentRegistryClass::StoreEntry(const ComponentEntry& entry, uint32_t* at)
{
    entries.mseek(count * uint32_t(sizeof(ComponentEntry)));
    if (entries.mwrite(&entry, sizeof(entry)) != sizeof(entry)) return 0;
    *at = count++;
    return 1;
}

// Uses a reader of its own on the component's inner markup. The first pass collects every
// parameter element in order; after Reset, a second pass takes the first injectScript.
void ComponentRegistryClass::ReadParameters(const char16_t* markup, ComponentEntry* entry)
{
    if (!markup) return;
    XMLReaderClass reader;
    if (!reader.SetText(markup)) return;
    while (reader.FindNext(nullptr, u"parameter")) {
        ComponentParameter parameter{};
        parameter.name = Copy(reader.GetAttribute(u"name"));
        parameter.variable = Copy(reader.GetAttribute(u"variable"));
        parameter.defaultvalue = Copy(reader.GetAttribute(u"defaultValue"));
        // A parameter that cannot be stored is skipped.
        if (!entry->parameters) entry->parameters = new (std::nothrow) MFileClass(3072, 6144, 1.5f);
        MFileClass* list = entry->parameters;
        // Appends after the parametercount records already written.
        if (list) list->mseek(entry->parametercount * uint32_t(sizeof(parameter)));
        if (!list || list->mwrite(&parameter, sizeof(parameter)) != sizeof(parameter)) {
            FreeParameter(&parameter);
            continue;
        }
        entry->parametercount++;
    }
    reader.Reset();
    if (reader.FindNext(nullptr, u"injectScript")) entry->injectscript = Copy(reader.GetInnerText(1));
}

// Components without an id are skipped. An entry is stored first and then indexed by position. A
// storage or indexing failure is fatal only for a named component; an unnamed one that cannot be
// stored is dropped.
int ComponentRegistryClass::ReadDocument(XMLReaderClass* reader)
{
    if (!index || !index->mok()) return 0;
    reader->Reset();
    while (reader->FindNext(nullptr, u"component")) {
        char16_t* id = Copy(reader->GetAttribute(u"id"));
        if (!id) continue;
        char16_t* name = Copy(reader->GetAttribute(u"name"));
        // Copied because the reader's scratch changes on the next call.
        char16_t* inner = Copy(reader->GetInnerText(0));
        ComponentEntry entry{};
        entry.id = id;
        ReadParameters(inner, &entry);
        llMemFree(inner);
        uint32_t at = 0;
        int stored = StoreEntry(entry, &at);
        if (!stored) FreeEntry(&entry);
        // A component without a name is kept but cannot be found.
        if (stored && name) {
            const ComponentEntry* kept = GetEntry(at);
            stored = index->madd(name, at);
            // The id is indexed as well only when it differs from the name without regard to case,
            // so a component named after its id gets a single key.
            if (stored && !llStrCmpInsensitiveW(kept->id, name)) stored = index->madd(kept->id, at);
        }
        const int named = name != nullptr;
        llMemFree(name);
        // name is freed before this return, so the fatal path leaks nothing. Entries already
        // stored stay until the next Clear.
        if (!stored && named) return 0;
    }
    return 1;
}

int ComponentRegistryClass::ReadFile(const char16_t* path)
{
    XMLReaderClass reader;
    if (!path || !reader.LoadFile(path)) return -1;
    return ReadDocument(&reader);
}

// Text that cannot be set returns 1 and leaves the registry as it is.
int ComponentRegistryClass::LoadBuiltIn()
{
    XMLReaderClass reader;
    if (!reader.SetTextA(ComponentRegistryBuiltInText())) return 1;
    return ReadDocument(&reader);
}

// Nothing is cleared first, so entries are added to those already held.
int ComponentRegistryClass::LoadFile(const char16_t* path)
{
    int read = ReadFile(path);
    if (read >= 0) return read;
    return LoadBuiltIn();
}

// 40 extra characters hold a file name: the longer one has 32 characters plus a terminator. Every
// attempt starts from Clear, so a file that fails part-way leaves no entries behind. A result of 0
// also moves on to the next file.
int ComponentRegistryClass::Load()
{
    char16_t path[kPathChars + 40];
    for (const char16_t* file : {kMainFile, kLocalFile}) {
        Clear();
        llStrCopyW(path, basedirectory);
        llStrCatW(path, file);
        if (ReadFile(path) == 1) return 1;
    }
    Clear();
    return LoadBuiltIn();
}

// A null or empty text finds nothing. The hash value is the entry's position, turned back into a
// record through GetEntry.
const ComponentEntry* ComponentRegistryClass::Find(const char16_t* nameOrId) const
{
    if (!nameOrId || !nameOrId[0] || !index) return nullptr;
    uintptr_t value = 0;
    if (!index->mfind(nameOrId, &value)) return nullptr;
    return GetEntry(uint32_t(value));
}

// The wide copy serves only the lookup and is freed afterwards. The result points into the
// registry, not into the copy.
const ComponentEntry* ComponentRegistryClass::FindA(const char* nameOrId) const
{
    if (!nameOrId) return nullptr;
    char16_t* wide = llStrDupWA(nameOrId);
    const ComponentEntry* entry = wide ? Find(wide) : nullptr;
    llMemFree(wide);
    return entry;
}

// A linear scan in file order. Each parameter's name is checked before its variable; at is
// optional.
const ComponentParameter* ComponentRegistryClass::FindParameter(const ComponentEntry* entry, const char16_t* text,
                                                                uint32_t* at)
{
    if (!entry || !text) return nullptr;
    for (uint32_t i = 0; i < entry->parametercount; i++) {
        const ComponentParameter* parameter = entry->Parameter(i);
        if ((parameter->name && llStrCmpInsensitiveW(parameter->name, text)) ||
            (parameter->variable && llStrCmpInsensitiveW(parameter->variable, text))) {
            if (at) *at = i;
            return parameter;
        }
    }
    return nullptr;
}
