// The attribute table of every element and the check of a start tag
// against it.
#include "markup/element_attributes.h"

#include "foundation/formatter.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_audit.h"
#include "markup/attribute_parsers.h"
#include "media/bitmap_settings.h"

namespace {

// One-letter aliases for the attribute kinds keep each row of the tables below short; they are
// constants of this unnamed namespace and are used only in this file.
constexpr MMLAttributeKind N = MML_ATTR_NUMBER;
constexpr MMLAttributeKind P = MML_ATTR_PAIR;
constexpr MMLAttributeKind C = MML_ATTR_COLOUR;
constexpr MMLAttributeKind W = MML_ATTR_WORD;
constexpr MMLAttributeKind F = MML_ATTR_FLAGS;
constexpr MMLAttributeKind T = MML_ATTR_TEXT;

// Words whose readers say themselves what they make of a value of none
// (attribute_parsers.h) carry no words here.
#define NO_WORDS nullptr, nullptr

// The keys name the entries of the tables (element_attributes.h).
constexpr bool Named(const MMLAttribute& entry, const char16_t* name)
{
    // Compares character by character, case and all, and stops at the first difference or at the
    // end of the entry's name. The names match only when both end at the same place. With entry
    // "pos" and name "pos1", i stops at 3, where the entry holds 0 and the name holds '1', so the
    // result is false. Being constexpr, it serves the static_asserts below.
    size_t i = 0;
    while (entry.name[i] && entry.name[i] == name[i]) ++i;
    // Equal here means both strings ended together, or both hold the same character where the
    // entry's own characters ran out.
    return entry.name[i] == name[i];
}
// The entry at the enum key's index must bear the name, so reordering a table or its key enum
// without the other fails to compile.
#define KEYED(table, Key, key, name) Named(table[size_t(Key::key)], name)

// The words a placement's flags hold, and what the tag makes of another.
#define PLACE_FLAG_WORDS u"define noplace mask"
// The "instead" part of a message for a flags value that holds words outside its list: the unknown
// items are reported as ignored.
constexpr const char16_t* kIgnored = u"ignored";

// The transform's attributes come first, in the order of kTransform, so
// that its readers read either table by the same keys.
constexpr MMLAttribute kPlacement[] = {
    {u"pos", P, NO_WORDS},       {u"angle", N, NO_WORDS},  {u"scale", P, NO_WORDS},
    {u"matrix", T, NO_WORDS},    {u"alpha", N, NO_WORDS},  {u"brightness", N, NO_WORDS},
    {u"tint", T, NO_WORDS},      {u"cxform", T, NO_WORDS}, {u"id", T, NO_WORDS},
    {u"depth", T, NO_WORDS},     {u"size", P, NO_WORDS},   {u"placepoint", W, NO_WORDS},
    {u"instance", T, NO_WORDS},  {u"name", T, NO_WORDS},   {u"background", T, NO_WORDS},
    {u"ratio", N, NO_WORDS},     {u"export", T, NO_WORDS}, {u"flags", F, PLACE_FLAG_WORDS, kIgnored},
    {u"component", T, NO_WORDS},
};

// The same eight entries, in the same order and of the same kinds, as the first eight of
// kPlacement; TransformKeyed below asserts both tables at each key.
constexpr MMLAttribute kTransform[] = {
    {u"pos", P, NO_WORDS},   {u"angle", N, NO_WORDS},      {u"scale", P, NO_WORDS}, {u"matrix", T, NO_WORDS},
    {u"alpha", N, NO_WORDS}, {u"brightness", N, NO_WORDS}, {u"tint", T, NO_WORDS},  {u"cxform", T, NO_WORDS},
};

// A font style: bold, italic, both, or neither (regular).
#define FONT_STYLE_WORDS u"bold italic regular", u"taken as regular"

// Each entry gives a name, a kind, the words a value may hold, and the text a message uses for a
// value holding none of them. NO_WORDS leaves both of the last two null, so CheckWords skips the
// entry.
constexpr MMLAttribute kMedia[] = {
    {u"width", N, NO_WORDS},    {u"height", N, NO_WORDS},    {u"size", P, NO_WORDS},
    {u"color", C, NO_WORDS},    {u"framerate", N, NO_WORDS}, {u"version", N, NO_WORDS},
    {u"compress", T, NO_WORDS}, {u"protect", T, NO_WORDS},   {u"debug", T, NO_WORDS},
};
// Each key of MMLMediaKey must index the entry of its name.
static_assert(KEYED(kMedia, MMLMediaKey, width, u"width") && KEYED(kMedia, MMLMediaKey, height, u"height") &&
              KEYED(kMedia, MMLMediaKey, size, u"size") && KEYED(kMedia, MMLMediaKey, color, u"color") &&
              KEYED(kMedia, MMLMediaKey, framerate, u"framerate") && KEYED(kMedia, MMLMediaKey, version, u"version") &&
              KEYED(kMedia, MMLMediaKey, compress, u"compress") && KEYED(kMedia, MMLMediaKey, protect, u"protect") &&
              KEYED(kMedia, MMLMediaKey, debug, u"debug"));
// <Label> reads only its name.
constexpr MMLAttribute kLabel[] = {{u"name", T, NO_WORDS}};
static_assert(KEYED(kLabel, MMLLabelKey, name, u"name"));
// One table serves both <Var> and <Include>, so both key enums must put src at the same index, as
// the next two asserts check.
constexpr MMLAttribute kSrc[] = {{u"src", T, NO_WORDS}};
static_assert(KEYED(kSrc, MMLIncludeKey, src, u"src"));
static_assert(KEYED(kSrc, MMLVarKey, src, u"src"));
// A table of its own with the same single entry; only MMLShapeKey indexes it.
constexpr MMLAttribute kShape[] = {{u"src", T, NO_WORDS}};
static_assert(KEYED(kShape, MMLShapeKey, src, u"src"));
// The flags words join by literal concatenation into "pre html base define noplace mask", the
// placement's words plus the text's own. kText's "bounds" is text here, while kChart's is a pair.
constexpr MMLAttribute kText[] = {
    {u"font", T, NO_WORDS},          {u"face", T, NO_WORDS},
    {u"size", N, NO_WORDS},          {u"fontsize", N, NO_WORDS},
    {u"style", W, FONT_STYLE_WORDS}, {u"fontstyle", W, FONT_STYLE_WORDS},
    {u"color", C, NO_WORDS},         {u"charset", N, NO_WORDS},
    {u"align", W, NO_WORDS},         {u"width", N, NO_WORDS},
    {u"bounds", T, NO_WORDS},        {u"leading", N, NO_WORDS},
    {u"spacing", N, NO_WORDS},       {u"flags", F, u"pre html base " PLACE_FLAG_WORDS, kIgnored},
    {u"charpos", T, NO_WORDS},       {u"src", T, NO_WORDS},
};
// Every key of MMLTextKey is checked, so the table and the enum must keep the same order from
// "font" through "src".
static_assert(KEYED(kText, MMLTextKey, font, u"font") && KEYED(kText, MMLTextKey, face, u"face") &&
              KEYED(kText, MMLTextKey, size, u"size") && KEYED(kText, MMLTextKey, fontsize, u"fontsize") &&
              KEYED(kText, MMLTextKey, style, u"style") && KEYED(kText, MMLTextKey, fontstyle, u"fontstyle") &&
              KEYED(kText, MMLTextKey, color, u"color") && KEYED(kText, MMLTextKey, charset, u"charset") &&
              KEYED(kText, MMLTextKey, align, u"align") && KEYED(kText, MMLTextKey, width, u"width") &&
              KEYED(kText, MMLTextKey, bounds, u"bounds") && KEYED(kText, MMLTextKey, leading, u"leading") &&
              KEYED(kText, MMLTextKey, spacing, u"spacing") && KEYED(kText, MMLTextKey, flags, u"flags") &&
              KEYED(kText, MMLTextKey, charpos, u"charpos") && KEYED(kText, MMLTextKey, src, u"src"));
// Here "size" is a pair, unlike kText's number, and the flags list adds the field's own words to
// the placement's.
constexpr MMLAttribute kTextField[] = {
    {u"size", P, NO_WORDS},
    {u"font", T, NO_WORDS},
    {u"face", T, NO_WORDS},
    {u"style", W, FONT_STYLE_WORDS},
    {u"fontstyle", W, FONT_STYLE_WORDS},
    {u"color", C, NO_WORDS},
    {u"charset", N, NO_WORDS},
    {u"fontsize", N, NO_WORDS},
    {u"flags", F, u"read pass mult wrap html bord nosel auto " PLACE_FLAG_WORDS, kIgnored},
    {u"variable", T, NO_WORDS},
    {u"var", T, NO_WORDS},
    {u"maxlength", N, NO_WORDS},
    {u"align", W, NO_WORDS},
    {u"margins", P, NO_WORDS},
    {u"indent", N, NO_WORDS},
    {u"leading", N, NO_WORDS},
    {u"outlines", T, NO_WORDS},
    {u"src", T, NO_WORDS},
};
// Every key of MMLTextFieldKey, in table order.
static_assert(
    KEYED(kTextField, MMLTextFieldKey, size, u"size") && KEYED(kTextField, MMLTextFieldKey, font, u"font") &&
    KEYED(kTextField, MMLTextFieldKey, face, u"face") && KEYED(kTextField, MMLTextFieldKey, style, u"style") &&
    KEYED(kTextField, MMLTextFieldKey, fontstyle, u"fontstyle") &&
    KEYED(kTextField, MMLTextFieldKey, color, u"color") && KEYED(kTextField, MMLTextFieldKey, charset, u"charset") &&
    KEYED(kTextField, MMLTextFieldKey, fontsize, u"fontsize") && KEYED(kTextField, MMLTextFieldKey, flags, u"flags") &&
    KEYED(kTextField, MMLTextFieldKey, variable, u"variable") && KEYED(kTextField, MMLTextFieldKey, var, u"var") &&
    KEYED(kTextField, MMLTextFieldKey, maxlength, u"maxlength") &&
    KEYED(kTextField, MMLTextFieldKey, align, u"align") && KEYED(kTextField, MMLTextFieldKey, margins, u"margins") &&
    KEYED(kTextField, MMLTextFieldKey, indent, u"indent") && KEYED(kTextField, MMLTextFieldKey, leading, u"leading") &&
    KEYED(kTextField, MMLTextFieldKey, outlines, u"outlines") && KEYED(kTextField, MMLTextFieldKey, src, u"src"));
// Its key assert comes further down, with kAutoLayout's and kOrigin's, before KEYED is undefined.
constexpr MMLAttribute kDefaultText[] = {
    {u"font", T, NO_WORDS},     {u"face", T, NO_WORDS},          {u"size", N, NO_WORDS},
    {u"fontsize", N, NO_WORDS}, {u"style", W, FONT_STYLE_WORDS}, {u"fontstyle", W, FONT_STYLE_WORDS},
    {u"charset", N, NO_WORDS},  {u"color", C, NO_WORDS},         {u"align", W, NO_WORDS},
    {u"leading", N, NO_WORDS},  {u"spacing", N, NO_WORDS},
};
// Keyed by MMLFontKey and checked with Named directly, after KEYED is gone.
constexpr MMLAttribute kFont[] = {
    {u"font", T, NO_WORDS},    {u"style", W, FONT_STYLE_WORDS}, {u"ascent", N, NO_WORDS}, {u"descent", N, NO_WORDS},
    {u"leading", N, NO_WORDS}, {u"charset", N, NO_WORDS},       {u"src", T, NO_WORDS},
};
// "encoding" is flags from "jpeg zlib nat". Its "encodingquality" is also listed in
// kImageSettings, and ImageSettingsListed requires it to be a number here and in kFillBitmap.
constexpr MMLAttribute kImage[] = {
    {u"src", T, NO_WORDS},
    {u"size", P, NO_WORDS},
    {u"resample", P, NO_WORDS},
    {u"encoding", F, u"jpeg zlib nat", kIgnored},
    {u"encodingquality", N, NO_WORDS},
    {u"fx", T, NO_WORDS},
    {u"maskrectex", T, NO_WORDS},
    {u"id", T, NO_WORDS},
};
// Every key of MMLImageKey. IMAGE_KEYED relies on these keys to read kFillBitmap's and kVideo's
// entries of the same names.
static_assert(KEYED(kImage, MMLImageKey, src, u"src") && KEYED(kImage, MMLImageKey, size, u"size") &&
              KEYED(kImage, MMLImageKey, resample, u"resample") && KEYED(kImage, MMLImageKey, encoding, u"encoding") &&
              KEYED(kImage, MMLImageKey, encodingquality, u"encodingquality") &&
              KEYED(kImage, MMLImageKey, fx, u"fx") && KEYED(kImage, MMLImageKey, maskrectex, u"maskrectex") &&
              KEYED(kImage, MMLImageKey, id, u"id"));
// The entries of kImage that give a field of the bitmap settings as a whole
// number (element_attributes.h).
constexpr MMLImageSetting kImageSettings[] = {
    {u"encodingquality", BitmapSettingsField::encodeQuality, 0, 100},
    {nullptr, BitmapSettingsField(0), 0, 0},
};
// For "fx", HoldsAWord stops the word "loop(n)" at its '(', so any value holding "loop", such as
// "loop(3)", is accepted. A "type" holding none of its three words is reported as taken as event.
constexpr MMLAttribute kAudio[] = {
    {u"src", T, NO_WORDS},
    {u"id", T, NO_WORDS},
    {u"type", W, u"event stream stop", u"taken as event"},
    {u"fx", W, u"loop(n)", kIgnored},
    {u"encoding", T, NO_WORDS},
    {u"event", F, u"press release over out", kIgnored},
    {u"export", T, NO_WORDS},
};
// The key exportName names the entry "export".
static_assert(KEYED(kAudio, MMLAudioKey, src, u"src") && KEYED(kAudio, MMLAudioKey, id, u"id") &&
              KEYED(kAudio, MMLAudioKey, type, u"type") && KEYED(kAudio, MMLAudioKey, fx, u"fx") &&
              KEYED(kAudio, MMLAudioKey, encoding, u"encoding") && KEYED(kAudio, MMLAudioKey, event, u"event") &&
              KEYED(kAudio, MMLAudioKey, exportName, u"export"));
// Its src, resample and maskrectex must match kImage's by name and kind (IMAGE_KEYED below),
// because the image code reads them by MMLImageKey.
constexpr MMLAttribute kVideo[] = {
    {u"src", T, NO_WORDS},  {u"framerate", N, NO_WORDS}, {u"encoding", T, NO_WORDS},
    {u"size", P, NO_WORDS}, {u"resample", P, NO_WORDS},  {u"maskrectex", T, NO_WORDS},
};
// Every key of MMLVideoKey.
static_assert(KEYED(kVideo, MMLVideoKey, src, u"src") && KEYED(kVideo, MMLVideoKey, framerate, u"framerate") &&
              KEYED(kVideo, MMLVideoKey, encoding, u"encoding") && KEYED(kVideo, MMLVideoKey, size, u"size") &&
              KEYED(kVideo, MMLVideoKey, resample, u"resample") &&
              KEYED(kVideo, MMLVideoKey, maskrectex, u"maskrectex"));
// Flags are merge and nativesize, plus the placement's words.
constexpr MMLAttribute kMovieClip[] = {
    {u"src", T, NO_WORDS},
    {u"flags", F, u"merge nativesize " PLACE_FLAG_WORDS, kIgnored},
};
// Both keys of MMLMovieClipKey.
static_assert(KEYED(kMovieClip, MMLMovieClipKey, src, u"src") && KEYED(kMovieClip, MMLMovieClipKey, flags, u"flags"));
// "menu" is the only word; any other value is reported as taken as a push button.
constexpr MMLAttribute kButton[] = {{u"type", W, u"menu", u"taken as a push button"}};
static_assert(KEYED(kButton, MMLButtonKey, type, u"type"));
// The state's type is read as flags, so one value can list several of up, over, down and hit.
constexpr MMLAttribute kState[] = {{u"type", F, u"up over down hit", kIgnored}};
static_assert(KEYED(kState, MMLStateKey, type, u"type"));
// <Use> names what it uses by id or component.
constexpr MMLAttribute kUse[] = {{u"id", T, NO_WORDS}, {u"component", T, NO_WORDS}};
static_assert(KEYED(kUse, MMLUseKey, id, u"id") && KEYED(kUse, MMLUseKey, component, u"component"));
// <Move> also takes the transform's attributes, through MML_ALSO_TRANSFORM in kTables.
constexpr MMLAttribute kMove[] = {{u"depth", T, NO_WORDS}, {u"id", T, NO_WORDS}};
static_assert(KEYED(kMove, MMLMoveKey, depth, u"depth") && KEYED(kMove, MMLMoveKey, id, u"id"));
// Same two entries as kMove, but <Remove> takes no transform.
constexpr MMLAttribute kRemove[] = {{u"depth", T, NO_WORDS}, {u"id", T, NO_WORDS}};
static_assert(KEYED(kRemove, MMLRemoveKey, depth, u"depth") && KEYED(kRemove, MMLRemoveKey, id, u"id"));
// Checked by MMLOriginKey further down.
constexpr MMLAttribute kOrigin[] = {{u"pos", P, NO_WORDS}, {u"delta", P, NO_WORDS}};
// The depth is a number here, while <Move>'s and <Remove>'s depth is text.
constexpr MMLAttribute kBaseDepth[] = {{u"depth", N, NO_WORDS}};
static_assert(KEYED(kBaseDepth, MMLBaseDepthKey, depth, u"depth"));
// A type holding neither "v" nor "h" anywhere is reported as no automatic layout. HoldsAWord
// searches anywhere in the value, so any value containing a 'v' or an 'h' passes.
constexpr MMLAttribute kAutoLayout[] = {
    {u"type", W, u"v h", u"taken as no automatic layout"},
    {u"pos", P, NO_WORDS},
    {u"spacing", N, NO_WORDS},
    {u"align", W, NO_WORDS},
    {u"placepoint", W, NO_WORDS},
};
// All four entries are text, so CheckWords never reports on a script's values.
constexpr MMLAttribute kScript[] = {{u"src", T, NO_WORDS},
                                    {u"type", T, NO_WORDS},
                                    {u"event", T, NO_WORDS},
                                    {u"key", T, NO_WORDS}};
// Every key of MMLScriptKey.
static_assert(KEYED(kScript, MMLScriptKey, src, u"src") && KEYED(kScript, MMLScriptKey, type, u"type") &&
              KEYED(kScript, MMLScriptKey, event, u"event") && KEYED(kScript, MMLScriptKey, key, u"key"));
// Serves both <DataSet> and <XMLDataSet>, which kTables lists as one row.
constexpr MMLAttribute kDataSet[] = {{u"dataset", T, NO_WORDS},
                                     {u"src", T, NO_WORDS},
                                     {u"rowtag", T, NO_WORDS},
                                     {u"columntags", T, NO_WORDS}};
// Every key of MMLDataSetKey.
static_assert(KEYED(kDataSet, MMLDataSetKey, dataset, u"dataset") && KEYED(kDataSet, MMLDataSetKey, src, u"src") &&
              KEYED(kDataSet, MMLDataSetKey, rowtag, u"rowtag") &&
              KEYED(kDataSet, MMLDataSetKey, columntags, u"columntags"));
// A published variable may be named singly or as an array or a named array.
constexpr MMLAttribute kPublishVar[] = {{u"name", T, NO_WORDS}, {u"array", T, NO_WORDS}, {u"namedarray", T, NO_WORDS}};
// Every key of MMLPublishVarKey.
static_assert(KEYED(kPublishVar, MMLPublishVarKey, name, u"name") &&
              KEYED(kPublishVar, MMLPublishVarKey, array, u"array") &&
              KEYED(kPublishVar, MMLPublishVarKey, namedarray, u"namedarray"));
// Same shape as kPublishVar, with "dataset" in the first place.
constexpr MMLAttribute kPublishDataSet[] = {{u"dataset", T, NO_WORDS},
                                            {u"array", T, NO_WORDS},
                                            {u"namedarray", T, NO_WORDS}};
// Every key of MMLPublishDataSetKey.
static_assert(KEYED(kPublishDataSet, MMLPublishDataSetKey, dataset, u"dataset") &&
              KEYED(kPublishDataSet, MMLPublishDataSetKey, array, u"array") &&
              KEYED(kPublishDataSet, MMLPublishDataSetKey, namedarray, u"namedarray"));
// Every entry is text.
constexpr MMLAttribute kInjectData[] = {{u"instance", T, NO_WORDS}, {u"dataset", T, NO_WORDS}, {u"id", T, NO_WORDS}};
// Every key of MMLInjectDataKey.
static_assert(KEYED(kInjectData, MMLInjectDataKey, instance, u"instance") &&
              KEYED(kInjectData, MMLInjectDataKey, dataset, u"dataset") &&
              KEYED(kInjectData, MMLInjectDataKey, id, u"id"));
// "defaultattributes" is of the kind MML_ATTR_PASSED_ON; every other entry is text or number.
constexpr MMLAttribute kAutoMedia[] = {
    {u"dataset", T, NO_WORDS},
    {u"defaulttag", T, NO_WORDS},
    {u"valuecolumn", T, NO_WORDS},
    {u"defaultvalue", T, NO_WORDS},
    {u"defaultid", T, NO_WORDS},
    {u"defaultplacepoint", T, NO_WORDS},
    {u"defaultattributes", MML_ATTR_PASSED_ON, NO_WORDS},
    {u"defaultdx", N, NO_WORDS},
    {u"defaultdy", N, NO_WORDS},
    {u"cols", N, NO_WORDS},
    {u"newline", N, NO_WORDS},
};
// Every key of MMLAutoMediaKey, so the table's eleven entries and the enum must stay in step.
static_assert(KEYED(kAutoMedia, MMLAutoMediaKey, dataset, u"dataset") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, defaulttag, u"defaulttag") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, valuecolumn, u"valuecolumn") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, defaultvalue, u"defaultvalue") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, defaultid, u"defaultid") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, defaultplacepoint, u"defaultplacepoint") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, defaultattributes, u"defaultattributes") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, defaultdx, u"defaultdx") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, defaultdy, u"defaultdy") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, cols, u"cols") &&
              KEYED(kAutoMedia, MMLAutoMediaKey, newline, u"newline"));
// Serves both <AutoImage> and <AutoMovieClip>.
constexpr MMLAttribute kAutoImage[] = {
    {u"dataset", T, NO_WORDS},
    {u"defaultid", T, NO_WORDS},
    {u"defaultsymbol", T, NO_WORDS},
    {u"defaultsrc", T, NO_WORDS},
    {u"defaultimagesrc", T, NO_WORDS},
    {u"defaultmoviesrc", T, NO_WORDS},
    {u"defaultplacepoint", T, NO_WORDS},
    {u"defaultdx", N, NO_WORDS},
    {u"defaultdy", N, NO_WORDS},
    {u"dx", N, NO_WORDS},
    {u"dy", N, NO_WORDS},
    {u"cols", N, NO_WORDS},
    {u"newline", N, NO_WORDS},
};
// Every key of MMLAutoImageKey, in table order.
static_assert(KEYED(kAutoImage, MMLAutoImageKey, dataset, u"dataset") &&
              KEYED(kAutoImage, MMLAutoImageKey, defaultid, u"defaultid") &&
              KEYED(kAutoImage, MMLAutoImageKey, defaultsymbol, u"defaultsymbol") &&
              KEYED(kAutoImage, MMLAutoImageKey, defaultsrc, u"defaultsrc") &&
              KEYED(kAutoImage, MMLAutoImageKey, defaultimagesrc, u"defaultimagesrc") &&
              KEYED(kAutoImage, MMLAutoImageKey, defaultmoviesrc, u"defaultmoviesrc") &&
              KEYED(kAutoImage, MMLAutoImageKey, defaultplacepoint, u"defaultplacepoint") &&
              KEYED(kAutoImage, MMLAutoImageKey, defaultdx, u"defaultdx") &&
              KEYED(kAutoImage, MMLAutoImageKey, defaultdy, u"defaultdy") &&
              KEYED(kAutoImage, MMLAutoImageKey, dx, u"dx") && KEYED(kAutoImage, MMLAutoImageKey, dy, u"dy") &&
              KEYED(kAutoImage, MMLAutoImageKey, cols, u"cols") &&
              KEYED(kAutoImage, MMLAutoImageKey, newline, u"newline"));
// The only colour is "defaultcolor". "bounds" is a pair, and flags add datasetcolumnvars and
// logscale to the placement's words.
constexpr MMLAttribute kChart[] = {
    {u"type", T, NO_WORDS},           {u"dataset", T, NO_WORDS},
    {u"valuecolumn", T, NO_WORDS},    {u"labelcolumn", T, NO_WORDS},
    {u"ymin", N, NO_WORDS},           {u"ymax", N, NO_WORDS},
    {u"ymarks", N, NO_WORDS},         {u"yprecision", N, NO_WORDS},
    {u"colorcolumn", T, NO_WORDS},    {u"defaultcolor", C, NO_WORDS},
    {u"tooltipcolumn", T, NO_WORDS},  {u"urlcolumn", T, NO_WORDS},
    {u"drawbackground", T, NO_WORDS}, {u"threeddepth", N, NO_WORDS},
    {u"threedangle", N, NO_WORDS},    {u"threeddepthx", N, NO_WORDS},
    {u"threeddepthy", N, NO_WORDS},   {u"flags", F, u"datasetcolumnvars logscale " PLACE_FLAG_WORDS, kIgnored},
    {u"bounds", P, NO_WORDS},
};
// Every key of MMLChartKey, from "type" to "bounds".
static_assert(KEYED(kChart, MMLChartKey, type, u"type") && KEYED(kChart, MMLChartKey, dataset, u"dataset") &&
              KEYED(kChart, MMLChartKey, valuecolumn, u"valuecolumn") &&
              KEYED(kChart, MMLChartKey, labelcolumn, u"labelcolumn") && KEYED(kChart, MMLChartKey, ymin, u"ymin") &&
              KEYED(kChart, MMLChartKey, ymax, u"ymax") && KEYED(kChart, MMLChartKey, ymarks, u"ymarks") &&
              KEYED(kChart, MMLChartKey, yprecision, u"yprecision") &&
              KEYED(kChart, MMLChartKey, colorcolumn, u"colorcolumn") &&
              KEYED(kChart, MMLChartKey, defaultcolor, u"defaultcolor") &&
              KEYED(kChart, MMLChartKey, tooltipcolumn, u"tooltipcolumn") &&
              KEYED(kChart, MMLChartKey, urlcolumn, u"urlcolumn") &&
              KEYED(kChart, MMLChartKey, drawbackground, u"drawbackground") &&
              KEYED(kChart, MMLChartKey, threeddepth, u"threeddepth") &&
              KEYED(kChart, MMLChartKey, threedangle, u"threedangle") &&
              KEYED(kChart, MMLChartKey, threeddepthx, u"threeddepthx") &&
              KEYED(kChart, MMLChartKey, threeddepthy, u"threeddepthy") &&
              KEYED(kChart, MMLChartKey, flags, u"flags") && KEYED(kChart, MMLChartKey, bounds, u"bounds"));

// The drawing elements of a <Shape> (and of a <Glyph>).
constexpr const char16_t* kSideInstead = u"taken as right";
// <LineClear> shares this table through kDrawingTables.
constexpr MMLAttribute kLineStyle[] = {{u"color", C, NO_WORDS}, {u"width", N, NO_WORDS}};
// Both keys of MMLLineStyleKey.
static_assert(KEYED(kLineStyle, MMLLineStyleKey, color, u"color") &&
              KEYED(kLineStyle, MMLLineStyleKey, width, u"width"));
// A side holding neither "left" nor "right" is reported as taken as right (kSideInstead).
// <FillClear> shares this table.
constexpr MMLAttribute kFillColor[] = {{u"color", C, NO_WORDS}, {u"side", W, u"left right", kSideInstead}};
// Both keys of MMLFillColorKey.
static_assert(KEYED(kFillColor, MMLFillColorKey, color, u"color") && KEYED(kFillColor, MMLFillColorKey, side, u"side"));
// The word "rad(ial)" is matched as "rad", so "rad" and "radial" both pass. ListWords shows it as
// written, parentheses included.
constexpr MMLAttribute kFillGradient[] = {
    {u"control", T, NO_WORDS}, {u"type", W, u"linear rad(ial)", u"taken as linear"},
    {u"mapbox", T, NO_WORDS},  {u"matrix", T, NO_WORDS},
    {u"_matrix", T, NO_WORDS}, {u"side", W, u"left right", kSideInstead},
};
// Every key of MMLFillGradientKey, "_matrix" included.
static_assert(KEYED(kFillGradient, MMLFillGradientKey, control, u"control") &&
              KEYED(kFillGradient, MMLFillGradientKey, type, u"type") &&
              KEYED(kFillGradient, MMLFillGradientKey, mapbox, u"mapbox") &&
              KEYED(kFillGradient, MMLFillGradientKey, matrix, u"matrix") &&
              KEYED(kFillGradient, MMLFillGradientKey, _matrix, u"_matrix") &&
              KEYED(kFillGradient, MMLFillGradientKey, side, u"side"));
// Besides its fill entries, this table carries image entries (src, resample, encoding,
// encodingquality, fx, id) that the image code reads by kImage's keys.
constexpr MMLAttribute kFillBitmap[] = {
    {u"id", T, NO_WORDS},       {u"type", W, u"tiled clip(ped)", u"taken as tiled"}, {u"mapbox", T, NO_WORDS},
    {u"matrix", T, NO_WORDS},   {u"side", W, u"left right", kSideInstead},           {u"src", T, NO_WORDS},
    {u"resample", P, NO_WORDS}, {u"encoding", F, u"jpeg zlib nat", kIgnored},        {u"encodingquality", N, NO_WORDS},
    {u"fx", T, NO_WORDS},
};
// The fill keys are checked here. The image entries are checked by IMAGE_KEYED below.
static_assert(KEYED(kFillBitmap, MMLFillBitmapKey, id, u"id") && KEYED(kFillBitmap, MMLFillBitmapKey, type, u"type") &&
              KEYED(kFillBitmap, MMLFillBitmapKey, mapbox, u"mapbox") &&
              KEYED(kFillBitmap, MMLFillBitmapKey, matrix, u"matrix") &&
              KEYED(kFillBitmap, MMLFillBitmapKey, side, u"side"));
// <MoveTo>'s pos is a pair.
constexpr MMLAttribute kMoveTo[] = {{u"pos", P, NO_WORDS}};
static_assert(KEYED(kMoveTo, MMLMoveToKey, pos, u"pos"));
// Checked by MMLLineKey, so <LineTo> must keep kLine's order: path, then pos. Here pos is text,
// unlike <MoveTo>'s pair.
constexpr MMLAttribute kLineTo[] = {{u"path", T, NO_WORDS}, {u"pos", T, NO_WORDS}};
// kLineTo is checked by MMLLineKey, not a key enum of its own.
static_assert(KEYED(kLineTo, MMLLineKey, path, u"path") && KEYED(kLineTo, MMLLineKey, pos, u"pos"));
// The same entries as kLineTo.
constexpr MMLAttribute kLine[] = {{u"path", T, NO_WORDS}, {u"pos", T, NO_WORDS}};
static_assert(KEYED(kLine, MMLLineKey, path, u"path") && KEYED(kLine, MMLLineKey, pos, u"pos"));
// <Curve> and <CurveTo> share this table.
constexpr MMLAttribute kCurve[] = {{u"path", T, NO_WORDS}, {u"type", T, NO_WORDS}, {u"order", T, NO_WORDS}};
// Every key of MMLCurveKey.
static_assert(KEYED(kCurve, MMLCurveKey, path, u"path") && KEYED(kCurve, MMLCurveKey, type, u"type") &&
              KEYED(kCurve, MMLCurveKey, order, u"order"));
// A rectangle given by pos and size, or by pos and pos1.
constexpr MMLAttribute kRect[] = {{u"pos", P, NO_WORDS}, {u"size", P, NO_WORDS}, {u"pos1", P, NO_WORDS}};
// Every key of MMLRectKey.
static_assert(KEYED(kRect, MMLRectKey, pos, u"pos") && KEYED(kRect, MMLRectKey, size, u"size") &&
              KEYED(kRect, MMLRectKey, pos1, u"pos1"));
// Its pos is text, not a pair like kRect's.
constexpr MMLAttribute kRectEx[] = {{u"pos", T, NO_WORDS}};
// The single key of MMLRectExKey.
static_assert(KEYED(kRectEx, MMLRectExKey, pos, u"pos"));
// A circle may be given by radius or by diameter, both numbers.
constexpr MMLAttribute kCircle[] = {{u"radius", N, NO_WORDS}, {u"diameter", N, NO_WORDS}, {u"center", P, NO_WORDS}};
// Every key of MMLCircleKey.
static_assert(KEYED(kCircle, MMLCircleKey, radius, u"radius") && KEYED(kCircle, MMLCircleKey, diameter, u"diameter") &&
              KEYED(kCircle, MMLCircleKey, center, u"center"));
// Unlike kCircle, the radius here is a pair.
constexpr MMLAttribute kEllipse[] = {{u"radius", P, NO_WORDS},
                                     {u"size", P, NO_WORDS},
                                     {u"center", P, NO_WORDS},
                                     {u"scale", P, NO_WORDS}};
// Every key of MMLEllipseKey.
static_assert(KEYED(kEllipse, MMLEllipseKey, radius, u"radius") && KEYED(kEllipse, MMLEllipseKey, size, u"size") &&
              KEYED(kEllipse, MMLEllipseKey, center, u"center") && KEYED(kEllipse, MMLEllipseKey, scale, u"scale"));
// "startAngle" and "endAngle" keep their capitals. Named is case-sensitive, so the assert spells
// them so, while lookups at run time ignore case through Names.
constexpr MMLAttribute kArc[] = {
    {u"radius", P, NO_WORDS},     {u"size", P, NO_WORDS},     {u"center", P, NO_WORDS},
    {u"startAngle", N, NO_WORDS}, {u"endAngle", N, NO_WORDS}, {u"scale", P, NO_WORDS},
};
// The keys startangle and endangle are lower case but name the mixed-case entries.
static_assert(KEYED(kArc, MMLArcKey, radius, u"radius") && KEYED(kArc, MMLArcKey, size, u"size") &&
              KEYED(kArc, MMLArcKey, center, u"center") && KEYED(kArc, MMLArcKey, startangle, u"startAngle") &&
              KEYED(kArc, MMLArcKey, endangle, u"endAngle") && KEYED(kArc, MMLArcKey, scale, u"scale"));
// <Palette> has one number.
constexpr MMLAttribute kPalette[] = {{u"use", N, NO_WORDS}};
// The single key of MMLPaletteKey.
static_assert(KEYED(kPalette, MMLPaletteKey, use, u"use"));

// The image part reads <FillBitmap>'s and <Video>'s attributes by <Image>'s
// keys: theirs of those names are there, of the same kind.
template <size_t Count>
constexpr bool HoldsLike(const MMLAttribute (&table)[Count], const MMLAttribute& entry)
{
    // Takes the first entry of the table bearing the name (case-sensitive) and requires its kind
    // to match. An absent name yields false.
    for (const MMLAttribute& own : table)
        if (Named(own, entry.name)) return own.kind == entry.kind;
    // No entry of the name.
    return false;
}
// Takes kImage's entry at the MMLImageKey and requires the table to hold one of the same name and
// kind.
#define IMAGE_KEYED(table, key) HoldsLike(table, kImage[size_t(MMLImageKey::key)])
// kFillBitmap must hold each of these image entries with kImage's kind.
static_assert(IMAGE_KEYED(kFillBitmap, src) && IMAGE_KEYED(kFillBitmap, resample) &&
              IMAGE_KEYED(kFillBitmap, encoding) && IMAGE_KEYED(kFillBitmap, encodingquality) &&
              IMAGE_KEYED(kFillBitmap, fx) && IMAGE_KEYED(kFillBitmap, id));
// kVideo must hold src, resample and maskrectex with kImage's kind.
static_assert(IMAGE_KEYED(kVideo, src) && IMAGE_KEYED(kVideo, resample) && IMAGE_KEYED(kVideo, maskrectex));
#undef IMAGE_KEYED
// Each whole number of the bitmap settings is a number of <Image> and of
// <FillBitmap>.
constexpr bool ImageSettingsListed()
{
    // Walks kImageSettings up to its entry with a null name.
    for (const MMLImageSetting* s = kImageSettings; s->name; ++s) {
        // A number entry of the setting's name, for HoldsLike to compare by name and kind.
        const MMLAttribute number{s->name, N, NO_WORDS};
        // Each setting must be a number of both <Image> and <FillBitmap>, with a range whose least
        // is not above its most. Otherwise the assert below fails.
        if (!HoldsLike(kImage, number) || !HoldsLike(kFillBitmap, number) || s->least > s->most) return false;
    }
    // Every listed setting passed.
    return true;
}
// Compile-time check of kImageSettings against both tables.
static_assert(ImageSettingsListed());

// The children of a <Font> and of a <Place>.
constexpr MMLAttribute kGlyph[] = {{u"unicode", N, NO_WORDS}, {u"char", T, NO_WORDS}, {u"advance", N, NO_WORDS}};
// Two characters by code and the spacing between them.
constexpr MMLAttribute kKerning[] = {{u"unicode1", N, NO_WORDS}, {u"unicode2", N, NO_WORDS}, {u"delta", N, NO_WORDS}};

// kDefaultText's keys, checked here rather than next to the table.
static_assert(KEYED(kDefaultText, MMLDefaultTextKey, font, u"font") &&
              KEYED(kDefaultText, MMLDefaultTextKey, face, u"face") &&
              KEYED(kDefaultText, MMLDefaultTextKey, size, u"size") &&
              KEYED(kDefaultText, MMLDefaultTextKey, fontsize, u"fontsize") &&
              KEYED(kDefaultText, MMLDefaultTextKey, style, u"style") &&
              KEYED(kDefaultText, MMLDefaultTextKey, fontstyle, u"fontstyle") &&
              KEYED(kDefaultText, MMLDefaultTextKey, charset, u"charset") &&
              KEYED(kDefaultText, MMLDefaultTextKey, color, u"color") &&
              KEYED(kDefaultText, MMLDefaultTextKey, align, u"align") &&
              KEYED(kDefaultText, MMLDefaultTextKey, leading, u"leading") &&
              KEYED(kDefaultText, MMLDefaultTextKey, spacing, u"spacing"));
// Every key of MMLAutoLayoutKey.
static_assert(KEYED(kAutoLayout, MMLAutoLayoutKey, type, u"type") &&
              KEYED(kAutoLayout, MMLAutoLayoutKey, pos, u"pos") &&
              KEYED(kAutoLayout, MMLAutoLayoutKey, spacing, u"spacing") &&
              KEYED(kAutoLayout, MMLAutoLayoutKey, align, u"align") &&
              KEYED(kAutoLayout, MMLAutoLayoutKey, placepoint, u"placepoint"));
// Both keys of MMLOriginKey.
static_assert(KEYED(kOrigin, MMLOriginKey, pos, u"pos") && KEYED(kOrigin, MMLOriginKey, delta, u"delta"));
#undef KEYED
// KEYED is gone, so Named is called on the indexed entries directly, with the same effect.
static_assert(Named(kFont[size_t(MMLFontKey::font)], u"font") && Named(kFont[size_t(MMLFontKey::style)], u"style") &&
              Named(kFont[size_t(MMLFontKey::ascent)], u"ascent") &&
              Named(kFont[size_t(MMLFontKey::descent)], u"descent") &&
              Named(kFont[size_t(MMLFontKey::leading)], u"leading") &&
              Named(kFont[size_t(MMLFontKey::charset)], u"charset") && Named(kFont[size_t(MMLFontKey::src)], u"src"));
// The key "character" names the entry "char".
static_assert(Named(kGlyph[size_t(MMLGlyphKey::unicode)], u"unicode") &&
              Named(kGlyph[size_t(MMLGlyphKey::character)], u"char") &&
              Named(kGlyph[size_t(MMLGlyphKey::advance)], u"advance"));
// Every key of MMLKerningKey.
static_assert(Named(kKerning[size_t(MMLKerningKey::unicode1)], u"unicode1") &&
              Named(kKerning[size_t(MMLKerningKey::unicode2)], u"unicode2") &&
              Named(kKerning[size_t(MMLKerningKey::delta)], u"delta"));

// Checked by MMLParamKey below.
constexpr MMLAttribute kParam[] = {{u"name", T, NO_WORDS}, {u"value", T, NO_WORDS}};

// The inline tags of a <Text>'s rich text.
constexpr MMLAttribute kRichFont[] = {
    {u"color", C, NO_WORDS},         {u"size", N, NO_WORDS},    {u"face", T, NO_WORDS},
    {u"style", W, FONT_STYLE_WORDS}, {u"charset", N, NO_WORDS},
};
// Matched as "left", "rig", "cent" and "just" anywhere in the value, so "right" and "center" pass.
// Other values are reported as taken as left.
constexpr MMLAttribute kRichParagraph[] = {
    {u"align", W, u"left rig(ht) cent(er) just(ify)", u"taken as left"},
    {u"leading", N, NO_WORDS},
    {u"spacing", N, NO_WORDS},
};

#undef NO_WORDS

// The entries of a table by the first characters of their names
// (element_attributes.h: MMLElementAttributes::letters).
struct Letters {
    // One mask per bucket of first characters: bit i of of[b] is set when entry i's first
    // character falls in bucket b, that is, first % kMMLLetters == b. Letters that share a bucket
    // only cost FindIn extra name comparisons.
    uint64_t of[kMMLLetters];
};

// Built at compile time from a table's entries.
template <size_t Count>
constexpr Letters LettersOf(const MMLAttribute (&attributes)[Count])
{
    // Entry i takes bit i of a 64-bit mask, so a table of more than 64 entries would not fit.
    static_assert(Count <= 64, "an entry's bit fits a word");
    // Every mask starts at zero.
    Letters letters{};
    // Each entry sets its own bit in its bucket's mask. An entry with first 'p' in a table whose
    // index 0 is "pos" sets bit 0 of of['p' % kMMLLetters].
    for (size_t i = 0; i < Count; i++) letters.of[attributes[i].first % kMMLLetters] |= uint64_t(1) << i;
    return letters;
}

// One static constexpr instance per table gives the masks static storage, so the pointer that
// Table stores stays valid. Tables reached by more than one row, such as kSrc, share one instance.
template <const auto& Attributes>
struct TableLetters {
    // The masks of the table named by the template argument.
    static constexpr Letters value = LettersOf(Attributes);
};

// Every mask is zero, so FindIn over a bare table finds nothing.
constexpr Letters kNoLetters{};

// A descriptor for the element names, from the table given as the template argument: its entries,
// their count, what else the elements take, and the masks.
template <const auto& Attributes>
constexpr MMLElementAttributes Table(const char16_t* elements, uint8_t also = MML_ALSO_NOTHING)
{
    // The count is the number of entries of the array the template refers to.
    return {elements, Attributes, sizeof(Attributes) / sizeof(Attributes[0]), also, TableLetters<Attributes>::value.of};
}
// Elements that take no attributes of their own but are still found by name, and may take the
// placement's through also.
constexpr MMLElementAttributes Bare(const char16_t* elements, uint8_t also = MML_ALSO_NOTHING)
{
    // No entries, and all-zero masks.
    return {elements, nullptr, 0, also, kNoLetters.of};
}

// Its element list is empty, so ListHolds never finds it by name. It is reached only through
// MMLPlacementAttributes and the fallbacks of MMLFindElementAttribute.
constexpr MMLElementAttributes kPlacementTable = Table<kPlacement>(u"");
// Reached only through MMLTransformAttributes and the fallback for MML_ALSO_TRANSFORM.
constexpr MMLElementAttributes kTransformTable = Table<kTransform>(u"");
// The keys of the placement, of the transform (the placement's first
// entries) and of a placement's children, <Script> and <Param>.
constexpr bool PlacementKeyed(MMLPlacementKey key, const char16_t* name)
{
    // The placement entry at the key must bear the name.
    return Named(kPlacement[size_t(key)], name);
}
// A transform key must name the same entry in both tables, so a transform reader can read either
// table by the same keys.
constexpr bool TransformKeyed(MMLTransformKey key, const char16_t* name)
{
    // Checks kTransform and kPlacement at the same index.
    return Named(kTransform[size_t(key)], name) && Named(kPlacement[size_t(key)], name);
}
// Also requires kTransform to end at cxform, so it holds no entry beyond the keys.
static_assert(TransformKeyed(MMLTransformKey::pos, u"pos") && TransformKeyed(MMLTransformKey::angle, u"angle") &&
              TransformKeyed(MMLTransformKey::scale, u"scale") && TransformKeyed(MMLTransformKey::matrix, u"matrix") &&
              TransformKeyed(MMLTransformKey::alpha, u"alpha") &&
              TransformKeyed(MMLTransformKey::brightness, u"brightness") &&
              TransformKeyed(MMLTransformKey::tint, u"tint") && TransformKeyed(MMLTransformKey::cxform, u"cxform") &&
              sizeof(kTransform) / sizeof(kTransform[0]) == size_t(MMLTransformKey::cxform) + 1);
// The placement keys past the transform's, plus the two ends. The count must equal component's
// index plus one.
static_assert(
    PlacementKeyed(MMLPlacementKey::pos, u"pos") && PlacementKeyed(MMLPlacementKey::cxform, u"cxform") &&
    PlacementKeyed(MMLPlacementKey::id, u"id") && PlacementKeyed(MMLPlacementKey::depth, u"depth") &&
    PlacementKeyed(MMLPlacementKey::size, u"size") && PlacementKeyed(MMLPlacementKey::placepoint, u"placepoint") &&
    PlacementKeyed(MMLPlacementKey::instance, u"instance") && PlacementKeyed(MMLPlacementKey::name, u"name") &&
    PlacementKeyed(MMLPlacementKey::background, u"background") && PlacementKeyed(MMLPlacementKey::ratio, u"ratio") &&
    PlacementKeyed(MMLPlacementKey::exported, u"export") && PlacementKeyed(MMLPlacementKey::flags, u"flags") &&
    PlacementKeyed(MMLPlacementKey::component, u"component") &&
    sizeof(kPlacement) / sizeof(kPlacement[0]) == size_t(MMLPlacementKey::component) + 1);
// Ties the two enums together at both ends of the shared run.
static_assert(size_t(MMLPlacementKey::pos) == size_t(MMLTransformKey::pos) &&
              size_t(MMLPlacementKey::cxform) == size_t(MMLTransformKey::cxform));
// Both keys of MMLParamKey.
static_assert(Named(kParam[size_t(MMLParamKey::name)], u"name") && Named(kParam[size_t(MMLParamKey::value)], u"value"));

// MMLFindElementAttributes returns the first row whose list holds the element, so order decides
// between rows that share a name. A row's blank-separated list names every element it serves:
// "image img" finds the same table for <Image> and <Img>.
constexpr MMLElementAttributes kTables[] = {
    Table<kMedia>(u"media"),
    Table<kLabel>(u"label"),
    Bare(u"quit"),
    Table<kShape>(u"shape", MML_ALSO_PLACEMENT),
    Table<kText>(u"text", MML_ALSO_PLACEMENT),
    Table<kTextField>(u"textfield", MML_ALSO_PLACEMENT),
    Table<kDefaultText>(u"defaulttext"),
    Table<kFont>(u"font"),
    Table<kImage>(u"image img", MML_ALSO_PLACEMENT),
    Table<kAudio>(u"audio sound"),
    Table<kVideo>(u"video", MML_ALSO_PLACEMENT),
    Bare(u"place"),  // the placement attributes are its own
    Table<kMovieClip>(u"movieclip", MML_ALSO_PLACEMENT),
    Table<kButton>(u"button", MML_ALSO_PLACEMENT),
    Table<kState>(u"state"),
    Bare(u"mask", MML_ALSO_PLACEMENT),
    Table<kUse>(u"use"),
    Table<kMove>(u"move", MML_ALSO_TRANSFORM),
    Table<kRemove>(u"remove"),
    Table<kOrigin>(u"origin"),
    Table<kBaseDepth>(u"basedepth"),
    Table<kAutoLayout>(u"autolayout"),
    Table<kScript>(u"script"),
    Table<kSrc>(u"var"),
    Table<kDataSet>(u"dataset xmldataset"),
    Table<kPublishVar>(u"publishvar"),
    Table<kPublishDataSet>(u"publishdataset"),
    Table<kInjectData>(u"injectdata"),
    Table<kSrc>(u"include"),
    Table<kAutoMedia>(u"automedia", MML_ALSO_PLACEMENT),
    Table<kAutoImage>(u"autoimage automovieclip", MML_ALSO_PLACEMENT),
    Table<kChart>(u"chart", MML_ALSO_PLACEMENT),
    Table<kGlyph>(u"glyph"),
    Table<kKerning>(u"kerning"),
    Table<kParam>(u"param"),
};

// Looked up only by MMLFindDrawingAttributes, so names here such as "line" or "font"-like clashes
// do not mix with kTables.
constexpr MMLElementAttributes kDrawingTables[] = {
    // A <LineClear> is a <LineStyle> written without its attributes, a
    // <FillClear> a <FillColor> without a colour: each reads what the other does.
    Table<kLineStyle>(u"linestyle lineclear"),
    Table<kFillColor>(u"fillcolor fillclear"),
    Table<kFillGradient>(u"fillgradient"),
    Table<kFillBitmap>(u"fillbitmap"),
    Table<kMoveTo>(u"moveto"),
    Table<kLineTo>(u"lineto"),
    Table<kLine>(u"line"),
    Table<kCurve>(u"curveto curve"),
    Table<kRect>(u"rect"),
    Table<kRectEx>(u"rectex"),
    Table<kCircle>(u"circle"),
    Table<kEllipse>(u"ellipse"),
    Table<kArc>(u"arc arcto slice"),
    Table<kPalette>(u"palette"),
};

// A separate array, so the rich text's "font" does not clash with the <Font> element of kTables.
constexpr MMLElementAttributes kRichTextTables[] = {
    Bare(u"b"),   Bare(u"i"), Bare(u"br"), Table<kRichFont>(u"font"), Table<kRichParagraph>(u"p textformat"),
    Bare(u"pre"),
};

// 1 when the blank-separated list holds the name (without regard to case).
bool ListHolds(const char16_t* list, const char16_t* name)
{
    // The name's length, for comparing each word whole.
    const int length = llStrLenW(name);
    // Walks the blank-separated words of the list. An empty list holds no name.
    for (const char16_t* p = list; *p;) {
        while (*p == u' ') ++p;
        // Start of a word, after any run of blanks.
        const char16_t* word = p;
        while (*p && *p != u' ') ++p;
        // Words whose lowered first characters differ are not compared.
        if (p - word == length && length && llCharLowerW(word[0]) == llCharLowerW(name[0]) &&
            llStrCmpPrefixInsensitiveW(word, name)) {
            // The lengths must be equal, so a word matches only whole: "line" does not match
            // "lineto". An empty name never matches.
            return true;
        }
    }
    // No word matched. Trailing blanks leave an empty last word, which never matches.
    return false;
}

// Whether the entry has the name of length characters whose first one,
// lowered, is first: compared as llStrCmpInsensitiveW compares, inline (the
// check asks it for every attribute of every tag).
inline bool Names(const MMLAttribute& entry, const char16_t* name, int32_t length, char16_t first)
{
    // entry.length and entry.first are the entry's own values; the caller passes first already
    // lowered, so the first character needs no further test.
    if (entry.length != length || entry.first != first) return false;
    // The rest of the name, from the second character on.
    for (int32_t k = 1; k < length; ++k) {
        // Equal characters pass without being lowered; only differing ones are compared lowered.
        const char16_t a = entry.name[k], b = name[k];
        if (a != b && llCharLowerW(a) != llCharLowerW(b)) return false;
    }
    // Every character matched, ignoring case.
    return true;
}

// The first entry of the table of the name (Names).
const MMLAttribute* FindIn(const MMLElementAttributes& table, const char16_t* name, int32_t length, char16_t first)
{
    // Only the entries in the first character's bucket are visited. entries &= entries - 1 clears
    // the lowest set bit, so the entries come in table order: a mask of 0b1010 visits entry 1,
    // then entry 3.
    for (uint64_t entries = table.letters[first % kMMLLetters]; entries; entries &= entries - 1) {
        // The entry whose bit is lowest in what is left of the mask.
        const MMLAttribute& entry = table.attributes[MMLLowestEntry(entries)];
        // The first in table order wins.
        if (Names(entry, name, length, first)) return &entry;
    }
    // No entry in the bucket bears the name.
    return nullptr;
}

// 1 when the text [start, end) holds one of the words, each found as the
// tag finds it: anywhere, without regard to case, up to a '(' it is
// written with ("loop(n)" is found as "loop").
bool HoldsAWord(const char16_t* start, const char16_t* end, const char16_t* words)
{
    // Walks the list's words, each one tried over the whole text.
    for (const char16_t* w = words; *w;) {
        while (*w == u' ') ++w;
        const char16_t* word = w;
        while (*w && *w != u' ' && *w != u'(') ++w;
        // A word ends at a blank or a '(': "loop(n)" gives n = 4 for "loop".
        const int32_t n = int32_t(w - word);
        while (*w && *w != u' ') ++w;
        // Every start position with room for the word. An empty word (n == 0) is never tried.
        for (const char16_t* at = start; n && end - at >= n; ++at) {
            // Case-insensitive comparison of the word at this position.
            int32_t i = 0;
            while (i < n && llCharLowerW(at[i]) == llCharLowerW(word[i])) ++i;
            // "stream" is found in "streaming": a word may stand anywhere in the value.
            if (i == n) return true;
        }
    }
    // No word of the list appears in the text.
    return false;
}

// The words as a message lists them: "event, stream, stop".
void ListWords(const char16_t* words, char16_t* out, int chars)
{
    // Each run of blanks becomes one ", " between words, never before the first. "event stream
    // stop" gives "event, stream, stop".
    int at = 0;
    // An empty list still leaves an empty, terminated text.
    out[0] = 0;
    // Copying stops while at is below chars - 3: one step adds at most two characters, so the
    // terminator still fits. A long list is cut short.
    for (const char16_t* w = words; *w && at < chars - 3; ++w) {
        if (*w == u' ') {
            // No comma at the start, and none after one already written.
            if (at && out[at - 1] != u' ') {
                out[at++] = u',';
                out[at++] = u' ';
            }
            // Blanks themselves are never copied.
            continue;
        }
        // Characters of a word, parentheses included, are copied as written.
        out[at++] = *w;
    }
    // Terminates the list, whether it was copied whole or cut.
    out[at] = 0;
}

// Any character up to a blank counts as a separator, control characters included, as do ',', ';',
// '|' and '+'.
bool IsItemSeparator(char16_t c) { return c == u',' || c == u';' || c == u'|' || c == u'+' || c <= u' '; }

// A word or flag value holding none of its words (a list: the items that
// hold none) gets one message.
void CheckWords(XMLReaderClass* reader, const MMLAttribute& attribute)
{
    // Entries without words (NO_WORDS) are not checked.
    if (!attribute.words) return;
    // The trimmed value. An absent or empty value gets no message.
    const char16_t* value = reader->GetAttributeTrim(attribute.name);
    if (!value || !value[0]) return;
    // The value's length, which bounds every scan below.
    const int length = llStrLenW(value);
    // The unknown items of a flags value, each quoted and separated by ", ", as many as fit.
    char16_t unknown[kMMLQuotedValueChars + 8] = u"";
    // How many items hold none of the words, counted even when their text no longer fits.
    int items = 0;
    // A flags value is checked item by item. Any other kind with words is checked as one text.
    if (attribute.kind == MML_ATTR_FLAGS) {
        const char16_t* end = value + length;
        for (const char16_t* p = value; p < end;) {
            while (p < end && IsItemSeparator(*p)) ++p;
            const char16_t* item = p;
            // An item's parentheses belong to it ("adpcm(low)").
            int open = 0;
            // Inside parentheses a separator does not end the item, so "adpcm(low, 2)" stays one
            // item. An unclosed '(' runs the item to the end of the value.
            while (p < end && (open || !IsItemSeparator(*p))) {
                // Counts the depth of nested parentheses.
                if (*p == u'(')
                    ++open;
                else if (*p == u')' && open)
                    --open;
                // Extends the item over this character.
                ++p;
            }
            // An empty item appears only at the end, after trailing separators. An item holding a
            // known word anywhere passes.
            if (p == item || HoldsAWord(item, p, attribute.words)) continue;
            // Room already used in the unknown list.
            const int used = llStrLenW(unknown);
            // Room for ", ", two quotes and the terminator. An item that would overflow is still
            // counted but left unquoted.
            if (used + (p - item) + 5 < kMMLQuotedValueChars) {
                // A separator before every item but the first.
                if (unknown[0]) llStrCatW(unknown, u", ");
                int at = llStrLenW(unknown);
                // Opening quote of the item.
                unknown[at++] = u'\'';
                // The item's characters as written.
                for (int i = 0; i < p - item; i++) unknown[at++] = item[i];
                // Closing quote.
                unknown[at++] = u'\'';
                // Keeps the list terminated after each item.
                unknown[at] = 0;
            }
            // Counted whether or not its text was kept.
            ++items;
        }
        // Every item held a word, so there is no message.
        if (!items) return;
    } else if (HoldsAWord(value, value + length, attribute.words)) {
        // A non-flags value holding one of its words gets no message.
        return;
    }
    // The words as the message lists them, cut to fit this buffer by ListWords.
    char16_t listed[256];
    // Comma-separated, as ListWords writes them.
    ListWords(attribute.words, listed, 256);
    // What the message says was expected.
    char16_t expected[300];
    // "no word (event, stream, stop)" for a word, "no list of words (…)" for flags.
    llStrFormatW(expected, sizeof(expected), u"%ls%ls)",
                 attribute.kind == MML_ATTR_FLAGS ? u"no list of words (" : u"no word (", listed);
    // What the tag makes of the value.
    char16_t instead[kMMLQuotedValueChars + 64];
    // Flags name their unknown items: "'foo' is ignored" for one, "'foo', 'bar' are ignored" for
    // several. A word attribute copies its own text, such as "taken as event".
    if (attribute.kind == MML_ATTR_FLAGS && items)
        llStrFormatW(instead, sizeof(instead), u"%ls %ls %ls", unknown, items == 1 ? u"is" : u"are", attribute.instead);
    else
        llStrCopyNW(instead, attribute.instead, int(sizeof(instead)));
    // One message per attribute, with its name, its value, what was expected and what is done
    // instead.
    MMLWarnBadValue(reader, attribute.name, value, expected, instead);
}

// Only space, tab, CR and LF. Other control characters are not blanks here, unlike in
// IsItemSeparator.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// The placement table, not found by name.
const MMLElementAttributes& MMLPlacementAttributes() { return kPlacementTable; }
// The transform table, not found by name.
const MMLElementAttributes& MMLTransformAttributes() { return kTransformTable; }
// The list of settings, ended by an entry with a null name.
const MMLImageSetting* MMLImageSettings() { return kImageSettings; }

// The table of a keyed element (of a drawing element), found once.
#define KEYED_TABLE_OF(Name, Find, element)                            \
    const MMLElementAttributes& MML##Name##Attributes()                \
    {                                                                  \
        static const MMLElementAttributes& table = *Find(u"" element); \
        return table;                                                  \
    }
// The element name must be listed in kTables, since the pointer found is dereferenced. The
// function-local static finds it on the first call only.
#define KEYED_TABLE(Name, element) KEYED_TABLE_OF(Name, MMLFindElementAttributes, element)
// The same for kDrawingTables, through MMLFindDrawingAttributes.
#define KEYED_DRAWING_TABLE(Name, element) KEYED_TABLE_OF(Name, MMLFindDrawingAttributes, element)
// u"" joined with the name makes a wide literal. Names such as "image", "curve" or "autoimage"
// find the shared rows "image img", "curveto curve" and "autoimage automovieclip".
KEYED_TABLE(Text, "text")
KEYED_TABLE(TextField, "textfield")
KEYED_TABLE(DefaultText, "defaulttext")
KEYED_TABLE(Image, "image")
KEYED_TABLE(Audio, "audio")
KEYED_TABLE(Video, "video")
KEYED_TABLE(AutoLayout, "autolayout")
KEYED_TABLE(Origin, "origin")
KEYED_TABLE(Script, "script")
KEYED_TABLE(Var, "var")
KEYED_TABLE(DataSet, "dataset")
KEYED_TABLE(PublishVar, "publishvar")
KEYED_TABLE(PublishDataSet, "publishdataset")
KEYED_TABLE(InjectData, "injectdata")
KEYED_TABLE(AutoMedia, "automedia")
KEYED_TABLE(AutoImage, "autoimage")
KEYED_TABLE(Font, "font")
KEYED_TABLE(Glyph, "glyph")
KEYED_TABLE(Kerning, "kerning")
KEYED_TABLE(Media, "media")
KEYED_TABLE(Label, "label")
KEYED_TABLE(Include, "include")
KEYED_TABLE(Shape, "shape")
KEYED_TABLE(MovieClip, "movieclip")
KEYED_TABLE(Button, "button")
KEYED_TABLE(State, "state")
KEYED_TABLE(Use, "use")
KEYED_TABLE(Move, "move")
KEYED_TABLE(Remove, "remove")
KEYED_TABLE(BaseDepth, "basedepth")
KEYED_TABLE(Chart, "chart")
KEYED_TABLE(Param, "param")
#undef KEYED_TABLE

KEYED_DRAWING_TABLE(LineStyle, "linestyle")
KEYED_DRAWING_TABLE(FillColor, "fillcolor")
KEYED_DRAWING_TABLE(FillGradient, "fillgradient")
KEYED_DRAWING_TABLE(FillBitmap, "fillbitmap")
KEYED_DRAWING_TABLE(MoveTo, "moveto")
KEYED_DRAWING_TABLE(LineTo, "lineto")
KEYED_DRAWING_TABLE(Line, "line")
KEYED_DRAWING_TABLE(Curve, "curve")
KEYED_DRAWING_TABLE(Rect, "rect")
KEYED_DRAWING_TABLE(RectEx, "rectex")
KEYED_DRAWING_TABLE(Circle, "circle")
KEYED_DRAWING_TABLE(Ellipse, "ellipse")
KEYED_DRAWING_TABLE(Arc, "arc")
KEYED_DRAWING_TABLE(Palette, "palette")
#undef KEYED_DRAWING_TABLE
#undef KEYED_TABLE_OF

const MMLElementAttributes* MMLElementTables(size_t* count)
{
    *count = sizeof(kTables) / sizeof(kTables[0]);
    // The array itself; *count gets its number of rows.
    return kTables;
}

const MMLElementAttributes* MMLDrawingTables(size_t* count)
{
    *count = sizeof(kDrawingTables) / sizeof(kDrawingTables[0]);
    // The drawing tables and their number.
    return kDrawingTables;
}

const MMLElementAttributes* MMLRichTextTables(size_t* count)
{
    *count = sizeof(kRichTextTables) / sizeof(kRichTextTables[0]);
    // The rich-text tables and their number.
    return kRichTextTables;
}

// A linear search over kTables in order, matching without regard to case, so "IMG" finds the image
// row.
const MMLElementAttributes* MMLFindElementAttributes(const char16_t* element)
{
    // A null or empty name finds nothing.
    if (!element || !element[0]) return nullptr;
    // The first row whose list holds the name wins.
    for (const MMLElementAttributes& table : kTables)
        if (ListHolds(table.elements, element)) return &table;
    // Not an element of kTables.
    return nullptr;
}

const MMLElementAttributes* MMLFindDrawingAttributes(const char16_t* element)
{
    // A null or empty name finds nothing.
    if (!element || !element[0]) return nullptr;
    // The same search over the drawing rows.
    for (const MMLElementAttributes& table : kDrawingTables)
        if (ListHolds(table.elements, element)) return &table;
    // Not a drawing element.
    return nullptr;
}

const MMLElementAttributes* MMLFindRichTextAttributes(const char16_t* element)
{
    // A null or empty name finds nothing.
    if (!element || !element[0]) return nullptr;
    // The same search over the rich-text rows.
    for (const MMLElementAttributes& table : kRichTextTables)
        if (ListHolds(table.elements, element)) return &table;
    // Not a rich-text tag.
    return nullptr;
}

// Searches the element's own entries first, then the placement's, then the transform's, each by
// the name's length characters.
const MMLAttribute* MMLFindElementAttribute(const MMLElementAttributes& table, const char16_t* name, int32_t length)
{
    // A null name or a length of zero or less finds nothing.
    if (!name || length <= 0) return nullptr;
    // Lowered once and shared by every search below.
    const char16_t first = llCharLowerW(name[0]);
    // An element's own entry wins over the placement's of the same name: <Text flags> is checked
    // against the text's words, not only the placement's.
    if (const MMLAttribute* own = FindIn(table, name, length, first)) return own;
    // <Place>'s table holds no entries: the placement's are its own.
    if ((table.also & MML_ALSO_PLACEMENT) || (!table.count && ListHolds(table.elements, u"place")))
        if (const MMLAttribute* placed = FindIn(kPlacementTable, name, length, first)) return placed;
    // Only tables marked MML_ALSO_TRANSFORM, such as <Move>, fall back to the transform.
    if (table.also & MML_ALSO_TRANSFORM) return FindIn(kTransformTable, name, length, first);
    // Not an attribute of the element.
    return nullptr;
}

// Takes the whole name, up to its terminator.
const MMLAttribute* MMLFindElementAttribute(const MMLElementAttributes& table, const char16_t* name)
{
    // A null name gives length 0, so the lookup finds nothing.
    return MMLFindElementAttribute(table, name, name ? llStrLenW(name) : 0);
}

// The mask of every entry of the element's own table that bears the name. The placement and the
// transform are not searched.
uint64_t MMLEntriesNamed(const MMLElementAttributes& table, const char16_t* name, int32_t length)
{
    // A null name or a length of zero or less yields an empty mask.
    if (!name || length <= 0) return 0;
    // Lowered once, as Names expects.
    const char16_t first = llCharLowerW(name[0]);
    // Starts with no entries.
    uint64_t named = 0;
    // Visits the entries of the first character's bucket, lowest bit first.
    for (uint64_t entries = table.letters[first % kMMLLetters]; entries; entries &= entries - 1) {
        const size_t i = MMLLowestEntry(entries);
        // Sets bit i for each entry i that bears the name.
        if (Names(table.attributes[i], name, length, first)) named |= uint64_t(1) << i;
    }
    // Zero when no entry bears the name.
    return named;
}

namespace {

// The name of at most kXMLNameSize - 1 characters written at the offset.
int32_t CutName(const char16_t* document, int32_t at, int32_t length, char16_t (&name)[kXMLNameSize])
{
    // At most kXMLNameSize - 1 characters, leaving room for the terminator.
    const int32_t cut = length < kXMLNameSize - 1 ? length : kXMLNameSize - 1;
    // Copies the characters written at the offset.
    for (int32_t i = 0; i < cut; i++) name[i] = document[at + i];
    // Terminates the cut name.
    name[cut] = 0;
    // The number of characters kept.
    return cut;
}

// One attribute the check looks at, by the length characters of the name
// written at its place (cut as the reader cuts names): the words of an
// attribute of the table, or a message for a name outside it. Whether it
// asked the reader or told the listener anything (either may have looked
// at another tag since).
bool CheckAttribute(XMLReaderClass* reader, const MMLElementAttributes& table, XMLValueListener* listener,
                    const XMLElementFrame& tag, const char16_t* written, int32_t length)
{
    // The result tells the caller whether the reader was asked or the listener told. Either may
    // have looked at another tag since, so the caller re-fetches its index.
    if (const MMLAttribute* attribute = MMLFindElementAttribute(table, written, length)) {
        // An attribute of the element without words needs no check, and nothing was asked.
        if (!attribute->words) return false;
        // Asks the reader for the value and may warn about it.
        CheckWords(reader, *attribute);
        // The reader was asked for a value.
        return true;
    }
    // The name as the message shows it, cut to the reader's name size.
    char16_t name[kXMLNameSize];
    CutName(written, 0, length, name);
    char16_t message[2 * kXMLNameSize + 40];
    // Reads as "<text> has no attribute 'foo'", using the tag's own name.
    llStrFormatW(message, sizeof(message), u"<%ls> has no attribute '%ls'", tag.name, name);
    // The listener is told of the name outside the table.
    listener->UnusableValue(name, message);
    // The listener was told.
    return true;
}

// The check of a tag the reader's index does not hold whole, or one whose
// blanks or names the index takes otherwise than the check (a control
// character for a blank, a '=' with no name): the tag's text walked as the
// check reads it, each name looked up where it stands.
void CheckByWalking(XMLReaderClass* reader, const MMLElementAttributes& table, XMLValueListener* listener,
                    const XMLElementFrame& top, int32_t from, int32_t end)
{
    // The text the tag is written in.
    const char16_t* document = reader->GetDocument();
    // The walk starts where the caller says, after the element's name.
    int32_t p = from;
    // The same limit, counted from the tag's start, as the indexed check in
    // MMLCheckElementAttributes. The sum is taken in 64 bits so it cannot overflow.
    const int64_t farthest = int64_t(top.tagStart) + kMMLAttributesCheckedChars;
    // Stops at the end of the tag, at the character limit, or after kMMLAttributesChecked names.
    for (int seen = 0; p < end && p < farthest && seen < kMMLAttributesChecked;) {
        // Skips blanks between attributes.
        if (IsBlank(document[p])) {
            // One blank at a time.
            ++p;
            // Goes on to the next character.
            continue;
        }
        // A name runs until a blank or a '='.
        const int32_t nameStart = p;
        while (p < end && !IsBlank(document[p]) && document[p] != u'=') ++p;
        // Any blanks between the name and its '='.
        int32_t q = p;
        while (q < end && IsBlank(document[q])) ++q;
        // A word not followed by '=' is skipped. With "a b=1", the walk goes on at the blank after
        // "a".
        if (q >= end || document[q] != u'=' || p == nameStart) {
            // An empty name means p stands on a '=', which the walk steps over.
            p = p == nameStart ? p + 1 : p;
            // Goes on with the next word.
            continue;
        }
        // The name as the reader cuts it.
        char16_t name[kXMLNameSize];
        // The cut name, copied from the tag's text.
        CutName(document, nameStart, p - nameStart, name);
        int32_t valueStart = 0, valueEnd = 0;
        // The reader must find a value of this name after its '='. A missing value, or one
        // belonging to an earlier attribute of the same name, ends the walk.
        if (!reader->FindAttribute(&top, name, &valueStart, &valueEnd) || valueStart <= q) break;
        // Only names the reader found are counted.
        ++seen;
        // The cut name's own length, found up to its terminator.
        CheckAttribute(reader, table, listener, top, name, llStrLenW(name));
        // Past the value and its closing quote.
        p = valueEnd + (document[valueStart - 1] == u'"' || document[valueStart - 1] == u'\'' ? 1 : 0);
        // Keeps the walk moving past the '=' whatever the value's end.
        if (p <= q) p = q + 1;
    }
}

}  // namespace

// Checks the current start tag's attributes against the table: unknown names are reported and
// values with words are checked.
void MMLCheckElementAttributes(XMLReaderClass* reader, const MMLElementAttributes& table)
{
    // The element is audited before the pause is held.
    MMLAuditElement(reader, table);
    // Held until the function returns, so it covers every lookup the check makes below.
    const MMLAuditPause ownLookups(reader);
    // A null reader gives no listener, and the check ends.
    XMLValueListener* listener = reader ? reader->ValueListener() : nullptr;
    // The current tag's frame, null without a reader.
    const XMLElementFrame* top = reader ? reader->Top() : nullptr;
    // The document the tag's offsets point into.
    const char16_t* document = reader ? reader->GetDocument() : nullptr;
    // Nothing is checked without a listener, a current tag and a document.
    if (!listener || !top || !document) return;
    // The tag's attributes one after another, as the reader's index holds
    // them: a name is taken where the reader finds that attribute's value
    // right after it (a second attribute of a name ends the check), so that
    // text inside a value is never taken for a name. A name the reader does
    // not find at its place (one right after a value's closing quote, one cut
    // at kXMLNameSize - 1 characters) is looked up: found further on, the
    // check goes on after the attribute found; else it ends.
    const XMLElementFrame tag = *top;
    // The reader's index of the tag's attributes.
    const XMLTagAttributes& attributes = reader->AttributesOf(tag);
    // An index that is not complete, or not plain, is set aside, and the tag's text is walked
    // instead.
    if (!attributes.Complete() || !attributes.Plain()) {
        // The walk stops before the tag's '>'.
        const int64_t tagEnd = int64_t(tag.tagStart) + tag.tagLength - 1;
        // Clamped to the document: with tagStart 10 and tagLength 20, end is 29, the '>' itself,
        // which the walk excludes.
        const int32_t end = tagEnd < 0 ? 0 : tagEnd > reader->GetLength() ? reader->GetLength() : int32_t(tagEnd);
        // Starts after the element's name, or at 0 when nameEnd is negative.
        CheckByWalking(reader, table, listener, tag, tag.nameEnd < 0 ? 0 : tag.nameEnd, end);
        // The walk has checked the whole tag.
        return;
    }
    // Names beyond this many characters from the tag's start are not checked.
    const int64_t farthest = int64_t(tag.tagStart) + kMMLAttributesCheckedChars;
    // Re-fetched whenever CheckAttribute reports that the reader or the listener was used.
    const XMLTagAttributes* index = &attributes;
    // seen counts steps and caps them at kMMLAttributesChecked, while i moves to the attribute
    // after the one found.
    for (int32_t i = 0, seen = 0; seen < kMMLAttributesChecked; ++seen) {
        // Stops at the index's end or at the first name past the character limit.
        if (i >= index->Count() || (*index)[i].name >= farthest) break;
        // The attribute's span in the index.
        const XMLAttributeSpan& span = (*index)[i];
        // The name where it is written in the document.
        const char16_t* written = document + span.name;
        // Cut as the reader cuts names.
        const int32_t length = span.nameLength < kXMLNameSize - 1 ? span.nameLength : kXMLNameSize - 1;
        // An attribute lookups find, of a name not cut, is the one found
        // unless one before it has the name.
        const bool whole = span.found && length == span.nameLength;
        // A name not found at its place, or cut, is looked up anywhere. A whole name at i > 0 is
        // looked up with i passed to Find, and at i == 0 it is the first.
        const int32_t found = !whole ? index->Find(written, length) : i ? index->Find(written, length, i) : 0;
        // A result before i, meaning an earlier attribute of the name or a negative result, ends
        // the check.
        if (found < i) break;
        // Asked again after an attribute the reader or the listener was
        // asked or told of: it may have looked at another tag.
        if (CheckAttribute(reader, table, listener, tag, written, length)) index = &reader->AttributesOf(tag);
        // The check goes on after the attribute found, which may skip several spans.
        i = found + 1;
    }
}
