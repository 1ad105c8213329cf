// ComponentRegistryClass: the Flash user-interface components templates may
// place by name. Each component has the id its clip is exported under, its
// parameters (the name a template uses, the script variable that receives
// the value, a default value) and optionally markup to inject when a data
// set is bound to it. <Place component>, <Use component>, <Param> and
// <InjectData> consult it.
//
// The registry is read once per process from "componentregistry.settings"
// in the bin directory, else "componentregistry-local.settings", else the
// built-in text, and kept in the process-wide settings; it exists only for
// host kinds 10..14. Registry file format (XML): every element named
// component, at any depth, with the attributes id (required) and name;
// inside it every parameter element (attributes name, variable,
// defaultValue) and the first injectScript element, whose decoded inner
// text is the inject script.
//
// Once loaded the registry is only read, so engines on many threads use it
// at once. A session holds a reference of its own (Share, Unshare), so a
// system reset that replaces the registry never frees one in use.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"
#include "foundation/shared_count.h"

class MHashClass;
class XMLReaderClass;

struct ComponentParameter {
    int32_t reserved;        // stays 0
    char16_t* name;          // owned, or null when the attribute is absent
    char16_t* variable;      // owned, or null
    char16_t* defaultvalue;  // owned, or null
    int32_t valuecount;      // stays 0
    char16_t** values;       // stays null
};

struct ComponentEntry {
    char16_t* id;            // owned
    MFileClass* parameters;  // owned ComponentParameter records, or null
    uint32_t parametercount;
    char16_t* injectscript;  // owned, or null

    const ComponentParameter* Parameter(uint32_t index) const;
};

class ComponentRegistryClass {
public:
    static constexpr int kPathChars = 260;
    static constexpr uint32_t kIndexBuckets = 67;
    static constexpr const char16_t* kMainFile = u"componentregistry.settings";
    static constexpr const char16_t* kLocalFile = u"componentregistry-local.settings";

    ComponentRegistryClass();
    // Only for a registry nobody shares (the process record releases its
    // registry with Unshare).
    ~ComponentRegistryClass();
    ComponentRegistryClass(const ComponentRegistryClass&) = delete;
    ComponentRegistryClass& operator=(const ComponentRegistryClass&) = delete;

    // A new reference (the creator holds the first); Unshare drops one and
    // frees the registry with the last. Null is ignored.
    ComponentRegistryClass* Share();
    static void Unshare(ComponentRegistryClass* registry);

    // Where the registry files are looked for (at most 259 characters are
    // taken; '/' is appended when missing).
    void SetBaseDirectory(const char16_t* path);
    // The main file, else (when it cannot be read, or an entry of it cannot
    // be stored) the local file, else the built-in text; the registry is
    // cleared before each attempt. 1, or 0 when an entry of the built-in
    // text cannot be stored.
    int Load();
    // One file, or the built-in text when the file cannot be read. 0 only
    // when an entry of a named component cannot be stored.
    int LoadFile(const char16_t* path);
    // The built-in registry text alone.
    int LoadBuiltIn();

    // The component with that name or id (without regard to case; the first
    // of equal names), or null. The 8-bit form takes Windows-1252 text.
    const ComponentEntry* Find(const char16_t* nameOrId) const;
    const ComponentEntry* FindA(const char* nameOrId) const;
    // The first parameter, in file order, whose name or variable equals the
    // text without regard to case, and its index; null when none matches.
    static const ComponentParameter* FindParameter(const ComponentEntry* entry, const char16_t* text, uint32_t* index);

    void Clear();
    uint32_t GetCount() const { return count; }
    const ComponentEntry* GetEntry(uint32_t index) const;

private:
    // -1 the file cannot be read, 0 an entry cannot be stored, 1 read.
    int ReadFile(const char16_t* path);
    int ReadDocument(XMLReaderClass* reader);
    // The parameters and the inject script of one component from its inner
    // markup.
    void ReadParameters(const char16_t* markup, ComponentEntry* entry);
    int StoreEntry(const ComponentEntry& entry, uint32_t* index);
    static void FreeEntry(ComponentEntry* entry);

    MFileClass entries;  // ComponentEntry records
    uint32_t count;
    MHashClass* index;  // name and id -> entry index
    char16_t basedirectory[kPathChars];
    SharedCount references;
};

// The built-in registry text (8-bit XML, Windows-1252).
const char* ComponentRegistryBuiltInText();
