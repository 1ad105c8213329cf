// MMLMediaInputClass: the media input for MML documents. The whole text is
// expanded and loaded into an XMLReaderClass; a pre-pass defines the
// document's own variables (and data sets); then every element passes the
// conditional filter (<If>, <Else>, </If>, <SkipTo>, <SkipLabel>, #line) and
// the tag table (markup/mml_dispatch.cpp), whose handlers change the movie.
//
// Tag handlers are members declared below, one per tag; each returns 1 when
// done (also after reporting an error: the tag is skipped) and 0 when the
// whole document must fail. A tag's handler is defined in its own file
// (markup/tag_<name>.cpp). A tag not carried out yet would have a handler
// that skips the element (SkipUnsupported) and answers kTagUnsupported,
// which the loop reports as an unknown tag.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/store_memo.h"
#include "foundation/mfile.h"
#include "foundation/xml_reader.h"
#include "movie/font/font_records.h"
#include "movie/markup_element_host.h"
#include "movie/media_input.h"

class ButtonClass;
class DictionaryClass;
class FontClass;
class MissingGlyphs;
class MMLMediaInputClass;
class ShapeClass;
class MMLTableAttributes;
enum class MMLTransformKey : uint8_t;
struct DictionaryEntry;
struct FloatMatrix;
struct ColorTransform;

// Longest stop tag and skip label (characters, without the terminator).
constexpr int kMMLStopTagMax = 47;
constexpr int kMMLSkipLabelMax = 51;
constexpr int kMMLLocationMax = 259;
// Messages keep at most this many characters.
constexpr int kMMLMessageChars = 4096;
// Room beyond the source's size given to the first block of its expansion.
constexpr uint32_t kExpansionSlack = 256;
// Depths below this are looked up in a bit table (Flash depths are 16-bit).
constexpr uint32_t kPlacedDepthBitLimit = 0x10000;
// The highest depth a movie can place at (depths are written capped there).
constexpr uint32_t kLastPlaceDepth = 65000;

// DispatchTag results.
enum MMLDispatchResult : int {
    MML_DISPATCH_ERROR = -1,
    MML_DISPATCH_STOP = 0,
    MML_DISPATCH_DONE = 1,
    MML_DISPATCH_UNKNOWN = 2,
};
// ParseImageMaskRects' answers besides a shape id: kImageShapeEmpty and
// kImageShapeNoMemory (movie/markup_element_host.h).

// A tag handler's answer for a tag this build does not carry out (the
// element is skipped and reported like an unknown tag).
constexpr int kTagUnsupported = 2;

// Log levels of ReportError (the bits of a log record).
enum MMLReportLevel : int {
    MML_ERROR = 1,
    MML_WARNING = 2,
    MML_INFO = 4,
};

// Automatic positioning of placed elements (<AutoLayout>).
struct AutoLayoutState {
    int32_t type;     // 1 vertical, 2 horizontal, 4 a default placepoint is set
    int32_t spacing;  // twips added after each element
    int32_t cursorx;
    int32_t cursory;
    int32_t startx;
    int32_t starty;
    int32_t alignx;  // -1 left, 0 centre, 1 right
    int32_t aligny;  // -1 top, 0 centre, 1 bottom
};

// One name of a depth (<Place depth="name">).
struct MMLInstanceRecord {
    int32_t value;
    uint32_t hash;  // llHashStrInsensitiveA of the 8-bit name
};

// The font the text tags found last for a request (MMLFindTextFont), so
// that the texts after it that ask for the same face, style and character
// set find it without making its key and looking it up again. Used only
// while the dictionary still holds that font under that id.
struct MMLTextFontMemo {
    DictionaryClass* dictionary = nullptr;  // null: nothing remembered
    char16_t face[kFontFaceChars + 1] = {};
    int32_t style = 0;
    int32_t charset = 0;
    int32_t id = -1;
    FontClass* font = nullptr;
};

// The values of attributes that the attribute readers cannot use, as
// warnings of the input (markup/mml_value_warnings.cpp): each attribute of
// an element once, however often its tag reads it.
class MMLValueWarnings : public XMLValueListener {
public:
    explicit MMLValueWarnings(MMLMediaInputClass* owner) : input(owner) {}
    void UnusableValue(const char16_t* attribute, const char16_t* message) override;

private:
    static constexpr int kRemembered = 8;
    MMLMediaInputClass* input;
    int32_t element = -1;  // the tag start of the element the names are of
    int count = 0;
    uint32_t said[kRemembered];  // hashes of the attribute names warned about
};

class MMLMediaInputClass : public MediaInputClass {
public:
    MMLMediaInputClass();
    ~MMLMediaInputClass() override;

    // --- media input operations ---------------------------------------------
    // 1, or 0 when the environment, dictionary, target entry or target clip
    // is missing.
    int Reset() override;
    // The open operations do more than open: each loads the document,
    // expands it once through the environment's template substitution and
    // runs the pre-pass (ExpandAndPrePass), so that after a successful open
    // the variables the document defines are set; 0 when the text cannot be
    // read or loaded. Their names are the slots' own.
    int OpenMemory(const void* data, uint32_t size) override;
    int OpenTextA(const char* text, int32_t length) override;  // Windows-1252; -1: terminated
    int OpenFileW(const char16_t* path) override;
    int OpenFileA(const char* path) override;
    // ParseFrames(1) >= 0 / ParseFrames(unlimited) >= 0.
    int ParseFrame() override;
    int ParseAll() override;
    // Frees the document text of an own reader; 1.
    int Finish() override;

    // Slot 10: -1 error, 0 stop, 1 handled, 2 unknown.
    virtual int DispatchTag(const char16_t* name);
    // Slot 11: 1 handled, 2 not a data tag, -1 failed.
    virtual int PrePassElement(const char16_t* name, int* defined);
    // 1 when DispatchTag has a handler for the element (its start tag).
    virtual int KnowsTag(const char16_t* name);

    // Loads expanded text into the input's own reader (made when there is
    // none; a borrowed one is let go) and runs the pre-pass. The source is
    // the document before expansion, for the expansion that follows the
    // pre-pass within this call (null: none known, and the document is not
    // expanded again).
    int SetDocumentText(const char16_t* text, int32_t length, const char16_t* source = nullptr);
    // Borrows the caller's reader (an own reader is freed) and runs the
    // pre-pass; source as for SetDocumentText (null: no source known, so the
    // document is not expanded again after the pre-pass).
    int AttachReader(XMLReaderClass* readerIn, const char16_t* source = nullptr);
    // Closing-tag name at which parsing ends ("/movieclip"); null or empty:
    // none. Cut to 47 characters.
    int SetStopTag(const char16_t* name);
    // Copies the record (inherited = 1), or builds it from the system.* and
    // media.* variables.
    int SetDefaultFont(const MMLTextFormat* record);

    // --- the parse loop ----------------------------------------------------------
    // Run by the open operations; expands the document again from the source
    // they pass when the pre-pass defined variables.
    int PrePass();
    // Frames the target clip closed during the call, or -1 when a handler
    // failed. A count of 0xffffffff never stops at a frame.
    int ParseFrames(uint32_t count);
    // 1 when the conditional filter consumed the element, else 0.
    int HandleConditional(const char16_t* name);

    // --- names of depths ---------------------------------------------------------
    int AddInstance(const char* name, int32_t value);
    int FindInstance(const char* name, int32_t* value);
    void ClearInstances();

    // --- messages --------------------------------------------------------------------
    // Logs the formatted message with the element's line ("%ls at line %i",
    // or "%ls in '%ls' at line %i" after a #line directive) and the target
    // clip's current frame. Returns the record's index.
    int ReportError(int level, int code, const char16_t* format, ...);
    int VReportError(int level, int code, const char16_t* format, va_list args);
    // The error of memory that failed at the site (a format with its
    // arguments, engine/out_of_memory.h), logged as ReportError does.
    int ReportOutOfMemory(const char16_t* site, ...);
    // Inside a button: the "<tag> tag not allowed inside a button" message
    // at the level, and 1; else 0. tag is the name as written: "Use", "/Frame".
    int RefusedInButton(int level, int code, const char16_t* tag);
    // The limits a tag meets (markup/markup_limits.cpp): 1 when it is within
    // them, else a message naming the current element and 0 (the caller
    // skips the tag). A depth must be at most kLastPlaceDepth (a warning);
    // a tag's text at most system.maxtagtext characters (an error).
    int DepthFits(uint64_t depth);
    int TagTextFits(uint64_t characters);
    // Moves past the content of a text tag (<Text>, <TextField>) to its
    // closing tag. A text tag that is never closed holds the rest of the
    // document: a warning, and the reader goes to the end (so that the
    // rest is not read once more as markup, by every such tag again).
    void SkipTextContent(const char16_t* closing);
    // Makes the current element end where the document ends: nothing more
    // is read.
    void ReaderToEnd();
    // Warns that the current element is never closed, with what became of
    // the rest of the document ("the rest of the document is its drawing").
    void ReportUnclosed(const char16_t* what);
    // The same for the element of the start tag (the reader stays where it is).
    void ReportUnclosedAt(const XMLElementFrame& start, const char16_t* what);
    // One warning naming the first characters of the element's text that
    // its font lacks and the font (nothing when none is missing).
    void ReportMissingGlyphs(const char16_t* element, const MissingGlyphs& missing);
    // When the file of an element's src cannot be read (it is missing, a
    // folder, or the system refuses it): one error "<Image> file 'x.png'
    // not found" (or the system's reason) and 1; 0 when the file opens,
    // so that the caller says what else was wrong with it.
    int ReportFileNotRead(int code, const char16_t* element, const char16_t* path);
    // The same for an <Image>, or that the file holds no image it reads.
    void ReportNoImage(const char16_t* path);
    // The depth of a <Move> or <Remove> that names no placement (the
    // attribute it is written in).
    void ReportUnknownDepth(const char16_t* attribute);

    // --- elements out of place (markup/mml_misplaced.cpp) ----------------------
    // Reports an element the dispatcher did not handle: a known element out
    // of its place ("<Rect> belongs inside <Shape>", code kMisplacedTagCode)
    // or an unknown one (code 30), while unknown tags are warned about. The
    // children and the closing tag of an element so reported are not
    // reported again.
    void ReportUnhandled(const char16_t* name);
    // A closing tag the dispatcher handled: </Frame>, </Media> and </mml>
    // end every element ReportUnhandled awaits the closing tag of.
    void EndUnhandled(const char16_t* name);
    // Reports an element met inside a drawing (<Shape>, a glyph) that is no
    // drawing tag: known elsewhere, or unknown.
    void ReportNotDrawing(const char16_t* name, const char16_t* drawing);
    // Checks the current start tag against the attribute table of the
    // element (markup/element_attributes.h): attributes it does not read and
    // word values holding none of their words get a warning.
    void CheckAttributes(const char16_t* element);

    // --- attribute readers that need the input ---------------------------------
    // "matrix", "angle", "pos", "scale" into the matrix; 1 when the
    // translation was fixed (six matrix fields or both "pos" numbers).
    int ParseTransform(XMLReaderClass* in, FloatMatrix* matrix);
    // The same through the keys of the transform (MMLTransformKey), from its
    // table or the placement's; with a fixed translation, fixedBy (when not
    // null) is the attribute that fixed it. Factors beyond what a movie
    // holds get a warning naming the attribute that gave them, or, with
    // factorsBy, are left to the caller (which fits them further): that
    // attribute is then put there.
    int ParseTransform(const MMLTableAttributes& attributes, FloatMatrix* matrix, MMLTransformKey* fixedBy = nullptr,
                       MMLTransformKey* factorsBy = nullptr);
    // "cxform", "alpha", "brightness", "tint". 1 when any of them was given
    // (the identity included: "alpha='100'"), 0 when none was or each one
    // given was taken as not given.
    int ParseColorTransform(XMLReaderClass* in, ColorTransform* cxform);
    int ParseColorTransform(const MMLTableAttributes& attributes, ColorTransform* cxform);

    // --- images (markup/tag_image.cpp) -----------------------------------------
    // The bitmap of the current element's "src" with its encoding,
    // resampling and effects, made or found by its content key: its id, the
    // file's size and the stored (resampled) size in twips (pixels x
    // factor, floored). 0 after an error was reported.
    int LoadImage(int32_t* id, int32_t* width, int32_t* height, int32_t* storedWidth, int32_t* storedHeight,
                  double factor);
    // The same with the sizes in pixels: the file is probed (size, alpha,
    // media type, native form), never read for its pixels, and the bitmap
    // keeps the probe until the writer loads it.
    int ProbeImageBitmap(int32_t* id, uint32_t* width, uint32_t* height, uint32_t* storedWidth, uint32_t* storedHeight);
    // "size" against the own size in units: twips; 1 when it was given,
    // else 0 with the own size x factor.
    int ParseImageSize(float ownWidth, float ownHeight, int32_t* width, int32_t* height, double factor);
    // "resample" against the pixel size: the stored size, never larger
    // than the picture, at least 1. 1 when it was given.
    int ParseImageResample(uint32_t pixelWidth, uint32_t pixelHeight, uint32_t* width, uint32_t* height);
    // A shape showing the bitmap at the display size (twips) with a clipped
    // fill, only the "maskrectex" rectangles when given, shared by content:
    // its id, kImageShapeEmpty when nothing has an area, kImageShapeNoMemory.
    int32_t ParseImageMaskRects(int32_t bitmapId, int32_t width, int32_t height, int32_t storedWidth,
                                int32_t storedHeight, DictionaryEntry** outEntry);
    // Warns (naming the element's "src") when the picture shown at the
    // display size (twips) is larger than the canvas of a shape, which shows
    // only the part within it. Pictures cut by "maskrectex" are not checked.
    void WarnImageBeyondCanvas(int32_t width, int32_t height);

    // --- conditionals -------------------------------------------------------------------
    void ParseIf();
    void ParseElse();
    void ParseEndIf();
    void ParseSkipTo();
    void ParseSkipLabel();
    void ParseLineDirective();

    // --- data tags of the pre-pass (in/out: set when something was stored) ---
    int ParseVar(int* defined);
    int ParseDataSet(int* defined);
    int ParseXMLDataSet(int* defined);
    // The text of the file that a tag's source attribute names (its value as
    // MMLGetAttrPath reads it, null when the tag has none) as new wide text
    // (free with llMemFree): 1 read, 0 no source, -1 failed (error 19 or 20
    // logged), -2 out of memory. *count (when given) gets the text's length,
    // which a zero character in the file does not end.
    int ReadDataSource(const char16_t* source, char16_t** text, uint32_t* count = nullptr);

    // --- tag handlers (the dispatcher's table) ------------------------------------
    int ParseAutoLayout();
    int ParseAudio();
    int ParseButton();
    int ParseButtonEnd();
    int ParseBaseDepth();
    int ParseBaseDepthEnd();
    int ParseDefaultText();
    int ParseFont();
    int ParseFrameEnd();
    int ParseImage();
    int ParseInclude();
    int ParseInjectData();
    int ParseLabel();
    int ParseMove();
    int ParseMovieClip();
    int ParseMask();
    int ParseMaskEnd();
    int ParseMedia();  // the <Media> element (documents are opened in media_factories.h)
    // Skips the content of the element whose start tag is at tagStart (-1:
    // none) when the reader still stands on it: an element left out.
    void LeaveOutElement(int32_t tagStart);
    // Warns that a stage side of <Media> is no number (it counts as not given).
    void NoStageSide(const char16_t* attribute);
    int ParseMediaEnd();
    int ParseOrigin();
    int ParseOriginEnd();
    int DispatchPlace();  // <Place>: ParsePlace without a preset
    int ParsePublishVar();
    int ParsePublishDataSet();
    int ParseQuit();
    int ParseRemove();
    int ParseShape();
    int DispatchScript();  // <Script>: ParseScript without a script object
    int ParseState();
    int ParseStateEnd();
    int ParseTextField();
    int ParseText();
    int ParseUse();
    int ParseVideo();
    // Main-pass handling of <Var>, <DataSet>, <XMLDataSet>: their content was
    // read by the pre-pass and is skipped here.
    int SkipDataElement();
    // Skips the current element's content up to its closing tag: by nesting
    // count, or (nested = 0) the next closing tag of the element's name.
    // 1 when the element had content and its closing tag was found.
    int SkipElementContent(int nested);
    // Handlers of tags this build does not carry out.
    int SkipUnsupported(int nested);

    // --- fields, in order ----------------------------------------------------------------
    XMLReaderClass* reader;
    int readerborrowed;
    char16_t stoptag[kMMLStopTagMax + 1];
    MFileClass placeddepths;  // used by <Place> and <Remove>
    MFileClass maskstack;     // open <Mask> elements
    ButtonClass* currentbutton;
    uint32_t buttonstates;  // 1 up, 2 over, 4 down, 8 hit
    int32_t originx;
    int32_t originy;
    MFileClass originstack;
    MFileClass basedepthstack;
    MFileClass instances;  // MMLInstanceRecord
    uint32_t instancecount;
    int32_t ifdepth;
    int32_t falsebranch;  // If depth where the skipped branch began; -1 none
    char16_t skiplabel[kMMLSkipLabelMax + 1];
    int32_t linenumber;  // #line: number, reader line at the directive, location
    int32_t linebase;
    char16_t linelocation[kMMLLocationMax + 1];
    int32_t frameflush;
    int32_t warnunknown;
    AutoLayoutState timelinelayout;
    AutoLayoutState buttonlayout;

    // Work state of this build (not part of the record above).
    // The document before expansion, while the pre-pass runs (borrowed from
    // the open call, which runs the pre-pass); null otherwise.
    const char16_t* source;
    int hassource;
    int prepassing;     // conditionals stay silent while 1
    char16_t* element;  // name of the element being handled
    // Beside placeddepths, so that a placement need not scan the list: bit d
    // is set while depth d (below kPlacedDepthBitLimit) is in the list; the
    // count tells how many depths at or above the limit the list holds.
    MFileClass placeddepthbits;
    uint32_t placedhighdepths;
    int framelimitreported;  // the frame limit was reported once already
    MMLValueWarnings valuewarnings;
    // Elements with content reported by ReportUnhandled whose closing tag
    // has not come yet: hashes of their names, innermost last.
    MFileClass unhandledopen;
    uint32_t unhandleddeeper;   // more of them, beyond those the list holds
    XMLElementFrame buttontag;  // the start tag of the button being defined
    int unclosedreported;       // the unfinished button was reported
    XMLElementFrame masktag;    // the start tag of the outermost open <Mask>
    MMLTextFontMemo textfont;   // the text tags' last font
    // Settings read for every tag, kept while the session's variables stay
    // as they were: system.maxtagtext, and whether media.flash.codepage
    // names Shift-JIS.
    StoreMemo<uint32_t> tagtextlimit;
    StoreMemo<int> shiftjis;

protected:
    // Text that is not expanded yet (count characters and a terminator):
    // expands it into the input's own reader and runs the pre-pass with it
    // as the source.
    int ExpandAndPrePass(const char16_t* text, uint32_t count);
    // Makes sure the input reads with a reader of its own (a borrowed one is
    // let go); 0 when memory runs out.
    int OwnReader();
    // Logs that the document could not be loaded; 0.
    int DocumentFailed();
    // After the reader got its text: runs the pre-pass with the unexpanded
    // source (null: none known); 1.
    int PrePassWithSource(const char16_t* sourceText);
    // Resets the conditional state (If depth, skipped branch, skip label,
    // line directive).
    void ResetConditionals();
    void FreeOwnReader();
};
