// FlashOutputClass: turns the root movie clip and the dictionary into one
// Flash movie in memory. Each root frame defines the characters its records
// need right before the first record that needs them (dependencies first,
// each once), writes the frame's control tags and queued init actions; at the
// end the header is put in front and the movie compressed when its version
// allows it (6 and later) and that helps.
//
// Order of use (the engine's Generate): SetDictionary, SetEnvironment(root
// entry), ReadSettings(environment), WriteAllFrames, Finish, GetDataAndSize,
// Delete. After a failure FailureCode() tells the engine error: 20 when
// memory ran out (the movie is incomplete), 3 when a definition failed.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"
#include "media/audio_stream.h"
#include "swf/flash_writer.h"
#include "swf/media_output.h"

class DataStoreClass;
class BitmapClass;
class MovieClipClass;
class MovieObjectClass;
class NativeObjectClass;
struct AudioRecord;
struct ControlRecord;

// Engine errors a failed movie is reported with.
constexpr int kFlashErrorGenerate = 3;
constexpr int kFlashErrorNoMemory = 20;

// Streaming sound of the root or of the sprite being written.
struct FlashStreamState {
    int32_t soundId;         // -1 none
    AudioStreamState audio;  // how far the sound's blocks have come
};

class FlashOutputClass : public MediaOutputClass {
public:
    FlashOutputClass();
    ~FlashOutputClass() override;

    void Delete(int flags) override;
    int SetEnvironment(DictionaryEntry* root) override;
    int ReadSettings(EnvStoreClass* environment) override;
    // The stage side the variable gives (twips), with a warning naming what
    // is used for a value of no number, a negative one (the side stays
    // `current`) and one past what the header holds (the largest it holds).
    int32_t StageSide(DataStoreClass& data, const char16_t* name, int32_t current);
    int Reset() override { return Begin(); }
    int WriteFrame() override;
    int WriteAllFrames() override;
    int Finish() override;
    const uint8_t* GetData(uint32_t* size) override;
    uint8_t* GetDataAndSize(uint32_t* size) override;

    // Reset of the output: defaults, a new buffer, nothing written.
    int Begin();

    // Defines the character and everything it needs, each once (temporary
    // ids are written at every use). 1, 0 when a definition fails.
    int Define(uint32_t id);
    int DefineById(uint32_t id);
    int DefineObject(DictionaryEntry* entry);
    int DefineSprite(uint32_t id, MovieClipClass* clip);
    int WriteSound(const AudioRecord& record, int inSprite);
    // 1 when the character is a sound without samples: it gets no
    // definition, so no tag may name it (a start, an export, a button's
    // transition sound).
    int WritesNothing(int32_t id);
    // DefineButton with the transition sounds that get no definition left
    // out (logged).
    int DefineButtonOf(uint32_t id, ButtonClass* button);
    // Writes the bitmap's tag, chosen by its encodings and alpha plane
    // (bitmap_tags.cpp); then releases what the bitmap can make again. A bitmap
    // whose file cannot be read is logged and written as a transparent
    // placeholder, so the movie is still made. 0 when encoding fails.
    int DefineBitmap(uint32_t id, BitmapClass* bitmap);
    // Writes the queued init actions, smallest order first. 0 on failure.
    int FlushInitActions();
    void PickJpegQuality();
    void WriteHeader();
    // Whether the character of an id that is not temporary is defined
    // already; temporary ids are defined at every use and never marked.
    int IsWritten(uint32_t id);
    void MarkWritten(uint32_t id);
    // 1 when the id is written and its character references nothing.
    int IsWrittenLeaf(uint32_t id);
    // 1 when every id the entry's character references is a written leaf
    // (none at all included): nothing needs to be defined before it. 0 for
    // clips and buttons, which are always walked.
    int NeedsOnlyWrittenLeaves(DictionaryEntry* entry);

    // 0 while nothing failed; else kFlashErrorNoMemory or kFlashErrorGenerate.
    int FailureCode() const;

    // --- fields ------------------------------------------------------------
    MovieClipClass* rootClip = nullptr;
    FlashWriterClass writer;
    // The ids already defined, one bit each: every id that is not temporary
    // lies below 0x10000, and the definition of every placement asks.
    static constexpr uint32_t kWrittenBitIds = 0x10000;
    uint8_t writtenBits[kWrittenBitIds / 8] = {};
    // Of the written ids, whether the character references nothing (its
    // CollectIds lists no id), found when first asked (IsWrittenLeaf).
    uint8_t leafKnownBits[kWrittenBitIds / 8] = {};
    uint8_t leafBits[kWrittenBitIds / 8] = {};
    MFileClass pendingInit;  // MovieClipClass* whose init actions are queued
    uint32_t pendingCount = 0;
    MFileClass dependencies;  // scratch of DictionaryClass::CollectDependencies
    uint32_t frameCounter = 0;
    int32_t imageQuality = 255;
    FlashStreamState rootStream = {-1, {}};
    FlashStreamState spriteStream = {-1, {}};
    FlashStreamState* currentStream = &rootStream;
    int protect = 0;
    int compressionLevel = 9;
    EnvStoreClass* env = nullptr;
    // The movie's FileAttributes (a raw tag of an imported movie): written
    // as the first tag after the header, wherever its record stands; later
    // ones are dropped.
    NativeObjectClass* fileAttributes = nullptr;
    int outOfMemory = 0;
    int definitionFailed = 0;

private:
    int WriteRootRecord(ControlRecord* record, int* frameDone);
    int WriteSpriteRecord(ControlRecord* record);
    int DefineScriptInPlace(uint32_t id);
    // The kinds whose encoders come with their characters (bitmaps, fonts,
    // texts, text fields, sounds, raw tags): flash_output_media.cpp.
    int DefineMediaKind(MovieObjectClass* object, uint32_t id);
    // A raw tag: its bytes as they are, when it is meant for Flash.
    int WriteNative(NativeObjectClass* native);
    int BeginSoundStream(const AudioRecord& record);
    int WriteSoundStreamFrame(const AudioRecord& record);
    int JpegQualityOf(MovieObjectClass* object);
    void LogError(const char16_t* format, ...);
};
