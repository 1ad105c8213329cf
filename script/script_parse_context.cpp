// ScriptParseContext: pools, output buffers and failure reports (see
// script_parse_context.h). The code generation members are in
// script_codegen.cpp.
#include "script/script_parse_context.h"

#include <cstdio>
#include <new>

#include "foundation/memory.h"
#include "script/script.h"
#include "script/script_lexer.h"

namespace {

// Initial size of each of the two output buffers.
constexpr uint32_t kOutputSize = 1024;

// The message of a length, size or jump that does not fit 16 bits.
const char kRangeMessage[] = "code too large: a jump, length or size exceeds the 16-bit limit of Flash actions";

}  // namespace

// ------------------------------------------------------------ slot lists

ScriptSlotList::ScriptSlotList(uint32_t room, int newest, int32_t freeSlot)
    : store(room * static_cast<uint32_t>(sizeof(Slot)), 2 * room * static_cast<uint32_t>(sizeof(Slot)), 1.5f),
      fromNewest(newest),
      freeState(freeSlot)
{
    // Binds slots to the store; TakeFree, Find and At index slots directly after Add writes
    // through store.
    store.msetowner(&slots);
}

// Scans from the newest slot when fromNewest is set. With count 3, that order is i = 2, 1, 0. The
// buffer pool searches this way, while case lists and case records search from the oldest.
ScriptSlotList::Slot* ScriptSlotList::TakeFree()
{
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t i = fromNewest ? count - 1 - k : k;
        if (slots[i].state == freeState) {
            slots[i].state = SCRIPT_SLOT_IN_USE;
            return slots + i;
        }
    }
    return nullptr;
}

// Slots are never removed and count only grows, so every pooled object stays listed until the
// context's destructor frees it.
int ScriptSlotList::Add(void* pointer)
{
    Slot slot{SCRIPT_SLOT_IN_USE, pointer};
    if (store.mwrite(&slot, sizeof slot) != sizeof slot) return 0;
    ++count;
    return 1;
}

// Matches by pointer whatever the slot's state.
ScriptSlotList::Slot* ScriptSlotList::Find(const void* pointer)
{
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t i = fromNewest ? count - 1 - k : k;
        if (slots[i].pointer == pointer) return slots + i;
    }
    return nullptr;
}

// The items pointer is bound to the records store in the same way slots is bound to store.
ScriptCaseList::ScriptCaseList() : records(8 * sizeof(ScriptCaseRecord*), 16 * sizeof(ScriptCaseRecord*), 1.5f)
{
    records.msetowner(&items);
}

// ------------------------------------------------------------ context

ScriptParseContext::ScriptParseContext(ScriptClass* owner, const char* source)
    : script(owner),
      text(source),
      buffers(64, 1, SCRIPT_SLOT_FREE),
      caseLists(16, 0, SCRIPT_SLOT_FREE),
      caseRecords(4, 0, SCRIPT_CASE_RECORD_FREE)
{
}

ScriptParseContext::~ScriptParseContext()
{
    // Every pooled object is freed, whether free or in use, then the outputs and the scanner.
    // Deleting the scanner frees any text copies it still holds.
    for (uint32_t i = 0; i < buffers.count; ++i) delete static_cast<ASByteCodeClass*>(buffers.At(i)->pointer);
    for (uint32_t i = 0; i < caseLists.count; ++i) delete static_cast<ScriptCaseList*>(caseLists.At(i)->pointer);
    for (uint32_t i = 0; i < caseRecords.count; ++i) {
        llMemFree(caseRecords.At(i)->pointer);
    }
    delete functions;
    delete statements;
    delete scanner;
}

int ScriptParseContext::Init()
{
    // Calling Init again keeps the existing scanner.
    if (!scanner) scanner = new (std::nothrow) ScriptLexer(text);
    if (!scanner) {
        outOfMemory = 1;
        return 0;
    }
    return 1;
}

ASByteCodeClass* ScriptParseContext::GetBuffer(uint32_t initialSize)
{
    ScriptSlotList::Slot* slot = buffers.TakeFree();
    // A reused buffer is returned whatever its size; initialSize applies only to new buffers. It
    // was emptied by ReleaseBuffer and already has its sink set.
    if (slot) return static_cast<ASByteCodeClass*>(slot->pointer);
    ASByteCodeClass* buffer = new (std::nothrow) ASByteCodeClass(initialSize);
    // A buffer whose byte store failed to allocate counts as out of memory.
    if (buffer && !buffer->bytes.buffer) {
        delete buffer;
        buffer = nullptr;
    }
    // A buffer the pool cannot record would never be freed by the destructor, so it is deleted
    // instead.
    if (buffer && !buffers.Add(buffer)) {
        delete buffer;
        buffer = nullptr;
    }
    if (!buffer) {
        outOfMemory = 1;
        return nullptr;
    }
    buffer->sink = this;
    return buffer;
}

void ScriptParseContext::ReleaseBuffer(ASByteCodeClass* buffer)
{
    if (!buffer) return;
    ScriptSlotList::Slot* slot = buffers.Find(buffer);
    if (slot) {
        slot->state = SCRIPT_SLOT_FREE;
        buffer->Empty();
    } else {
        // A buffer not found in the pool is deleted. Null is ignored, which lets ReleaseCaseRecord
        // pass a null test or body.
        delete buffer;
    }
}

ScriptCaseList* ScriptParseContext::GetCaseList()
{
    ScriptSlotList::Slot* slot = caseLists.TakeFree();
    if (slot) return static_cast<ScriptCaseList*>(slot->pointer);
    ScriptCaseList* list = new (std::nothrow) ScriptCaseList();
    if (list && !caseLists.Add(list)) {
        delete list;
        list = nullptr;
    }
    if (!list) outOfMemory = 1;
    return list;
}

void ScriptParseContext::ReleaseCaseList(ScriptCaseList* list)
{
    if (!list) return;
    // Releases each record and its buffers first; clearing count and records leaves the list empty
    // for its next use.
    for (uint32_t i = 0; i < list->count; ++i) ReleaseCaseRecord(list->items[i]);
    list->count = 0;
    list->records.mclear();
    ScriptSlotList::Slot* slot = caseLists.Find(list);
    if (slot) {
        slot->state = SCRIPT_SLOT_FREE;
    } else {
        delete list;
    }
}

ScriptCaseRecord* ScriptParseContext::GetCaseRecord()
{
    ScriptSlotList::Slot* slot = caseRecords.TakeFree();
    ScriptCaseRecord* record = nullptr;
    if (slot) {
        record = static_cast<ScriptCaseRecord*>(slot->pointer);
    } else {
        // Raw memory with no constructor; the fields below are set on every hand-out, whether the
        // record is new or reused.
        record = static_cast<ScriptCaseRecord*>(llMemAlloc(sizeof(ScriptCaseRecord)));
        if (record && !caseRecords.Add(record)) {
            llMemFree(record);
            record = nullptr;
        }
    }
    if (!record) {
        outOfMemory = 1;
        return nullptr;
    }
    record->test = nullptr;
    record->body = nullptr;
    record->isDefault = 0;
    return record;
}

void ScriptParseContext::ReleaseCaseRecord(ScriptCaseRecord* record)
{
    if (!record) return;
    ReleaseBuffer(record->test);
    ReleaseBuffer(record->body);
    record->test = nullptr;
    record->body = nullptr;
    ScriptSlotList::Slot* slot = caseRecords.Find(record);
    if (slot) {
        // Back to SCRIPT_CASE_RECORD_FREE, the free state the caseRecords list was built with.
        slot->state = SCRIPT_CASE_RECORD_FREE;
    } else {
        llMemFree(record);
    }
}

int ScriptParseContext::MakeOutputs()
{
    if (!functions) {
        functions = new (std::nothrow) ASByteCodeClass(kOutputSize);
        if (functions) functions->sink = this;
    }
    if (!statements) {
        statements = new (std::nothrow) ASByteCodeClass(kOutputSize);
        if (statements) statements->sink = this;
    }
    // Creates only what is missing, so it can be called again. A buffer whose byte store failed is
    // kept but still reported as a failure.
    if (!functions || !statements || !functions->bytes.buffer || !statements->bytes.buffer) {
        outOfMemory = 1;
        return 0;
    }
    return 1;
}

uint32_t ScriptParseContext::ShownLine(uint32_t scannerLine) const
{
    const char* file = scanner ? scanner->DirectiveFile() : "";
    // An empty directive name is passed as null, meaning no file.
    return script ? script->ShownLine(scannerLine, (file && file[0]) ? file : nullptr) : scannerLine;
}

void ScriptParseContext::ReportError(const char* message)
{
    uint32_t line = scanner ? scanner->MessageLine() : 0;
    const char* file = scanner ? scanner->DirectiveFile() : "";
    if (script) script->ReportCompileError(1, line, (file && file[0]) ? file : nullptr, message);
}

void ScriptParseContext::NoteIdentifier(const char* name)
{
    // Once a handler member is chosen nothing more is noted. Until then, each handler name's
    // latest sighting line is recorded.
    if (handlerMember || !scanner) return;
    const int index = FindHandlerMember(name);
    if (index >= 0) handlerNamedLine[index] = scanner->MessageLine();
}

void ScriptParseContext::NoteAssignedName(const char* name)
{
    if (handlerMember || !scanner) return;
    const int index = FindHandlerMember(name);
    if (index < 0) return;
    handlerMember = kHandlerMembers[index];
    // The line comes from the name's last identifier sighting, or the current line when it was
    // never seen. snprintf truncates the file name to the 259 bytes that fit.
    handlerLine = handlerNamedLine[index] ? handlerNamedLine[index] : scanner->MessageLine();
    const char* file = scanner->DirectiveFile();
    std::snprintf(handlerFile, sizeof handlerFile, "%s", file ? file : "");
}

void ScriptParseContext::ByteCodeFailed(int failure)
{
    // A memory failure only sets the flag. The range error is reported once, and it marks a
    // compile error so that Failed() returns 1.
    if (failure & AS_FAILURE_MEMORY) outOfMemory = 1;
    if ((failure & AS_FAILURE_RANGE) && !rangeReported) {
        rangeReported = 1;
        compileError = 1;
        ReportError(kRangeMessage);
    }
}
