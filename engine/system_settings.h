// The system.* settings: one entry per setting with its name, kind, default
// and the code that reads it. Readers take the name and the default from
// here, SetSystemDefaults seeds the marked ones into every session, the
// information page lists the shown ones, and a test holds docs/variables.md
// and the shipped bin/korvanix.system.settings to this table.
#pragma once

#include <cstddef>

// Tells a reader how to turn an entry's stored text into a value; only Number and Flag entries
// carry a meaningful `number`, and every Text and Words entry in the table has 0 there.
enum class SettingKind : unsigned char {
    Number,  // a number, read floored
    Flag,    // 0 or 1
    Text,    // free text
    // Split at each ',' with no other separator, so kLog's default "errors,warnings" reads as the
    // two words "errors" and "warnings".
    Words,   // a list of words separated by ','
};

// One row of the table, filled in at compile time and never changed. Where `text` is set on a
// Number or Flag entry, `number` holds the same default already parsed. For example,
// kImageEncodeQuality pairs u"80" with 80 and kFontCharset pairs u"-1" with -1. Every entry marked
// `seeded` has a non-null `text`, so seeding always has something to store. Each entry whose
// `text` is nullptr has `seeded` false.
struct SystemSetting {
    // Every name in the table is written in lower case. `shown` carries the mixed-case spelling,
    // so "system.zlibcompression" appears on the page as "System.ZLIBCompression".
    const char16_t* name;  // as stored; lookups ignore case
    SettingKind kind;
    const char16_t* text;   // the default as the settings file writes it; nullptr: unset
    // For a Flag this is 0 or 1 and matches `text`, as with kMmlWarnUnknownTags (u"1", 1). For an
    // entry without `text` it stays 0 and stands for no default.
    double number;          // the default of a Number or Flag
    bool seeded;            // SetSystemDefaults stores `text` in every session
    // Independent of `seeded`. kFontMapSans is listed but not seeded, and kVersion is neither
    // listed nor seeded while still being shown.
    bool listed;            // the shipped settings file shows it
    const char16_t* shown;  // its name on the information page; nullptr: not shown
    // Free text naming one or more source files, comma-separated where several read the setting. A
    // parenthesis may add a name, as in kDebug's "(media.debug)".
    const char* readBy;     // the code that reads it
};

namespace setting {

// The entries and the list below keep their hand-made wrapping.
// clang-format off
// The information page's settings first, in its order.
inline constexpr SystemSetting kVersion{u"system.version", SettingKind::Text, nullptr, 0, false, false,
                                        u"System.Version", "korvane/global_settings.cpp sets it"};
inline constexpr SystemSetting kImageEncodeFlags{u"system.imageencodeflags", SettingKind::Number, u"7", 7, true, true,
                                                 u"System.ImageEncodeFlags", "markup/tag_image.cpp"};
inline constexpr SystemSetting kImageEncodeQuality{u"system.imageencodequality", SettingKind::Number, u"80", 80,
                                                   true, true, u"System.ImageEncodeQuality",
                                                   "media/bitmap_settings.cpp, swf/flash_output.cpp"};
// Sits among the information page's entries in kSystemSettings, yet its `shown` is nullptr, so the
// page leaves it out while sessions still get its seeded "0".
inline constexpr SystemSetting kImagePixelResample{u"system.imagepixelresample", SettingKind::Number, u"0", 0, true,
                                                   true, nullptr, "nothing"};
inline constexpr SystemSetting kImageSmooth{u"system.imagesmooth", SettingKind::Number, u"0", 0, true, true,
                                            u"System.ImageSmooth", "media/bitmap_settings.cpp"};
inline constexpr SystemSetting kImageResampleMethod{u"system.imageresamplemethod", SettingKind::Number, u"2", 2,
                                                    true, true, u"System.ImageResampleMethod",
                                                    "media/bitmap_settings.cpp"};
// Seeded deferred: the font store's default family when there is one.
inline constexpr SystemSetting kFontName{u"system.fontname", SettingKind::Text, u"Arial", 0, true, true,
                                         u"System.FontName", "movie/media_input.cpp"};
inline constexpr SystemSetting kFontSize{u"system.fontsize", SettingKind::Number, u"320", 320, true, true,
                                         u"System.FontSize", "movie/media_input.cpp"};
// A Words setting whose seeded default is an empty text rather than nullptr, so seeding still
// stores it in every session.
inline constexpr SystemSetting kFontStyle{u"system.fontstyle", SettingKind::Words, u"", 0, true, true,
                                          u"System.FontStyle", "movie/media_input.cpp"};
// Its default has the same '#' followed by eight hex digits form that an expression printing a
// colour produces.
inline constexpr SystemSetting kFontColor{u"system.fontcolor", SettingKind::Text, u"#ff000000", 0, true, true,
                                          u"System.FontColor", "movie/media_input.cpp"};
inline constexpr SystemSetting kFontCharset{u"system.fontcharset", SettingKind::Number, u"-1", -1, true, true,
                                            u"System.FontCharset", "movie/media_input.cpp, markup/tag_font.cpp"};
// Shown and listed but with no default, so the settings file writes it unset and no session is
// seeded with it. The same holds for kFontMapSerif and kFontMapTypewriter.
inline constexpr SystemSetting kFontMapSans{u"system.fontmapsans", SettingKind::Text, nullptr, 0, false, true,
                                            u"System.FontMapSans", "korvane/global_settings.cpp"};
inline constexpr SystemSetting kFontMapSerif{u"system.fontmapserif", SettingKind::Text, nullptr, 0, false, true,
                                             u"System.FontMapSerif", "korvane/global_settings.cpp"};
inline constexpr SystemSetting kFontMapTypewriter{u"system.fontmaptypewriter", SettingKind::Text, nullptr, 0, false,
                                                  true, u"System.FontMapTypewriter", "korvane/global_settings.cpp"};
inline constexpr SystemSetting kZlibCompression{u"system.zlibcompression", SettingKind::Number, u"6", 6, true, true,
                                                u"System.ZLIBCompression",
                                                "media/video_import.cpp, swf/flash_output.cpp"};
inline constexpr SystemSetting kMmlTagRequired{u"system.mmltagrequired", SettingKind::Flag, u"0", 0, true, true,
                                               u"System.MMLTagRequired", "media/flash_media_input.cpp"};
inline constexpr SystemSetting kMmlWarnUnknownTags{u"system.mmlwarnunknowntags", SettingKind::Flag, u"1", 1, true,
                                                   true, u"System.MMLWarnUnknownTags", "markup/mml_media_input.cpp"};
// Seeded as one text; a reader splits it into words at ',' as SettingKind::Words says.
inline constexpr SystemSetting kLog{u"system.log", SettingKind::Words, u"errors,warnings", 0, true, true,
                                    u"System.Log", "engine/session_log.cpp, host/korvanix_properties.cpp"};
// The `readBy` text is joined from two literals, naming three readers.
inline constexpr SystemSetting kLogTo{u"system.logto", SettingKind::Words, u"file,media", 0, true, true,
                                      u"System.LogTo",
                                      "engine/log_file.cpp, korvane/korvane_debug_window.cpp, "
                                      "host/korvanix_properties.cpp"};
// Neither seeded nor listed, and without a default, yet it has a name on the information page.
// kIEOptimizationAvoid below is set the same way.
inline constexpr SystemSetting kIEOptimization{u"system.ieoptimization", SettingKind::Text, nullptr, 0, false, false,
                                               u"System.IEOptimization", "host/korvanix_component.cpp"};
inline constexpr SystemSetting kIEOptimizationAvoid{u"system.ieoptimizationavoid", SettingKind::Text, nullptr, 0,
                                                    false, false, u"System.IEOptimizationAvoid",
                                                    "host/korvanix_component.cpp"};
// The last entry with a `shown` name. Every entry after it in kSystemSettings has `shown` nullptr.
// It is listed without a default, so its `number` of 0 means nothing.
inline constexpr SystemSetting kCompatibility{u"system.compatibility", SettingKind::Number, nullptr, 0, false, true,
                                              u"System.Compatibility", "movie/session_defaults.cpp"};

// The rest.
inline constexpr SystemSetting kLogMaxBytes{u"system.logmaxbytes", SettingKind::Number, u"10485760", 10485760,
                                            false, true, nullptr, "engine/log_file.cpp"};
// From here on no entry is seeded, so a session holds such a setting only when something sets it.
// A reader then falls back to the default in this table.
inline constexpr SystemSetting kDebug{u"system.debug", SettingKind::Flag, u"0", 0, false, true, nullptr,
                                      "movie/session_defaults.cpp (media.debug)"};
inline constexpr SystemSetting kDebugFullPaths{u"system.debugfullpaths", SettingKind::Flag, u"0", 0, false, true,
                                               nullptr, "korvane/korvane_debug_window.cpp"};
inline constexpr SystemSetting kCacheMaxFiles{u"system.cachemaxfiles", SettingKind::Number, u"10000", 10000, false,
                                              true, nullptr, "korvane/korvane_cache.cpp"};
inline constexpr SystemSetting kCacheMaxBytes{u"system.cachemaxbytes", SettingKind::Number, u"536870912", 536870912,
                                              false, true, nullptr, "korvane/korvane_cache.cpp"};
inline constexpr SystemSetting kCompress{u"system.compress", SettingKind::Number, u"0", 0, false, true, nullptr,
                                         "movie/session_defaults.cpp (media.compress)"};
inline constexpr SystemSetting kProtect{u"system.protect", SettingKind::Flag, u"0", 0, false, true, nullptr,
                                        "movie/session_defaults.cpp (media.protect)"};
// A Text default that is not seeded, unlike kFontName, which is seeded.
inline constexpr SystemSetting kFlashCodepage{u"system.flash.codepage", SettingKind::Text, u"ansi", 0, false, true,
                                              nullptr, "movie/session_defaults.cpp (media.flash.codepage)"};
inline constexpr SystemSetting kImageMaxPixels{u"system.imagemaxpixels", SettingKind::Number, u"67108864", 67108864,
                                               false, true, nullptr, "media/bitmap.cpp"};
// The only entry after kCompatibility that is neither listed nor shown, nor has a default. Apart
// from its name and kind, only `readBy` is filled in.
inline constexpr SystemSetting kAutoLayout{u"system.autolayout", SettingKind::Text, nullptr, 0, false, false,
                                           nullptr, "markup/mml_media_input.cpp"};
inline constexpr SystemSetting kFlashTextMarkup{u"system.flashtextmarkup", SettingKind::Flag, u"1", 1, false, true,
                                                nullptr, "media/flash_media_input.cpp"};
// The same default as kImageMaxPixels and kHttpMaxSize, repeated in both `text` and `number`. A
// change must touch both fields of the one entry.
inline constexpr SystemSetting kMaxFileSize{u"system.maxfilesize", SettingKind::Number, u"67108864", 67108864,
                                            false, true, nullptr, "engine/input_limits.cpp"};
inline constexpr SystemSetting kMaxTagText{u"system.maxtagtext", SettingKind::Number, u"1000000", 1000000, false,
                                           true, nullptr, "engine/input_limits.cpp"};
// Its default matches kMaxTagText's, but the two are separate entries read in different files.
inline constexpr SystemSetting kMaxFlashTags{u"system.maxflashtags", SettingKind::Number, u"1000000", 1000000,
                                             false, true, nullptr, "media/flash_media_input.cpp"};
// Seconds.
inline constexpr SystemSetting kHttpTimeout{u"system.http.timeout", SettingKind::Number, u"10", 10, false, true,
                                            nullptr, "engine/http_client.cpp"};
// Not seeded and listed, like every entry in this second group except kAutoLayout.
inline constexpr SystemSetting kHttpDeadline{u"system.http.deadline", SettingKind::Number, u"60", 60, false, true,
                                             nullptr, "engine/http_client.cpp"};
// Bytes.
inline constexpr SystemSetting kHttpMaxSize{u"system.http.maxsize", SettingKind::Number, u"67108864", 67108864,
                                            false, true, nullptr, "engine/http_client.cpp"};
// The last entry. kSystemSettings must end with it too, since a test holds the docs and the
// shipped settings file to that array.
inline constexpr SystemSetting kHttpMaxHeader{u"system.http.maxheader", SettingKind::Number, u"65536", 65536, false,
                                              true, nullptr, "engine/http_client.cpp"};

}  // namespace setting

// Every setting, the information page's first in its order.
inline constexpr const SystemSetting* kSystemSettings[] = {
    &setting::kVersion,          &setting::kImageEncodeFlags,  &setting::kImageEncodeQuality,
    &setting::kImagePixelResample, &setting::kImageSmooth,     &setting::kImageResampleMethod,
    &setting::kFontName,         &setting::kFontSize,          &setting::kFontStyle,
    &setting::kFontColor,        &setting::kFontCharset,       &setting::kFontMapSans,
    &setting::kFontMapSerif,     &setting::kFontMapTypewriter, &setting::kZlibCompression,
    &setting::kMmlTagRequired,   &setting::kMmlWarnUnknownTags, &setting::kLog,
    &setting::kLogTo,            &setting::kIEOptimization,    &setting::kIEOptimizationAvoid,
    &setting::kCompatibility,    &setting::kLogMaxBytes,       &setting::kDebug,
    &setting::kDebugFullPaths,   &setting::kCacheMaxFiles,     &setting::kCacheMaxBytes,
    &setting::kCompress,         &setting::kProtect,           &setting::kFlashCodepage,
    &setting::kImageMaxPixels,   &setting::kAutoLayout,        &setting::kFlashTextMarkup,
    &setting::kMaxFileSize,      &setting::kMaxTagText,        &setting::kMaxFlashTags,
    &setting::kHttpTimeout,      &setting::kHttpDeadline,      &setting::kHttpMaxSize,
    &setting::kHttpMaxHeader,
};
// clang-format on
