// Creation, rebuilding and locking of the process-wide settings record.
#include "korvane/global_settings.h"

#include <pthread.h>

#include <mutex>
#include <new>
#include <shared_mutex>

#include "engine/data_store.h"
#include "engine/system_settings.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/random.h"
#include "foundation/semaphore.h"
#include "foundation/string_functions.h"
#include "foundation/tick_count.h"
#include "markup/component_registry.h"
#include "movie/font/font_store.h"

std::atomic<korvaneglobalsettings*> KorvaneGlobalSettings{nullptr};

namespace {

// Threads of this process serialise here; processes through the named lock.
std::mutex creationLock;
// Readers: engines using the stores; writer: a rebuild.
std::shared_mutex storesLock;
std::atomic<uint32_t> createCount{0};
// The running total that makes every process seed differ.
uint32_t seedTotal = 0;

constexpr int kBinDirectoryChars = 260;

// Holds the named lock for one scope; Held() is 0 when it could not be taken.
class NamedLock {
public:
    explicit NamedLock(uint32_t id) : handle(nullptr), held(0)
    {
        if (llSemCreate(&handle, id, 1)) held = llSemWait(handle, 1) == 1;
    }
    ~NamedLock()
    {
        if (held) llSemRelease(handle);
        llSemClose(handle);
    }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    int Held() const { return held; }

private:
    SemaphoreHandle handle;
    int held;
};

// The bin directory with '/' separators and a trailing '/' (unless empty);
// null when it does not fit 259 characters (a shortened path would name
// another directory).
char16_t* CopyBinDirectory(const char16_t* binDirectory)
{
    const char16_t* given = binDirectory ? binDirectory : u"";
    int length = llStrLenW(given);
    int slash = length > 0 && given[length - 1] != u'/' && given[length - 1] != u'\\';
    if (length + slash > kBinDirectoryChars - 1) return nullptr;
    char16_t* copy = static_cast<char16_t*>(llMemAllocZero(kBinDirectoryChars * sizeof(char16_t)));
    if (!copy) return nullptr;
    llStrCopyW(copy, given);
    llStrReplaceCharW(copy, u'\\', u'/');
    if (slash) copy[length] = u'/';
    return copy;
}

void SeedProcessRandom()
{
    uint32_t seed = llTickCount() + uint32_t(uintptr_t(pthread_self())) + seedTotal;
    llSeedRandom(seed);
    seedTotal += uint32_t(llRandom());
}

void ReleaseStores(DataStoreClass* systemStore, FontStore* fonts, ComponentRegistryClass* registry)
{
    delete systemStore;
    // Sessions and fonts that still use the font store hold references of
    // their own; the last of them frees it.
    FontStore::Unshare(fonts);
    // Sessions that still use the registry hold references of their own.
    ComponentRegistryClass::Unshare(registry);
}

void FreeStores(korvaneglobalsettings* record)
{
    ReleaseStores(record->systemstore, record->fontstore, record->registry);
    record->systemstore = nullptr;
    record->fontstore = nullptr;
    record->registry = nullptr;
}

// Builds the font store on bin directory + "font/" and the system store
// from the settings file, sets the two built-in variables and hands the font
// store its default family lists. 1, or 0 with nothing left allocated.
int CreateStores(korvaneglobalsettings* record)
{
    char16_t path[kBinDirectoryChars + 32];
    FontStore* fonts = new (std::nothrow) FontStore();
    if (!fonts || !fonts->IsValid()) {
        FontStore::Unshare(fonts);
        return 0;
    }
    DataStoreClass* store = new (std::nothrow) DataStoreClass(128, 4096);
    if (!store) {
        FontStore::Unshare(fonts);
        return 0;
    }
    llStrCopyW(path, record->bindirectory);
    llStrCatW(path, kSystemSettingsFile);
    // A missing settings file leaves the store empty, and so does anything
    // but a regular file in its place: a FIFO is never waited on.
    char16_t* text = nullptr;
    uint32_t length = 0;
    if (FILE* file = llFileOpenInputW(path, UINT32_MAX, nullptr)) {
        text = llTextLoad(file, &length);
        llFileClose(file);
    }
    int ok = 1;
    if (text) {
        ok = store->LoadSettings(text, length);
        llMemFree(text);
    }
    char16_t pi[32];
    DataStoreClass::PrintDouble(3.14159265358979323846, pi);
    if (ok) ok = store->SetVarString(setting::kVersion.name, kSystemVersion) && store->SetVarString(u"math.pi", pi);
    if (!ok) {
        delete store;
        FontStore::Unshare(fonts);
        return 0;
    }
    // The font directory is listed and the default families are chosen on
    // the first lookup that needs them; an unset map selects the font
    // store's built-in list.
    static const char16_t* const kFamilyMaps[3] = {setting::kFontMapSans.name, setting::kFontMapSerif.name,
                                                   setting::kFontMapTypewriter.name};
    const char16_t* lists[3];
    for (int i = 0; i < 3; i++) lists[i] = store->GetVarString(kFamilyMaps[i]);
    llStrCopyW(path, record->bindirectory);
    llStrCatW(path, u"font/");
    if (!fonts->DeferSetup(path, lists)) {
        delete store;
        FontStore::Unshare(fonts);
        return 0;
    }
    // The component registry, only for host kinds 10..14.
    ComponentRegistryClass* registry = nullptr;
    if (record->hostkind >= kFirstRegistryHostKind && record->hostkind <= kLastRegistryHostKind) {
        registry = new (std::nothrow) ComponentRegistryClass();
        if (registry) registry->SetBaseDirectory(record->bindirectory);
        if (!registry || !registry->Load()) {
            ComponentRegistryClass::Unshare(registry);
            delete store;
            FontStore::Unshare(fonts);
            return 0;
        }
    }
    record->fontstore = fonts;
    record->systemstore = store;
    record->registry = registry;
    return 1;
}

}  // namespace

int GlobalSettingsCreate(const char16_t* binDirectory, int hostKind)
{
    if (KorvaneGlobalSettings.load(std::memory_order_acquire)) return 1;
    std::lock_guard<std::mutex> threads(creationLock);
    NamedLock processes(kGlobalSettingsLockId);
    if (!processes.Held()) return 0;
    if (KorvaneGlobalSettings.load(std::memory_order_acquire)) return 1;

    korvaneglobalsettings* record = static_cast<korvaneglobalsettings*>(llMemAllocZero(sizeof(korvaneglobalsettings)));
    if (!record) return 0;
    record->recordsize = sizeof(korvaneglobalsettings);
    SeedProcessRandom();
    record->bindirectory = CopyBinDirectory(binDirectory);
    record->hostkind = hostKind;
    // QuickTime does not exist on this platform: nothing to initialise.
    if (!record->bindirectory || !CreateStores(record)) {
        llMemFree(record->bindirectory);
        llMemFree(record);
        return 0;
    }
    createCount.fetch_add(1);
    KorvaneGlobalSettings.store(record, std::memory_order_release);
    return 1;
}

int GlobalSettingsRecreate()
{
    std::lock_guard<std::mutex> threads(creationLock);
    NamedLock processes(kGlobalSettingsLockId);
    if (!processes.Held()) return 0;
    korvaneglobalsettings* record = KorvaneGlobalSettings.load(std::memory_order_acquire);
    if (!record) return 0;
    std::unique_lock<std::shared_mutex> writer(storesLock);
    // The new stores are made while the old ones still exist, so that a new
    // store is never taken for the old one at the same address.
    DataStoreClass* oldStore = record->systemstore;
    FontStore* oldFonts = record->fontstore;
    ComponentRegistryClass* oldRegistry = record->registry;
    if (!CreateStores(record)) {
        FreeStores(record);  // the old ones: nothing is left, as after a failed creation
        return 0;
    }
    ReleaseStores(oldStore, oldFonts, oldRegistry);
    return 1;
}

uint32_t GlobalSettingsCreateCount() { return createCount.load(); }

void GlobalSettingsDiscard()
{
    std::lock_guard<std::mutex> threads(creationLock);
    std::unique_lock<std::shared_mutex> writer(storesLock);
    korvaneglobalsettings* record = KorvaneGlobalSettings.exchange(nullptr);
    if (!record) return;
    FreeStores(record);
    llMemFree(record->bindirectory);
    llMemFree(record);
}

KorvaneSettingsReader::KorvaneSettingsReader()
{
    storesLock.lock_shared();
    settings = KorvaneGlobalSettings.load(std::memory_order_acquire);
}

KorvaneSettingsReader::~KorvaneSettingsReader() { storesLock.unlock_shared(); }
