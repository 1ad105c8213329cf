// The include road: every document merged into a movie clip (a page's
// template, a file named by Include or <Include>, a <MovieClip>, generated
// markup, an imported Flash movie) enters through one of these factories.
// Each checks the include stack, makes the right media input, binds it to the
// movie, parses everything into the target clip and destroys the input.
//
// Common arguments: flags are the include flags (MediaInputFlags); format is
// the default text format to inherit (null: built from the variables);
// scale is twips per markup unit (20.0 for pixels); frame is the frame of the
// target clip the content goes to (its end, or its start with
// MEDIA_AT_FRAME_START); target null means the dictionary's root entry.
// Each returns 1, or 0 after logging the cause (a parse that fails has been
// logged by the parser). The include stack is always restored.
//
// Expansion: each road expands the markup exactly once before the pre-pass
// (and once more, from the same source, when the pre-pass defined
// variables). Callers pass markup unexpanded.
#pragma once

#include <cstdint>

#include "movie/media_input.h"

class XMLReaderClass;

// Markup held as wide text (terminated). With expand the text goes through
// the environment's template substitution; generated markup passes 0 and is
// then not expanded at all (also not after the pre-pass).
// Source names beginning with "*/" name no file: they are never refused as
// include loops and show without the "*/".
int ParseMMLMedia(int expand, const char16_t* text, const char16_t* sourceName, const char16_t* stopTag, uint32_t flags,
                  const MMLTextFormat* format, double scale, uint32_t frame, DictionaryEntry* target,
                  DictionaryClass* dictionary, EnvStoreClass* environment);

// Markup already loaded into a reader (also the reader of an enclosing
// document, positioned inside it, for an inline <MovieClip>). The source is
// the document text before expansion, used when the pre-pass defined
// variables (null: the document is not expanded again).
int ParseMMLDocument(XMLReaderClass* reader, const char16_t* sourceName, const char16_t* stopTag, uint32_t flags,
                     const MMLTextFormat* format, double scale, uint32_t frame, DictionaryEntry* target,
                     DictionaryClass* dictionary, EnvStoreClass* environment, const char16_t* source = nullptr);

// A file, markup or a Flash movie by its first bytes. The path is resolved
// already; the same path may not be on the include stack.
int ParseFileMedia(const char16_t* path, uint32_t flags, const MMLTextFormat* format, double scale, uint32_t frame,
                   DictionaryEntry* target, DictionaryClass* dictionary, EnvStoreClass* environment);

// A document held in memory, `size` bytes: UTF-16 markup (a zero character
// ends it earlier) or a Flash movie. Nothing past `size` is read.
int ParseMemoryMedia(const void* data, uint32_t size, const char16_t* sourceName, uint32_t flags,
                     const MMLTextFormat* format, double scale, uint32_t frame, DictionaryEntry* target,
                     DictionaryClass* dictionary, EnvStoreClass* environment);

// Documents inside documents (includes, inline and file clips, memory
// documents) go at most this deep: each level parses on the stack, so a
// deeper one is refused with error 18 and its tag fails like any document
// that cannot be opened.
constexpr uint32_t kMaxMediaNesting = 256;

// 1 when exactly this name (compared case-sensitively: file names differ by
// case here) is on the environment's include stack.
int IsIncludedExactly(EnvStoreClass* environment, const char16_t* name);
