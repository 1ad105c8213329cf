// FindOrCreateFont: the font character a text asks for, shared through the
// dictionary by the key of the request.
#include "movie/text/text_composition.h"

#include <new>

#include "engine/env_store.h"
#include "foundation/string_functions.h"
#include "movie/dictionary.h"
#include "movie/font/font.h"

FontClass* FindOrCreateFont(const char16_t* face, int32_t style, int32_t charset, DictionaryClass* dictionary,
                            EnvStoreClass* environment)
{
    if (!face) face = u"";
    ObjectKey key;
    FontClass::MakeKey(&key, face, style, charset);
    if (dictionary) {
        MovieObjectClass* found = dictionary->FindObjectByKey(&key);
        if (found && found->kind == OBJECT_FONT) return static_cast<FontClass*>(found);
    }

    FontClass* font = new (std::nothrow) FontClass(environment ? environment->fontstore : nullptr);
    if (!font) return nullptr;
    if (!font->Open(face, style, charset, 1)) {
        if (environment) environment->Log(1, -1, kTextFontErrorCode, u"Error creating font '%ls'", face);
        font->Delete(1);
        return nullptr;
    }
    // Device-font names ("_sans", ...) always stand for some other face.
    if (environment && face[0] != u'_' && !llStrCmpInsensitiveW(font->info.faceName, face))
        environment->Log(2, -1, kTextFontWarningCode, u"Font '%ls' not found - using '%ls'", face, font->info.faceName);
    if (!dictionary) return font;  // (callers without a dictionary own the font)
    int32_t id = -1;
    int added = dictionary->Add(font, 0, &id, nullptr, nullptr, 1, nullptr);
    if (added != DICT_ADDED) {
        font->Delete(1);
        return nullptr;
    }
    return font;
}
