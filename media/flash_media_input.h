// FlashMediaInputClass: the media input for existing Flash movies ("FWS" and
// "CWS" files of any version). The movie is merged into the target clip like
// a template: its definitions become characters of the movie's dictionary
// under ids of the movie, its main timeline becomes control records of the
// target clip (sprites become clips with timelines of their own), and every
// tag without a model here is carried through byte for byte as a raw-tag
// character. As a base movie (MEDIA_BASE_MOVIE) the file also gives the
// generated movie its stage, rate, version and background where the page
// has not set them; as an include (MEDIA_INCLUDE) it contributes its
// definitions, sprites and exports only.
//
// Ids: the file's ids are translated through an id map. A definition keeps
// its file id when that id is still free in the movie (so a movie read back
// into a fresh session keeps its ids), else it takes the movie's next id;
// an id referenced before its definition is mapped at once, so both agree.
//
// The tag loop and timeline tags are in flash_media_input.cpp and
// flash_import_timeline.cpp; the definition readers in flash_import_*.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/system_settings.h"
#include "foundation/mfile.h"
#include "movie/media_input.h"
#include "media/swf_file.h"

class ButtonClass;
class FontClass;
class MovieClipClass;
class NativeObjectClass;
class ShapeClass;
class MorphShapeClass;
class TextFieldClass;
struct DictionaryEntry;
struct SoundInfo;

// What the importer keeps of a font of the file for its texts: the code of
// each glyph index and, for DefineFont, the glyph outlines until the
// DefineFontInfo names the font.
struct SwfFontEntry {
    int32_t oldId;
    int32_t glyphCount;
    uint16_t* codes;    // glyphCount codes (owned), 0 until known
    uint32_t* offsets;  // glyphCount + 1 command indices into shape (owned), or null
    ShapeClass* shape;  // the glyph outlines (owned), or null
};

// An ExportAssets entry, for Finish.
struct SwfExportEntry {
    int32_t newId;
    char* name;            // owned
    int32_t rootPosition;  // the root clip's cursor when the export was read
    int32_t placed;        // a PLACE record of the id was added
};

// Where markup inside imported edit texts is compiled (see
// FlashMediaInputClass::ImportEditText): the variable that turns it off.
constexpr const char16_t* kImportTextMarkupVariable = setting::kFlashTextMarkup.name;
// Most tags of one file that are read (frame ends aside); the rest are
// skipped with an error. A tag of two bytes can cost a character, so a small
// compressed file could otherwise ask for gigabytes.
constexpr const char16_t* kMaxFlashTagsVariable = setting::kMaxFlashTags.name;
constexpr uint32_t kDefaultMaxFlashTags = uint32_t(setting::kMaxFlashTags.number);

class FlashMediaInputClass : public MediaInputClass {
public:
    FlashMediaInputClass();
    ~FlashMediaInputClass() override;

    // --- media input slots ---------------------------------------------------
    // The scale stays 1.0.
    int SetScale(double value) override;
    // 0 unless environment, dictionary, target entry and target clip are
    // set. Closes the file, empties the id map and the imported fonts and
    // forgets the JPEG tables; the pending exports stay.
    int Reset() override;
    int OpenMemory(const void* data, uint32_t size) override;
    int OpenTextA(const char* bytes, int32_t length) override;
    int OpenFileW(const char16_t* path) override;
    int OpenFileA(const char* path) override;
    // 1 one frame of the main timeline read, 0 end of the movie, -1 error.
    int ParseFrame() override;
    // 1 when the movie was read to its End tag, 0 on an error (what was
    // added before stays).
    int ParseAll() override;
    // Unplaced exports, then the file is closed. 1.
    int Finish() override;

    // --- id map ------------------------------------------------------------
    void AddIdMapping(uint32_t oldId, int32_t newId);
    // The new id of the old one, or -1.
    int32_t LookupId(uint32_t oldId) const;
    // A new id for the old one (its own value when that is free), mapped.
    // -1 when no id is left.
    int32_t NewId(uint32_t oldId);
    // Points a mapped old id at another new id (nothing when unmapped).
    void SetIdMapping(uint32_t oldId, int32_t newId);
    // LookupId, or NewId for an id met for the first time.
    int32_t MapId(uint32_t oldId);
    // The new id of a definition of the old id: its mapping while no
    // character holds that, else a new one (the file defines the id again).
    int32_t DefinitionId(uint32_t oldId);

    // --- raw tags -----------------------------------------------------------
    // The current tag (with or without its header) as a raw character,
    // added under a temporary or the next ordinary id; with addRef a REF to
    // it goes into the clip (the root clip when null). With out the object
    // is handed back and the cursor stays in the body; else it goes to the
    // tag's end. 1, 0 on failure.
    int CopyRawTag(NativeObjectClass** out, int addRef, int withHeader, MovieClipClass* clip, int temporary);
    // Writes the id as u16 into the raw bytes at the offset. 0 when outside.
    int PatchId(NativeObjectClass* raw, uint32_t offset, uint32_t id);

    // The tag loop; 1 a frame read (stop mode), 0 End, -1 error.
    int ReadTags(int stopAfterFrame);

    // --- fields (after the base's) ------------------------------------------
    SwfFileClass file;
    uint32_t firstTag;
    uint8_t version;
    uint16_t declaredFrames;  // the frame count of the file's header
    // The target is the movie's root and held nothing before the file: all
    // its records are the file's, which Finish marks so that the writer
    // keeps the declared frame count until something else is added.
    int32_t rootIsTheFiles;
    const uint8_t* jpegTables;  // body of the last JPEGTables (owned by its raw character)
    uint32_t jpegTablesLength;
    uint8_t jpegTablesQuality;  // 255 none
    // New id per old id (-1 unmapped), in blocks of 256 ids made when an id
    // of the block is first mapped: a movie touches only the blocks it uses.
    static constexpr uint32_t kIdBlockIds = 256;
    int32_t* idBlocks[0x10000 / kIdBlockIds];
    uint32_t idMapCount;       // mappings made
    MFileClass importedFonts;  // SwfFontEntry
    uint32_t importedFontCount;
    MFileClass pendingExports;  // SwfExportEntry
    uint32_t pendingExportCount;
    // Per new id below 0x10000: 1 + the index of its first pending export,
    // 0 for none; made with the first export (a placement asks for every
    // id it places).
    uint32_t* firstPendingExport;
    // The export names this file gave its own characters (case-insensitive),
    // made with the first: a name the file exports again moves to the later
    // character, while a name the movie had before keeps its character.
    class MHashClass* exportedNames;
    static constexpr uint32_t kExportedNameBuckets = 61;
    MFileClass textBuffer;  // expanded texts of imported texts
    MovieClipClass* currentClip;
    DictionaryEntry* currentEntry;
    int32_t initCounter;
    int32_t markupRequired;      // system.mmltagrequired
    int32_t markupAllowed;       // markup of imported edit texts is compiled
    int32_t frameLimitReported;  // the warning about too many frames was logged
    // How the tag loop's last end came: after a ShowFrame (the frame it
    // left pending), and through End or the end of the container.
    int32_t endedOnShowFrame;
    int32_t endedWithEnd;
    // Texts whose fonts were not there yet when they were read, read again
    // by Finish (a file may define a font after a text that uses it).
    struct PendingTag {
        uint32_t tagStart;
        uint32_t tagEnd;
    };
    std::vector<PendingTag> pendingTags;
    int32_t resolvingPending;  // Finish reads them: what is missing now is reported
    // New ids that placements and button records of the file name, each
    // once: one that no character holds at the end gets an empty shape,
    // unless another movie defines it (ImportAssets).
    std::vector<uint32_t> placedIds;
    std::vector<uint8_t> idUse;  // per new id: kIdPlaced, kIdImported
    static constexpr uint8_t kIdPlaced = 1;
    static constexpr uint8_t kIdImported = 2;
    uint32_t tagCount;  // tags of the file read so far (frame ends aside)
    uint32_t maxTags;   // system.maxflashtags

private:
    // Include mode at the target: MEDIA_INCLUDE while reading the main timeline.
    int IncludeAtTarget() const;
    int ReadHeaderVars();
    // ShowFrame on the current clip; past the most frames a clip holds, the
    // frame stays open (warned once). 0 when memory fails.
    int CloseFrame();
    void ReserveRecords();
    // A definition read on the main timeline keeps its place there (a REF
    // record), unless the movie is only included. 1, 0 when memory fails.
    int KeepPlace(int32_t id);
    int AfterOpen(int opened);
    int HandleTag();
    void Log(int level, int code, const char16_t* format, ...);
    // The current frame of the clip being read.
    int32_t CurrentFrame() const;
    // A name of the file (label, instance, export or variable name) as the
    // movie's 8-bit text: from version 6 the file holds UTF-8. Up to `room`
    // - 1 bytes; the cursor ends after its terminator.
    void ReadName(char* out, uint32_t room);
    char* ReadNameCopy();
    // Text of the file (DefineEditText, font names) as wide text.
    char16_t* DecodeText(const char* bytes, int shiftJis);
    // Keeps the current tag to be read again by Finish. 1, 0 when memory fails.
    int DeferTag();
    // Finish: the deferred tags again, then an empty shape for each placed
    // id that no character holds. 0 when memory fails.
    int ResolvePending();
    int AddStandIns();
    void NotePlaced(int32_t id);
    void NoteIdUse(int32_t id, uint8_t use);
    // A DefineFont3 font, carried as the file's tag.
    int IsRawFont(int32_t id);

    // timeline (flash_import_timeline.cpp)
    int ImportPlace(int version2);
    int ReadClipActions(struct ClipActionList** out);
    int ImportRemove(int version2);
    int ImportLabel();
    int ImportAction(int init);
    int ImportSprite();
    int ImportExports();
    int ImportBackground();
    int ImportRawWithIds();
    // The {id, name} list at the cursor of the raw copy: every id but 0
    // renumbered, and noted with `use` (ImportAssets), or else listed as a
    // reference (with 0 kept as it is). 1, 0 when memory fails.
    int PatchIdList(NativeObjectClass* raw, uint8_t use);
    int ImportPlace3();
    int ImportFileAttributes();
    int ImportRawControl();
    int ImportRawDefinition();
    // The current tag (header and all, or its body) as a raw character for
    // Flash, not added yet; null when memory fails.
    NativeObjectClass* RawCopyOfTag(int withHeader = 1);
    // Adds the raw copy of the current definition under the id (patched in
    // as its first field) and keeps its place. 1, 0 when memory fails.
    int AddRawDefinition(NativeObjectClass* raw, int32_t id);
    // A REF to the raw tag in the current clip (with its references first
    // when that is not the root).
    int AddRawRef(NativeObjectClass* raw);
    SwfExportEntry* FindPendingExport(int32_t newId);
    // Appends a pending export; 0 when memory fails.
    int AddPendingExport(const SwfExportEntry& record);
    static constexpr uint32_t kExportIndexIds = 0x10000;
    int ExportedHere(const char* name) const;
    // Records the name as one of this file's exports; 0 when memory fails.
    int NoteExportedHere(const char* name);
    // A script holding the code at the cursor (count bytes), rewritten for
    // the variables; null when it cannot be made.
    class ScriptClass* MakeScript(uint32_t count);
    void GrowClipBounds(uint32_t newId, const Matrix* matrix);

    // shapes (flash_import_shapes.cpp)
    int ImportShape(int shapeVersion);
    int ImportMorphShape();
    int ReadShapeStyles(ShapeClass* shape, int withAlpha);
    // With edgeLines, each edge is drawn with the line style of that number
    // (the end shape of a morph shape).
    int ReadShapeRecords(ShapeClass* shape, int withAlpha, const std::vector<int32_t>* edgeLines = nullptr);
    int ReadMorphStyles(MorphShapeClass* morph, int32_t* largestWidth);
    int ReadGradient(struct GradientStop* stops, int withAlpha);
    // Adds a shape-like character with reuse under the old id.
    int AddShared(class MovieObjectClass* object, uint32_t oldId);
    // Renumbers the bitmap ids inside a raw DefineShape4 or
    // DefineMorphShape2 (other tags hold none): 1, or 0 when the records
    // cannot be read.
    int PatchBitmapIds(NativeObjectClass* raw);

    // buttons (flash_import_buttons.cpp)
    int ImportButton(int buttonVersion);
    int ReadButtonRecords(ButtonClass* button, int buttonVersion);
    int ImportButtonCxform();
    int ImportButtonSound();
    // DefineButton2 with filters or blend modes, kept as the file's tag.
    int HasFilteredRecords();
    int ReadButton2Record(uint32_t* states, uint32_t* oldId, uint32_t* at);
    int SkipFilterList();
    int ImportRawButton(int32_t id);
    int ImportRawButtonSound(int32_t buttonId);
    int ReadSoundInfo(SoundInfo* info);

    // bitmaps (flash_import_bitmaps.cpp)
    int ImportJpegTables();
    int ImportJpeg(int jpegVersion);
    int ImportLossless(int losslessVersion);

    // fonts (flash_import_fonts.cpp)
    int ImportFont();
    int ImportFontInfo(int infoVersion);
    int ImportFont2();
    SwfFontEntry* FindFontEntry(int32_t oldId);
    // The outlines of count glyphs at the cursor into a new glyph shape,
    // with count + 1 command offsets: 1, 0 when memory runs out, -1 for a
    // glyph that cannot be read (nothing is kept then).
    int ReadGlyphOutlines(uint32_t count, ShapeClass** shape, uint32_t** offsets);
    SwfFontEntry* AddFontEntry(int32_t oldId, int32_t glyphCount);
    // The font of the name and style: an existing one of the movie or a new
    // one added under the old id. Null when it cannot be made (logged).
    FontClass* FontForImport(uint32_t oldId, const char16_t* name, int32_t style, int32_t languageCode, int* isNew);
    void SetFontFlags(FontClass* font, int shiftJis, int smallText);
    uint32_t NextGlyphCode(uint32_t code, int questionMarks, uint32_t* nextSpare, int* seenQuestion);

    // texts (flash_import_texts.cpp)
    struct TextFontUse {
        uint32_t offset;  // of the font id in the tag, header included
        uint32_t oldFont;
    };
    // The fonts the text records at the cursor (after the text's id) name.
    std::vector<TextFontUse> ScanTextFonts(int textVersion);
    // 1 when every font is there, all of one kind (*raw: DefineFont3);
    // else 0 with the first missing old font id, or 0xFFFFFFFF for a mix.
    int TextFontsReady(const std::vector<TextFontUse>& uses, int* raw, uint32_t* missingFont);
    int ImportText(int textVersion);
    int ImportRawText(uint32_t oldId, const std::vector<TextFontUse>& uses);
    int ImportEditText();
    int CompileFieldMarkup(TextFieldClass* field, uint32_t oldId, const char16_t* text);
};

// 1 when the text is markup to compile: with `required` it contains
// "<mml" (case-insensitive); otherwise its first '<' is directly followed by
// an ASCII letter.
int IsFieldMarkup(const char16_t* text, int required);
