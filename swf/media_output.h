// MediaOutputClass: the output that the engine's Generate drives over the
// root clip and the dictionary. The Flash output is its only implementation
// (every output family is written as a Flash movie).
#pragma once

#include <cstdint>

class DictionaryClass;
class EnvStoreClass;
struct DictionaryEntry;

class MediaOutputClass {
public:
    MediaOutputClass();
    virtual ~MediaOutputClass();
    MediaOutputClass(const MediaOutputClass&) = delete;
    MediaOutputClass& operator=(const MediaOutputClass&) = delete;

    // Slot 0: destroys the output; bit 0 of the flags also frees its memory
    // (objects made with new).
    virtual void Delete(int flags);
    // Slot 1: keeps the root entry; 0 when it is null.
    virtual int SetEnvironment(DictionaryEntry* root);
    // Slot 2: reads the stage and encoding settings from the variables.
    virtual int ReadSettings(EnvStoreClass* environment) = 0;
    // Slot 3: stage 600 x 400 twips, 12 frames per second, colour 0xEEEEEE;
    // 0 unless a dictionary and a root entry are set.
    virtual int Reset();
    // Slot 4: the next frame: 1 written, 0 all written, -1 failed.
    virtual int WriteFrame() = 0;
    // Slot 5: every frame; 1, or 0 on the first failure.
    virtual int WriteAllFrames() = 0;
    // Slot 6: closes the movie.
    virtual int Finish() = 0;
    // Slot 7: the finished bytes, kept by the output.
    virtual const uint8_t* GetData(uint32_t* size) = 0;
    // Slot 8: the finished bytes, handed to the caller (free with llMemFree).
    virtual uint8_t* GetDataAndSize(uint32_t* size) = 0;

    void SetDictionary(DictionaryClass* dict) { dictionary = dict; }

    // --- fields ------------------------------------------------------------
    DictionaryClass* dictionary = nullptr;
    DictionaryEntry* rootEntry = nullptr;
    int32_t width = 600;   // twips
    int32_t height = 400;  // twips
    float frameRate = 12.0f;
    uint32_t backgroundColor = 0xEEEEEE;  // 0xAARRGGBB
    int32_t zlibLevel = 6;                // lossless bitmaps
};
