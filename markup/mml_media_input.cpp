// The markup input's life: construction, binding (default text format, stop
// tag), Reset, the open operations and the end of a parse.
#include "markup/mml_media_input.h"

#include <cstring>
#include <new>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "foundation/unit_scan.h"
#include "foundation/xml_reader.h"
#include "markup/tag_helpers.h"
#include "movie/button.h"
#include "movie/movie_clip.h"

MMLMediaInputClass::MMLMediaInputClass()
    : reader(nullptr),
      readerborrowed(1),
      currentbutton(nullptr),
      buttonstates(0),
      originx(0),
      originy(0),
      instancecount(0),
      ifdepth(0),
      falsebranch(-1),
      linenumber(0),
      linebase(0),
      frameflush(0),
      warnunknown(1),
      source(nullptr),
      hassource(0),
      prepassing(0),
      element(nullptr),
      placeddepthbits(kPlacedDepthBitLimit / 8),
      placedhighdepths(0),
      framelimitreported(0),
      valuewarnings(this),
      unhandleddeeper(0),
      buttontag(),
      unclosedreported(0),
      masktag()
{
    stoptag[0] = 0;
    skiplabel[0] = 0;
    linelocation[0] = 0;
    llMemSet(&timelinelayout, 0, sizeof(timelinelayout));
    llMemSet(&buttonlayout, 0, sizeof(buttonlayout));
}

MMLMediaInputClass::~MMLMediaInputClass()
{
    // A document that ended inside <Button> leaves the button unfinished.
    delete currentbutton;
    FreeOwnReader();
}

void MMLMediaInputClass::FreeOwnReader()
{
    if (reader && !readerborrowed) delete reader;
    reader = nullptr;
    readerborrowed = 1;
}

int MMLMediaInputClass::SetStopTag(const char16_t* name)
{
    stoptag[0] = 0;
    if (name) llStrCopyNW(stoptag, name, int(sizeof(stoptag)));
    return 1;
}

int MMLMediaInputClass::SetDefaultFont(const MMLTextFormat* record)
{
    if (record) {
        llMemCopy(&textformat, record, sizeof(textformat));
        textformat.inherited = 1;
        return 1;
    }
    BuildDefaultTextFormat(&textformat, env, scale);
    return 1;
}

void MMLMediaInputClass::ResetConditionals()
{
    ifdepth = 0;
    falsebranch = -1;
    skiplabel[0] = 0;
    linenumber = 0;
    linebase = 0;
    linelocation[0] = 0;
}

int MMLMediaInputClass::Reset()
{
    if (!env || !dictionary || !targetentry || !targetclip) return 0;
    if (reader && !readerborrowed) reader->FreeText();

    delete currentbutton;
    currentbutton = nullptr;
    ClearInstances();
    maskstack.mclear();
    ClearPlacedDepths(*this);
    targetclip->SyncDepth();
    ResetConditionals();
    frameflush = 0;
    originx = 0;
    originy = 0;
    unhandledopen.mclear();
    unhandleddeeper = 0;
    unclosedreported = 0;

    const char16_t* text = env->data.GetVarString(setting::kMmlWarnUnknownTags.name);
    warnunknown = text ? llStrBoolW(text, 1) : 1;

    llMemSet(&timelinelayout, 0, sizeof(timelinelayout));
    text = env->data.GetVarString(setting::kAutoLayout.name);
    if (text) {
        if (llStrStrInsensitiveW(text, u"v")) timelinelayout.type |= 1;
        if (llStrStrInsensitiveW(text, u"h")) timelinelayout.type |= 2;
    }
    timelinelayout.alignx = -1;
    timelinelayout.aligny = -1;
    timelinelayout.spacing = llRoundToInt32(scale * 4);
    return 1;
}

int MMLMediaInputClass::ExpandAndPrePass(const char16_t* text, uint32_t count)
{
    if (!env || !text || count > 0x7ffffffeu) return 0;
    // The expansion is about as long as the text: its block starts at the
    // text's size (growing by half when references lengthen it) and becomes
    // the reader's document as it is, so that a long template is not copied
    // once more.
    const uint32_t room = (count + 1) * 2 + kExpansionSlack;
    MFileClass expanded(room, room / 2, 1.5f);
    expanded.mcreate();
    env->Substitute(text, &expanded, 1);
    if (!expanded.mgetstartpointer() || expanded.position < 2) return 0;
    const int32_t length = int32_t(expanded.position / 2 - 1);
    if (!OwnReader() || !reader->AdoptText(reinterpret_cast<char16_t*>(expanded.mdetach()), length))
        return DocumentFailed();
    return PrePassWithSource(text);
}

int MMLMediaInputClass::OpenMemory(const void* data, uint32_t size)
{
    // The block need not be aligned or terminated, and nothing past its size
    // is read: the text ends at its first zero unit or at the size.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t count = bytes ? size / 2 : 0;
    uint32_t used = 0;
    for (; used < count; used++) {
        char16_t c;
        std::memcpy(&c, bytes + size_t(used) * 2, 2);
        if (!c) break;
    }
    if (!env || used > 0x7ffffffeu) return 0;
    // Aligned text with its terminator inside the block is read in place:
    // it is needed only while this call runs.
    if (used < count && reinterpret_cast<uintptr_t>(bytes) % alignof(char16_t) == 0)
        return ExpandAndPrePass(static_cast<const char16_t*>(data), used);
    MFileClass text;
    if (!text.mcreatesize(used * 2 + 2)) return 0;
    if (used && text.mwrite(bytes, used * 2) != used * 2) return 0;
    if (!text.mputwc(0)) return 0;
    return ExpandAndPrePass(reinterpret_cast<const char16_t*>(text.mgetstartpointer()), used);
}

int MMLMediaInputClass::OpenTextA(const char* text, int32_t length)
{
    if (!text) return 0;
    if (length < 0) length = llStrLenA(text);
    MFileClass wide;
    const uint32_t bytes = (uint32_t(length) + 1) * 2;
    if (!wide.mcreatesize(bytes)) return 0;
    // The conversion stops at a zero byte and reads at most `length` bytes.
    char16_t* out = reinterpret_cast<char16_t*>(wide.mgetstartpointer());
    MFileClass narrow;
    if (!narrow.mcreatesize(uint32_t(length) + 1)) return 0;
    narrow.mwrite(text, uint32_t(length));
    narrow.mputc(0);
    // The result counts bytes.
    const int written = llStrConvertWA(out, reinterpret_cast<const char*>(narrow.mgetstartpointer()), int(bytes), u' ');
    if (written < 0) return 0;
    return ExpandAndPrePass(out, uint32_t(written) / 2);
}

int MMLMediaInputClass::OpenFileW(const char16_t* path)
{
    uint32_t count = 0;
    TextByteCheck* check = env && env->wanttemplatebytes ? &env->templatebytes : nullptr;
    if (check) env->wanttemplatebytes = 0;
    char16_t* text = path ? LoadInputText(env, path, &count, check) : nullptr;
    if (!text) return 0;
    if (check) env->hastemplatebytes = 1;
    // A text without any brace (and no zero before its end) expands to
    // itself: the reader takes the block as it was read, with no copy.
    const uint32_t plain = llFindUnitOrZeroW(text, 0, count, u'{');
    if (env && plain == count && count <= 0x7ffffffeu && !text[count]) {
        if (!OwnReader()) {
            llMemFree(text);
            return DocumentFailed();
        }
        if (!reader->AdoptText(text, int32_t(count))) return DocumentFailed();
        return PrePassWithSource(reader->GetDocument());
    }
    int result = ExpandAndPrePass(text, count);
    llMemFree(text);
    return result;
}

int MMLMediaInputClass::OpenFileA(const char* path)
{
    char16_t* wide = path ? llStrDupWA(path) : nullptr;
    if (!wide) return 0;
    int result = OpenFileW(wide);
    llMemFree(wide);
    return result;
}

int MMLMediaInputClass::SetDocumentText(const char16_t* text, int32_t length, const char16_t* sourceText)
{
    if (!OwnReader() || !reader->SetText(text, length)) return DocumentFailed();
    return PrePassWithSource(sourceText);
}

int MMLMediaInputClass::OwnReader()
{
    if (!reader || readerborrowed) {
        reader = new (std::nothrow) XMLReaderClass();
        readerborrowed = 0;
    }
    return reader != nullptr;
}

int MMLMediaInputClass::DocumentFailed()
{
    if (env) env->Log(kLogError, -1, kMediaNotOpenedCode, u"Error opening media from memory");
    return 0;
}

int MMLMediaInputClass::PrePassWithSource(const char16_t* sourceText)
{
    // The pre-pass is the only reader of the source, and it runs here: the
    // caller's text is borrowed for it, not copied.
    source = sourceText;
    hassource = sourceText ? 1 : 0;
    PrePass();
    source = nullptr;
    hassource = 0;
    return 1;
}

int MMLMediaInputClass::AttachReader(XMLReaderClass* readerIn, const char16_t* sourceText)
{
    FreeOwnReader();
    reader = readerIn;
    readerborrowed = 1;
    return PrePassWithSource(sourceText);
}

int MMLMediaInputClass::Finish()
{
    if (reader && !readerborrowed) reader->FreeText();
    return 1;
}

int MMLMediaInputClass::ParseFrame() { return ParseFrames(1) >= 0 ? 1 : 0; }

int MMLMediaInputClass::ParseAll() { return ParseFrames(0xffffffffu) >= 0 ? 1 : 0; }
