// FontStore: resolving a requested face to an available one, the default
// families and the font-file lookup.
#include "movie/font/font_store.h"

#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

constexpr int kKeyChars = 96;

// Copies at most 63 characters of the name, trimmed of blanks and control
// characters at both ends.
void TrimmedName(const char16_t* from, const char16_t* to, char16_t* out)
{
    while (from < to && *from <= 32) from++;
    while (to > from && to[-1] <= 32) to--;
    // With the list "Serif| Arial  |Sans", the span between the bars yields "Arial".
    int n = 0;
    while (from < to && n < kFontFaceChars) out[n++] = *from++;
    // A cut may leave blanks at the new end.
    while (n > 0 && out[n - 1] <= 32) n--;
    out[n] = 0;
}

}  // namespace

// Tries up to three keys in turn: the exact style and charset, then the style with any charset
// (-1), then plain style with any charset, skipping repeats. Style 1 with charset 0 tries (1,0),
// (1,-1) and (0,-1); style 0 with charset -1 tries only (0,-1). The first key mapped to a nonzero
// value wins, and a null value only tests existence. The caller holds a lock.
int FontStore::FontFileLookup(const char16_t* face, int32_t style, int32_t charset, char16_t* value, int valueChars)
{
    if (!fileMapping) return 0;
    struct Try {
        int32_t style;
        int32_t charset;
    } tries[3] = {{style, charset}, {style, -1}, {0, -1}};
    int count = 1;
    if (charset != -1) count = 2;
    if (style != 0) tries[count++] = {0, -1};
    char16_t key[kKeyChars];
    for (int i = 0; i < count; ++i) {
        FontKeyMake(key, kKeyChars, face, tries[i].style, tries[i].charset);
        uintptr_t found = 0;
        if (fileMapping->mfind(key, &found) && found) {
            // valueChars * 2 turns the character count into the byte limit the copy takes.
            if (value) llStrCopyNW(value, reinterpret_cast<const char16_t*>(found), valueChars * 2);
            return 1;
        }
    }
    return 0;
}

int FontStore::FontFileExists(const char16_t* face, int32_t style, int32_t charset)
{
    // Runs the font-file scan before looking. The Now variant assumes the scan is done, and
    // ResolveFaceNow calls that variant.
    EnsureScanned();
    return FontFileExistsNow(face, style, charset);
}

int FontStore::FontFileExistsNow(const char16_t* face, int32_t style, int32_t charset)
{
    if (!EnterRead()) return 0;
    int found = FontFileLookup(face, style & 3, charset, nullptr, 0);
    LeaveRead();
    return found;
}

// The caller holds the writer lock.
int FontStore::FontFileFind(const char16_t* face, int32_t style, int32_t charset, FontInfo* info, FontSource* source)
{
    const int kValueChars = 1024 + 16;
    char16_t* value = static_cast<char16_t*>(llMemAlloc(kValueChars * sizeof(char16_t)));
    if (!value) return 0;
    // Returns 0 when an allocation fails, no key matches, or FontFileOpen fails.
    int ok = 0;
    if (FontFileLookup(face, style, charset, value, kValueChars)) {
        char16_t* path = static_cast<char16_t*>(llMemAlloc(kValueChars * sizeof(char16_t)));
        if (path) {
            int32_t index = 0;
            // Splits the mapping value into the file path and the face index within that file.
            FontFileValueParse(value, path, kValueChars, &index);
            ok = FontFileOpen(face, path, index, style, charset, info, source);
            llMemFree(path);
        }
    }
    llMemFree(value);
    return ok;
}

int FontStore::ResolveFace(const char16_t* face, int32_t style, int32_t charset, char16_t* resolved, int registerFlag)
{
    // The default families are loaded first, since a face that is not available falls back to one
    // of them.
    EnsureFamilies();
    return ResolveFaceNow(face, style, charset, resolved, registerFlag);
}

int FontStore::ResolveFaceNow(const char16_t* face, int32_t style, int32_t charset, char16_t* resolved,
                              int registerFlag)
{
    // The resolution order is: the cached face mapping, then installed system fonts, then font
    // files, then a default family. Returns FONT_RESOLVE_NONE when none applies.
    if (!face || !FontCharsetIsValid(charset)) return FONT_RESOLVE_NONE;
    style &= 3;
    char16_t requestKey[kKeyChars];
    FontKeyMake(requestKey, kKeyChars, face, style, charset);
    char16_t result[kFontFaceChars + 1];
    result[0] = 0;

    int known = 0;
    if (EnterRead()) {
        uintptr_t value = 0;
        if (faceMapping && faceMapping->mfind(requestKey, &value) && value) {
            FontKeyParse(reinterpret_cast<const char16_t*>(value), result, kFontFaceChars + 1);
            known = 1;
        }
        LeaveRead();
    }

    if (!known) {
        if ((sourceFlags & FONT_SOURCE_SYSTEM_FONTS) && GdiFontExists(face, style, charset)) {
            llStrCopyNW(result, face, int(sizeof result));
        } else if ((sourceFlags & FONT_SOURCE_FONT_FILES) && FontFileExistsNow(face, style, charset)) {
            llStrCopyNW(result, face, int(sizeof result));
        } else {
            if (!(sourceFlags & FONT_SOURCE_DEFAULT_FAMILIES)) return FONT_RESOLVE_NONE;
            char16_t wanted[kFontFaceChars + 1];
            llStrCopyNW(wanted, face, int(sizeof wanted));
            int chosen = 0;
            // Chooses the first default family whose text contains the request, ignoring case;
            // when none does, family 0 is used.
            for (int i = 0; i < 3; ++i) {
                if (families[i] && llStrStrInsensitiveW(families[i], wanted)) {
                    chosen = i;
                    break;
                }
            }
            if (!families[chosen]) return FONT_RESOLVE_NONE;
            llStrCopyNW(result, families[chosen], int(sizeof result));
        }
        // A fresh resolution is stored only when registerFlag is set. The key is checked again
        // under the writer lock, since another thread may have registered it meanwhile, and at
        // most kFontMaxResolutions entries are added. If madd fails, the copied value is freed.
        if (registerFlag && EnterWrite()) {
            uintptr_t value = 0;
            if (faceMapping && !faceMapping->mfind(requestKey, &value) && resolutionCount < kFontMaxResolutions) {
                char16_t valueKey[kKeyChars];
                FontKeyMake(valueKey, kKeyChars, result, style, charset);
                char16_t* copy = llStrDupW(valueKey);
                if (copy && faceMapping->madd(requestKey, uintptr_t(copy)))
                    resolutionCount++;
                else
                    llMemFree(copy);
            }
            LeaveWrite();
        }
    }
    if (resolved) llStrCopyNW(resolved, result, 2 * (kFontFaceChars + 1));
    // Both names are cut to the same length before comparing, so an over-long request still counts
    // as found when the result is its truncation. FACE means the request itself was found; FAMILY
    // means another face replaced it.
    char16_t wanted[kFontFaceChars + 1];
    llStrCopyNW(wanted, face, int(sizeof wanted));
    return llStrCmpInsensitiveW(result, wanted) ? FONT_RESOLVE_FACE : FONT_RESOLVE_FAMILY;
}

int FontStore::SetDefaultFamily(int index, const char16_t* list)
{
    EnsureFamilies();
    return ChooseFamily(index, list);
}

// Keeps the first name in the '|'-separated list that resolves to itself (style 0, any charset,
// not registered), replacing the previous choice. Returns 0 when none qualifies or the copy fails,
// leaving the old family in place. A null list means the built-in defaults for that index.
int FontStore::ChooseFamily(int index, const char16_t* list)
{
    if (index < 0 || index >= 3) return 0;
    if (!list) list = kFontDefaultFamilies[index];
    const char16_t* p = list;
    while (1) {
        const char16_t* end = llStrChrW(p, u'|');
        if (!end) end = p + llStrLenW(p);
        char16_t name[kFontFaceChars + 1];
        TrimmedName(p, end, name);
        if (name[0] && ResolveFaceNow(name, 0, -1, nullptr, 0) == FONT_RESOLVE_FACE) {
            char16_t* copy = llStrDupW(name);
            if (!copy) return 0;
            llMemFree(families[index]);
            families[index] = copy;
            return 1;
        }
        if (!*end) break;
        p = end + 1;
    }
    return 0;
}

const char16_t* FontStore::GetDefaultFamily(int index)
{
    EnsureFamilies();
    // Out-of-range indexes read family 0; the result is null if that family was never chosen.
    if (index < 0 || index >= 3) index = 0;
    return families[index];
}
