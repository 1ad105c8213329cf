// The process-wide settings record shared by every engine of the process:
// the bin directory, the system variable store (the settings file plus
// system.version and math.pi), the font store, the component registry and the
// host kind. The first engine creates it; a system reset rebuilds its stores
// in place; nothing frees it while engines exist.
//
// Engines run on many threads at once. Creation is serialised by a process
// mutex and the named lock 0x34834117; the stores are guarded by a
// reader/writer lock: every engine operation that reads them (a session start
// copying the system store, a font or registry lookup) holds a
// KorvaneSettingsReader, and a rebuild holds the writer side. Pointers into
// the stores are taken afresh under a reader and never kept.
#pragma once

#include <atomic>
#include <cstdint>

class DataStoreClass;
class FontStore;
class ComponentRegistryClass;

struct korvaneglobalsettings {
    uint32_t recordsize;               // sizeof(korvaneglobalsettings)
    char16_t* bindirectory;            // owned, '/' separators, trailing '/' unless empty
    DataStoreClass* systemstore;       // 128 entries, 4,096 value bytes
    FontStore* fontstore;              // opened on bin directory + "font/", or null
    ComponentRegistryClass* registry;  // only for host kinds 10..14, else null
    int hostkind;
};

// The process record, null until the first engine creates it.
extern std::atomic<korvaneglobalsettings*> KorvaneGlobalSettings;

// Named locks of the process record and of the QuickTime initialisation.
constexpr uint32_t kGlobalSettingsLockId = 0x34834117;
constexpr uint32_t kQuickTimeLockId = 0x36718229;

constexpr const char16_t* kSystemVersion = u"7.0.500";
// Host kinds for which the component registry is read.
constexpr int kFirstRegistryHostKind = 10;
constexpr int kLastRegistryHostKind = 14;
constexpr const char16_t* kSystemSettingsFile = u"korvanix.system.settings";

// Creates the process record once (double-checked under the locks). 1 when
// the record exists afterwards, 0 when it could not be made.
int GlobalSettingsCreate(const char16_t* binDirectory, int hostKind);

// Frees and rebuilds the font store, registry and system store from the
// stored bin directory and host kind, under the writer lock. The caller must
// not hold a reader. 1, or 0 when a store could not be rebuilt.
int GlobalSettingsRecreate();

// How many records this process has created (1 in normal use).
uint32_t GlobalSettingsCreateCount();

// Frees the record. Only for the end of a process or of a test, when no
// engine exists any more; the next engine creates a fresh record.
void GlobalSettingsDiscard();

// The reader side of the stores' lock, held for the duration of one use.
class KorvaneSettingsReader {
public:
    KorvaneSettingsReader();
    ~KorvaneSettingsReader();
    KorvaneSettingsReader(const KorvaneSettingsReader&) = delete;
    KorvaneSettingsReader& operator=(const KorvaneSettingsReader&) = delete;
    // The record (null when none exists).
    korvaneglobalsettings* Settings() const { return settings; }

private:
    korvaneglobalsettings* settings;
};
