// Publishing variables and data sets as script code, and page scripts.
//
// A page (through the engine) and a template (through <PublishVar> and
// <PublishDataSet>) hand values to the movie as assignments of the script
// language: wide text built here, one statement per value, compiled into a
// frame script that runs in the current frame of a clip.
//
// Every statement is a target, a double quote, the escaped value, a double
// quote and ';'. Targets, by format:
//   plain        name="..."                 (the variable's or cell's name)
//   array        arr[position]="..."        (variables)
//                arr[row][column]="..."     (data sets)
//   namedarray   arr['key']="..."           (variables)
//                arr[row]['column']="..."   (data sets)
// The array formats begin with "arr=new Array();", data sets with a row
// array "arr[row] = new Array();" before the first statement of each row.
// An instance path prefixes every statement with "instance.".
//
// Values are escaped so that the compiled string is exactly the stored text:
// backslash, both quotes, CR, LF, tab and every other control character
// become escapes, so a value can never end its string literal or its line.
// Script names are the variable or cell names with every character other
// than a letter, digit or '_' replaced by '_'; a name that is not a valid
// variable name afterwards (or longer than 51 characters) is not published.
// Named-array keys are escaped like values. Array and instance names must be
// paths of plain names (letters, digits, '_', '$', separated by '.').
//
// The published text is compiled with #include disabled.
#pragma once

#include <cstdint>

class MFileClass;
class DataStoreClass;
class EnvStoreClass;
class DictionaryClass;
class MovieClipClass;
class ScriptClass;

// Flash version of published texts and page scripts.
constexpr int32_t kPublishedScriptVersion = 5;

// Format words.
enum PublishFormat : int {
    PUBLISH_PLAIN = 0,
    PUBLISH_ARRAY = 1,        // "array"
    PUBLISH_NAMED_ARRAY = 2,  // "namedarray"
};

// "array" and "namedarray" (case-insensitive); anything else, null included,
// is PUBLISH_PLAIN.
int PublishFormatFromWord(const char16_t* word);

// --- text pieces (each 1, or 0 when memory runs out) ------------------------

// How a control character other than CR, LF and tab is escaped.
enum ScriptControlEscape : int {
    SCRIPT_ESCAPE_UNICODE = 0,  // \uhhhh, U+2028 and U+2029 too (published values)
    SCRIPT_ESCAPE_HEX = 1,      // \xhh (<Param> values)
};
// One character of a string literal: backslash, both quotes, CR, LF and tab
// as \\ \" \' \r \n \t, the other control characters (and DEL) as the
// style says, anything else as it is.
int PublishAppendEscapedChar(MFileClass* out, char16_t c, int style);
// The value's characters with the escapes described above (no quotes around).
int PublishAppendEscaped(MFileClass* out, const char16_t* value);
// The script name of a variable or cell name into out (52 characters): 1, or
// 0 when the name is missing, too long or does not make a valid name.
int PublishScriptName(DataStoreClass* store, const char16_t* name, char16_t* out);
// 1 when the text is a path of plain names usable as an array or instance
// name ("v", "_root.box", "data$1"); at most 259 characters.
int PublishIsPathName(const char16_t* text);
// "arr=new Array();" (with "instance." first when an instance is given).
int PublishArrayCreation(MFileClass* out, const char16_t* array, const char16_t* instance);
// "arr[row] = new Array();" (with the instance prefix).
int PublishRowCreation(MFileClass* out, const char16_t* array, uint32_t row, const char16_t* instance);

// --- statements -----------------------------------------------------------

// Appends the statement of one variable. The array name goes to the slot the
// format selects: array (indexed by position) or namedArray (indexed by the
// script name); both null: a plain assignment. 1 appended; 0 when the name is
// no valid existing variable or (unless emptyWhenNoText) its value is not
// text; -1 when memory runs out. Nothing is appended unless 1.
int PublishVarValue(DataStoreClass* store, MFileClass* out, const char16_t* name, const char16_t* array,
                    const char16_t* namedArray, uint32_t position, const char16_t* instance, int emptyWhenNoText = 0);
// Appends the statement of one cell (cellName is name$column.row). 1
// appended; 0 when the cell does not exist, holds no text or has no valid
// script name; -1 when memory runs out. Nothing is appended unless 1.
int PublishDataSetCell(DataStoreClass* store, MFileClass* out, const char16_t* cellName, const char16_t* column,
                       const char16_t* array, const char16_t* namedArray, uint32_t row, uint32_t columnPosition,
                       const char16_t* instance);

// --- whole texts (wide, not terminated; results below) ---------------------

enum PublishBuildResult : int {
    PUBLISH_BUILD_OK = 1,
    PUBLISH_BUILD_NO_MEMORY = 0,
    PUBLISH_BUILD_BAD_NAME = -1,     // array or instance name refused
    PUBLISH_BUILD_NO_DATA_SET = -2,  // no such data set, or no rows
    PUBLISH_BUILD_BAD_RANGE = -3,    // a malformed or out-of-range row range
};

// How the pieces of a variable list are read.
enum PublishNameStyle : int {
    PUBLISH_NAMES_TRIM = 0,      // trimmed; longer than 51 characters: skipped
    PUBLISH_NAMES_CUT_TRIM = 1,  // cut to 51 characters, then trimmed
};

struct PublishOptions {
    int format = PUBLISH_PLAIN;
    const char16_t* arrayName = nullptr;  // used by the array formats
    const char16_t* instance = nullptr;   // null or empty: none
    int nameStyle = PUBLISH_NAMES_TRIM;
    int emptyWhenNoText = 0;  // variables without text publish ""
};

// The comma-separated variables: the array creation (array formats), then
// each statement; every piece, published or not, takes the next position.
int BuildPublishVarText(DataStoreClass* store, MFileClass* out, const char16_t* names, const PublishOptions& options);
// The data set's rows ("name", "name[a..b]", ...; closes the open data set
// first): the array creation, then per row the row array before its first
// statement and each cell's statement.
int BuildPublishDataSetText(DataStoreClass* store, MFileClass* out, const char16_t* dataSet,
                            const PublishOptions& options);

// --- compiling and attaching ------------------------------------------------

// Compiles generated text (wide, terminated) for the version into a new frame
// script (context: environment, line 0, no file; #include disabled). The
// script, or null: *result is then -4 for memory, else the compile result
// (the compiler has logged its messages).
ScriptClass* CompilePublishedText(EnvStoreClass* env, const char16_t* text, int32_t version, int* result);
// Adds the script with a temporary id and references it at the clip's
// cursor. 1; 0 when the dictionary or the clip fails (a script the dictionary
// did not take is deleted).
int AttachFrameScript(DictionaryClass* dictionary, MovieClipClass* clip, ScriptClass* script);
