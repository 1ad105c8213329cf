// Output families. Every family is generated as the same Flash movie; the
// family chooses the HTTP content type, the cache-file extension, the debug
// overlay template and the default plug-in page.
#pragma once

enum familytype : int {
    FAMILY_FLASH = 0,  // "flash", "swf"
    FAMILY_PDF = 1,    // "pdf"
    FAMILY_TEXT = 2,   // "text"
    FAMILY_SVG = 3,    // "svg"
    FAMILY_HTML = 4,   // "html"
    FAMILY_MML = 5,    // "mml"
    FAMILY_OTHER = 6,  // any other word
};

constexpr int kFamilyCount = 7;

struct FamilyInfo {
    const char16_t* contentType;     // HTTP content type of the response
    const char16_t* cacheExtension;  // cache files are written and found with it ("" none)
    const char16_t* debugTemplate;   // overlay template in the bin directory, null none
    int builtInOverlay;              // 1: the built-in markup when the template fails
    const char16_t* pluginPage;      // default plug-in page in the bin directory
};

// The family of a word: null or empty 0; "flash" and "swf" 0, "pdf" 1,
// "text" 2, "svg" 3, "html" 4, "mml" 5 (case-insensitive); any other word 6.
int StringToFamilyType(const char16_t* word);

// The table row of a family; numbers outside 0..6 give the row of 6.
const FamilyInfo& GetFamilyInfo(int family);

// 1 when the family number lies in 0..6.
inline int IsFamilyType(int family) { return family >= 0 && family < kFamilyCount; }
