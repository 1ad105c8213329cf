// The publishing text builder shared by the engine's page operations and the
// markup tags, and the compile-and-attach step of generated scripts.
#include "script/publishing.h"

#include <new>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "script/script.h"

namespace {

// One extra unit holds the terminating 0 of a name.
constexpr int kNameChars = DataStoreClass::kMaxNameLength + 1;
// PublishIsPathName refuses text longer than this many characters.
constexpr int kPathNameMax = 259;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Control characters and the space count as blanks; 0 never does.
bool IsBlank(char16_t c) { return c > 0 && c <= 32; }

int Put(MFileClass* out, const char16_t* text)
{
    // Each UTF-16 unit takes 2 bytes. An empty text writes nothing and still succeeds.
    const uint32_t bytes = uint32_t(llStrLenW(text)) * 2;
    return !bytes || out->mwrite(text, bytes) == bytes ? 1 : 0;
}

int PutChar(MFileClass* out, char16_t c) { return out->mputwc(c) ? 1 : 0; }

int PutNumber(MFileClass* out, uint32_t value)
{
    char16_t digits[12];
    int n = 0;
    // The digits are collected lowest first and written in reverse: 305 is written as 3, 0, 5. The
    // do-loop makes 0 write "0", and 10 digits of a uint32_t fit in the 12 units.
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        if (!PutChar(out, digits[--n])) return 0;
    return 1;
}

// "instance." when an instance is given.
int PutInstance(MFileClass* out, const char16_t* instance)
{
    if (!instance || !instance[0]) return 1;
    return Put(out, instance) && PutChar(out, u'.');
}

// The quoted value and the statement's end.
int PutQuotedValue(MFileClass* out, const char16_t* value)
{
    // A value a"b is written as "a\"b";
    return PutChar(out, u'"') && PublishAppendEscaped(out, value) && Put(out, u"\";");
}

// A name is usable when it passes the store's check with nothing after it
// that the check would stop at ('}'), and has no '{'.
int IsStoreName(DataStoreClass* store, const char16_t* name, int mustExist)
{
    // A brace anywhere in the name refuses it, not only a leading one.
    if (!name || !name[0] || name[0] == u'{') return 0;
    for (const char16_t* p = name; *p; p++)
        if (*p == u'{' || *p == u'}') return 0;
    return store->CheckName(name, mustExist);
}

// One piece of a comma-separated list into out (52 characters): 1 when it
// fits; 0 when it is too long (out then empty).
int ReadPiece(const char16_t* start, const char16_t* end, int style, char16_t* out)
{
    out[0] = 0;
    // In the cut-trim style a piece is shortened to the maximum length before trimming. In the
    // other styles a piece still too long after trimming is refused.
    if (style == PUBLISH_NAMES_CUT_TRIM) {
        if (end - start > DataStoreClass::kMaxNameLength) end = start + DataStoreClass::kMaxNameLength;
    }
    while (start < end && IsBlank(*start)) start++;
    while (end > start && IsBlank(end[-1])) end--;
    if (end - start > DataStoreClass::kMaxNameLength) return 0;
    const int n = int(end - start);
    if (n) llMemCopy(out, start, size_t(n) * 2);
    out[n] = 0;
    return 1;
}

}  // namespace

int PublishFormatFromWord(const char16_t* word)
{
    if (!word) return PUBLISH_PLAIN;
    // Any other word, or none, gives the plain format.
    if (llStrCmpInsensitiveW(word, u"array")) return PUBLISH_ARRAY;
    if (llStrCmpInsensitiveW(word, u"namedarray")) return PUBLISH_NAMED_ARRAY;
    return PUBLISH_PLAIN;
}

int PublishAppendEscapedChar(MFileClass* out, char16_t c, int style)
{
    static const char16_t kHex[] = u"0123456789abcdef";
    switch (c) {
    // The six named escapes come first in both styles.
    case u'\\': return Put(out, u"\\\\");
    case u'"': return Put(out, u"\\\"");
    case u'\'': return Put(out, u"\\'");
    case u'\r': return Put(out, u"\\r");
    case u'\n': return Put(out, u"\\n");
    case u'\t': return Put(out, u"\\t");
    default: break;
    }
    // In the hex style only control characters and 0x7f are escaped, so two hex digits are enough:
    // 0x01 is written as \x01.
    if (style == SCRIPT_ESCAPE_HEX) {
        if (c >= 32 && c != 0x7f) return PutChar(out, c);
        const char16_t escape[] = {u'\\', u'x', kHex[(c >> 4) & 15], kHex[c & 15], 0};
        return Put(out, escape);
    }
    if (c >= 32 && c != 0x7f && c != 0x2028 && c != 0x2029) return PutChar(out, c);
    const char16_t escape[] = {u'\\',        u'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15],
                               kHex[c & 15], 0};
    return Put(out, escape);
}

int PublishAppendEscaped(MFileClass* out, const char16_t* value)
{
    if (!value) return 1;
    for (const char16_t* p = value; *p; p++)
        if (!PublishAppendEscapedChar(out, *p, SCRIPT_ESCAPE_UNICODE)) return 0;
    return 1;
}

// out must hold kNameChars units. Any character other than an ASCII letter, a digit or '_' becomes
// '_', so "my-var" gives "my_var". Every failure leaves out empty.
int PublishScriptName(DataStoreClass* store, const char16_t* name, char16_t* out)
{
    out[0] = 0;
    if (!name) return 0;
    const int n = llStrLenW(name);
    if (n == 0 || n > DataStoreClass::kMaxNameLength) return 0;
    for (int i = 0; i < n; i++) {
        const char16_t c = name[i];
        out[i] = (IsAsciiLetter(c) || IsDigit(c) || c == u'_') ? c : u'_';
    }
    out[n] = 0;
    if (!store->CheckName(out, 0)) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// A path name is made of dot-separated parts of letters, digits, '_' and '$', and no part may be
// empty or start with a digit. "a.b1" passes, while "a..b", ".a", "a." and "1a" fail.
int PublishIsPathName(const char16_t* text)
{
    if (!text || !text[0]) return 0;
    int length = 0;
    int partStart = 1;
    for (const char16_t* p = text; *p; p++, length++) {
        if (length >= kPathNameMax) return 0;
        const char16_t c = *p;
        if (c == u'.') {
            if (partStart) return 0;  // empty part
            partStart = 1;
            continue;
        }
        if (partStart && IsDigit(c)) return 0;
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != u'_' && c != u'$') return 0;
        partStart = 0;
    }
    return partStart ? 0 : 1;
}

int PublishArrayCreation(MFileClass* out, const char16_t* array, const char16_t* instance)
{
    // With instance "clip" and array "arr" this writes clip.arr=new Array();
    return PutInstance(out, instance) && Put(out, array) && Put(out, u"=new Array();");
}

int PublishRowCreation(MFileClass* out, const char16_t* array, uint32_t row, const char16_t* instance)
{
    // With instance "clip", array "arr" and row 3 this writes clip.arr[3] = new Array();
    return PutInstance(out, instance) && Put(out, array) && PutChar(out, u'[') && PutNumber(out, row) &&
           Put(out, u"] = new Array();");
}

namespace {

// One assignment "<instance><target><quoted value>", the target written by
// putTarget: 1 written, -1 a write failed (the partial text is taken back).
template <typename PutTarget>
int PutAssignment(MFileClass* out, const char16_t* instance, const char16_t* value, PutTarget putTarget)
{
    // The start position is kept so that a failed write can be taken back. -1 keeps a write
    // failure apart from the 0 that callers give for a value left unwritten.
    const uint32_t mark = out->position;
    const bool ok = PutInstance(out, instance) && putTarget() && PutQuotedValue(out, value);
    if (!ok) {
        out->mtruncate(mark);
        return -1;
    }
    return 1;
}

}  // namespace

int PublishVarValue(DataStoreClass* store, MFileClass* out, const char16_t* name, const char16_t* array,
                    const char16_t* namedArray, uint32_t position, const char16_t* instance, int emptyWhenNoText)
{
    // The name must already exist in the store, and the script name is required even for the array
    // forms, because the named form uses it as its key.
    if (!IsStoreName(store, name, 1)) return 0;
    char16_t scriptName[kNameChars];
    if (!PublishScriptName(store, name, scriptName)) return 0;
    const char16_t* value = store->GetVarString(name);
    if (!value) {
        if (!emptyWhenNoText) return 0;
        value = u"";
    }
    // The value lives in the store until its next write; nothing here writes it.
    return PutAssignment(out, instance, value, [&] {
        // The three forms are arr[2]="v";, arr['name']="v"; and name="v";.
        if (array) return Put(out, array) && PutChar(out, u'[') && PutNumber(out, position) && Put(out, u"]=");
        if (namedArray)
            return Put(out, namedArray) && Put(out, u"['") && PublishAppendEscaped(out, scriptName) && Put(out, u"']=");
        return Put(out, scriptName) && PutChar(out, u'=');
    });
}

int PublishDataSetCell(DataStoreClass* store, MFileClass* out, const char16_t* cellName, const char16_t* column,
                       const char16_t* array, const char16_t* namedArray, uint32_t row, uint32_t columnPosition,
                       const char16_t* instance)
{
    // This checks only the length, not IsStoreName. A missing cell gives 0.
    if (!cellName || llStrLenW(cellName) > DataStoreClass::kMaxNameLength) return 0;
    const char16_t* value = store->GetVarString(cellName);
    if (!value) return 0;
    char16_t scriptName[kNameChars];
    // A script name is needed only for the plain form.
    if (!array && !namedArray && !PublishScriptName(store, cellName, scriptName)) return 0;
    return PutAssignment(out, instance, value, [&] {
        if (array)
            return Put(out, array) && PutChar(out, u'[') && PutNumber(out, row) && Put(out, u"][") &&
                   PutNumber(out, columnPosition) && Put(out, u"]=");
        if (namedArray)
            return Put(out, namedArray) && PutChar(out, u'[') && PutNumber(out, row) && Put(out, u"]['") &&
                   PublishAppendEscaped(out, column ? column : u"") && Put(out, u"']=");
        return Put(out, scriptName) && PutChar(out, u'=');
    });
}

namespace {

// The array and instance names of the options: 1 usable; the array name is
// null for the plain format.
int CheckOptionNames(const PublishOptions& options, const char16_t** array, const char16_t** instance)
{
    *array = nullptr;
    *instance = options.instance && options.instance[0] ? options.instance : nullptr;
    if (*instance && !PublishIsPathName(*instance)) return 0;
    if (options.format == PUBLISH_ARRAY || options.format == PUBLISH_NAMED_ARRAY) {
        // An array format without an array name falls back to plain variables, because array stays
        // null.
        if (!options.arrayName || !options.arrayName[0]) return 1;  // no array: plain variables
        if (llStrLenW(options.arrayName) > DataStoreClass::kMaxNameLength || !PublishIsPathName(options.arrayName))
            return 0;
        *array = options.arrayName;
    }
    return 1;
}

}  // namespace

int BuildPublishVarText(DataStoreClass* store, MFileClass* out, const char16_t* names, const PublishOptions& options)
{
    const char16_t* array;
    const char16_t* instance;
    if (!CheckOptionNames(options, &array, &instance)) return PUBLISH_BUILD_BAD_NAME;
    // When array is set, the format makes exactly one of indexed and named non-null.
    const char16_t* indexed = options.format == PUBLISH_ARRAY ? array : nullptr;
    const char16_t* named = options.format == PUBLISH_NAMED_ARRAY ? array : nullptr;
    if (array && !PublishArrayCreation(out, array, instance)) return PUBLISH_BUILD_NO_MEMORY;

    // A null list is read as an empty one: a single empty piece, which writes nothing.
    const char16_t* cursor = names ? names : u"";
    uint32_t position = 0;
    for (;;) {
        const char16_t* end = cursor;
        while (*end && *end != u',') end++;
        char16_t name[kNameChars];
        // Empty, too-long and unset pieces are skipped, but position still advances, so an index
        // follows the piece's place in the list: in "a,,b", b gets index 2. Only a write failure,
        // -1, stops the loop.
        if (ReadPiece(cursor, end, options.nameStyle, name) && name[0]) {
            if (PublishVarValue(store, out, name, indexed, named, position, instance, options.emptyWhenNoText) < 0)
                return PUBLISH_BUILD_NO_MEMORY;
        }
        position++;
        if (!*end) break;
        cursor = end + 1;
    }
    return PUBLISH_BUILD_OK;
}

int BuildPublishDataSetText(DataStoreClass* store, MFileClass* out, const char16_t* dataSet,
                            const PublishOptions& options)
{
    const char16_t* array;
    const char16_t* instance;
    if (!CheckOptionNames(options, &array, &instance)) return PUBLISH_BUILD_BAD_NAME;
    store->CloseDataSet();
    int first = 0, last = -1;
    char16_t name[kNameChars];
    const int range = store->ParseDataSetRange(dataSet, &first, &last, name);
    // A negative range, or one whose last row comes before its first, means no data set; 0 means
    // the range text is bad.
    if (range < 0 || (range > 0 && last < first)) return PUBLISH_BUILD_NO_DATA_SET;
    if (range == 0) return PUBLISH_BUILD_BAD_RANGE;
    const int columns = store->GetDataSetColumnCount(name);
    const char16_t* indexed = options.format == PUBLISH_ARRAY ? array : nullptr;
    const char16_t* named = options.format == PUBLISH_NAMED_ARRAY ? array : nullptr;
    if (array && !PublishArrayCreation(out, array, instance)) return PUBLISH_BUILD_NO_MEMORY;

    for (int row = first; row <= last; row++) {
        int rowStarted = 0;
        for (int column = 0; column < columns; column++) {
            char16_t columnName[kNameChars];
            if (store->GetDataSetColumnName(name, column, columnName) != 1) continue;
            // name$column.row, refused rather than cut when it is too long.
            const int length = llStrLenW(name) + 1 + llStrLenW(columnName) + 1 + 10;
            char16_t cell[DataStoreClass::kMaxNameLength * 2 + 16];
            // sizeof gives bytes, so halving it gives the unit count.
            if (length >= int(sizeof(cell) / 2)) continue;
            llStrFormatW(cell, sizeof(cell), u"%ls$%ls.%u", name, columnName, unsigned(row));
            if (llStrLenW(cell) > DataStoreClass::kMaxNameLength) continue;
            if (!store->GetVarString(cell)) continue;
            if (!array && !named) {
                char16_t scriptName[kNameChars];
                if (!PublishScriptName(store, cell, scriptName)) continue;
            }
            // The mark is taken before the row creation, so a cell that writes nothing also takes
            // back a row array started for it. rowStarted then stays 0 and the next cell of the
            // row starts it again.
            const uint32_t mark = out->position;
            // A row's array is created at its first written cell, so a row with no cells gets
            // none.
            if (array && !rowStarted && !PublishRowCreation(out, array, uint32_t(row), instance))
                return PUBLISH_BUILD_NO_MEMORY;
            const int put = PublishDataSetCell(store, out, cell, columnName, indexed, named, uint32_t(row),
                                               uint32_t(column), instance);
            if (put < 0) return PUBLISH_BUILD_NO_MEMORY;
            if (put == 0) {
                out->mtruncate(mark);
                continue;
            }
            rowStarted = 1;
        }
    }
    return PUBLISH_BUILD_OK;
}

ScriptClass* CompilePublishedText(EnvStoreClass* env, const char16_t* text, int32_t version, int* result)
{
    ScriptClass* script = new (std::nothrow) ScriptClass();
    if (!script) {
        *result = -4;
        return nullptr;
    }
    // Includes are turned off for generated text.
    script->SetContext(env, 0, nullptr);
    script->SetIncludeEnabled(0);
    script->attachment = 0;
    *result = script->Compile(text, version);
    if (*result != 0) {
        delete script;
        return nullptr;
    }
    return script;
}

int AttachFrameScript(DictionaryClass* dictionary, MovieClipClass* clip, ScriptClass* script)
{
    // script is deleted on every path that does not add it, including a null dictionary or clip.
    if (!dictionary || !clip || !script) {
        delete script;
        return 0;
    }
    int32_t id = -2;
    DictionaryEntry* entry = nullptr;
    if (dictionary->Add(script, 0, &id, &entry, nullptr, 0, nullptr) != DICT_ADDED) {
        delete script;
        return 0;
    }
    // Once the add succeeds the script is no longer deleted here; the clip refers to it by the id
    // the dictionary gave, and the result is that of AddRef.
    return clip->AddRef(uint32_t(id)) ? 1 : 0;
}
