// The variable store: an untyped map from case-insensitive names to byte
// values. Text values are UTF-16 strings stored with their terminator.
// Every session has one (inside its EnvStoreClass); the process has one more,
// the system store, filled from the settings file and copied into each session.
#pragma once

#include <cstdint>

#include "engine/data_set_cells.h"
#include "foundation/mfile.h"
#include "foundation/random.h"

// One variable, kept in the entries buffer and addressed by its offset there.
struct datastoreentry {
    int32_t valueoffset;   // offset of the value in the values buffer, -1 when none
    uint32_t valuelength;  // in bytes (a text value counts its terminator)
    int32_t next;          // offset of the next entry of the same bucket, -1 at the end
    char16_t name[52];     // terminated; an empty name marks a deleted entry
    uint32_t flags;        // kEntryOutsideData, kEntryDeferred
};

// The value came from outside the site (a request), stored as it was sent:
// the expansion of a template XML-escapes it and marks it as data
// (data_marks.h), so that markup gets it as text and script as a string.
constexpr uint32_t kEntryOutsideData = 1;
// The value is computed when the variable is first read (SetVarDeferred).
constexpr uint32_t kEntryDeferred = 2;

// How Substitute writes the values that came from outside.
enum SubstituteOutside : int {
    OUTSIDE_AS_SET = 0,   // as stored (strings of byte code)
    OUTSIDE_MARKED = 1,   // XML-escaped, between data marks (markup)
    OUTSIDE_ESCAPED = 2,  // XML-escaped (an HTML page)
};

class DataStoreClass;
// Computes a deferred variable: stores its value under the name
// (SetVarString). Without a value stored the stand-in stays.
typedef void (*DataStoreDeferredSource)(void* context, DataStoreClass* store, const char16_t* name);

class DataStoreClass {
public:
    // Longest variable name, in characters.
    static constexpr int kMaxNameLength = 51;
    // Buckets of the name hash at first; the table grows (to 2n + 1) once
    // it holds more than two entries per bucket, so that lookups stay short
    // in stores holding large data sets.
    static constexpr uint32_t kBucketCount = 513;
    // Nesting limit of expressions (parentheses, unary operators, function
    // arguments); deeper expressions are syntax errors.
    static constexpr int kMaxExpressionDepth = 100;

    // Results of Evaluate.
    enum {
        kEvalOk = 1,
        kEvalSyntax = -1,        // also a variable whose text is not a number
        kEvalNoValue = -2,       // a variable that is missing or holds no text
        kEvalDivideByZero = -3,  // divisor magnitude below 1e-9
        kEvalUnknownFunction = -4,
        kEvalBadArgument = -5,  // too few arguments or outside the domain
    };

    // An empty store with room for the given entries and value bytes, and its
    // session random text (six digits).
    explicit DataStoreClass(uint32_t entries = 128, uint32_t valueBytes = 4096);
    ~DataStoreClass();
    DataStoreClass(const DataStoreClass&) = delete;
    DataStoreClass& operator=(const DataStoreClass&) = delete;

    // --- variables ---------------------------------------------------------

    // Sets a variable to a copy of the bytes. 1; 0 when memory fails, when the
    // values would grow past 32-bit offsets, or when the name is empty or longer
    // than 51 characters (callers report a too-long name as engine error 2).
    int SetVar(const char16_t* name, const void* bytes, uint32_t length);
    // Stores a text value with its terminator (null deletes the variable).
    // A value holding data marks came from outside: it is stored without
    // them and the entry is flagged kEntryOutsideData.
    int SetVarString(const char16_t* name, const char16_t* value);
    // The live entry of the name, or null; computed variables are refreshed
    // first and a deferred one computed. Pointers into the store stay valid
    // until its next write (reading a time.* or random.* variable, or a
    // deferred one for the first time, writes too). A data set's cell has
    // no entry of its own: it is answered in one entry of the store kept for
    // that, valid until the next GetEntry too.
    datastoreentry* GetEntry(const char16_t* name);
    // Stores text that came from outside (kEntryOutsideData), its own data
    // marks replaced by U+FFFD in the stored copy: a request value, which
    // cannot mark text of its own. The UTF-8 form decodes the text once,
    // straight into its place in the store (llStrConvertWU8), so that a
    // value of megabytes costs its UTF-16 size and no copy beside it.
    // 1; 0 as SetVarString.
    int SetVarOutside(const char16_t* name, const char16_t* value);
    int SetVarOutsideU8(const char16_t* name, const char* value);
    // The value bytes and their length, or null. Valid until the next write.
    const uint8_t* GetVarBin(const char16_t* name, uint32_t* length);
    // The value when it is text: whole UTF-16 units (at least one) ending in a
    // zero unit; else null.
    const char16_t* GetVarString(const char16_t* name);
    // 1 with the number when the value is text that reads as a number.
    int GetVarDouble(const char16_t* name, double* out);
    // 1 when a live entry was deleted (its name emptied), 0 when none.
    int DeleteVar(const char16_t* name);
    // Which store this is (a number no other store of the process holds)
    // and how many times its variables changed: a reader that keeps what it
    // read of a variable may use it while both are the same (StoreMemo).
    uint64_t Identity() const { return identity; }
    uint64_t Changes() const { return changes; }
    // Entries, values and bucket heads become a copy of the other store's; the
    // data-set state and the deferred source are untouched. 0 (and an empty
    // store) when memory fails.
    int CopyFrom(const DataStoreClass& other);

    // --- deferred variables ---------------------------------------------------
    // A deferred variable exists from the start (in its place among the
    // entries) with a stand-in text, and gets its value from the store's
    // deferred source when it is first read: a value that is costly to
    // compute and that most sessions never read. Setting or deleting the
    // variable before that ends the deferral.

    // The source of the deferred values (null: the stand-ins are the values).
    void SetDeferredSource(DataStoreDeferredSource source, void* context);
    // Stores the variable as deferred, with the stand-in as its value until
    // it is computed. 1; 0 as SetVarString.
    int SetVarDeferred(const char16_t* name, const char16_t* standIn);
    // 1 when the variable exists and is still deferred (computes nothing).
    int IsDeferred(const char16_t* name) const;

    // 1 when the text is a variable name: an optional '{', then a letter, '_'
    // or '&', then letters, digits, '#', '$', '.', '[', ']' or '_', ending at
    // the end of the text or at '}', at most 51 characters up to there. With
    // mustExist the variable must also exist.
    int CheckName(const char16_t* text, int mustExist);
    // The bare name of a reference: without a leading '{' or "{&" (or a leading
    // '&') and the closing '}'. outName holds 52 characters; returns 1, or 0
    // when the name had to be cut.
    static int GetRefName(const char16_t* reference, char16_t* outName);

    // Reads name=value lines (the settings-file format). 1; 0 only when a
    // write fails, which stops the reading.
    int LoadSettings(const char16_t* text);
    // Hears the name of a line left out because it is no variable name.
    typedef void (*SettingsNameSkipped)(void* context, const char16_t* name);
    // The same over the length units of a text read from a file, which may
    // hold zero characters: a line is read up to its first one (no value
    // holds one), and the lines after it are read as well. skipped (when
    // given) hears each line left out for its name.
    int LoadSettings(const char16_t* text, uint32_t length, SettingsNameSkipped skipped = nullptr,
                     void* context = nullptr);

    // --- computed variables -------------------------------------------------

    // Computes a time.* or random.* variable into the store: 1 when the name is
    // one of them, else 0 and nothing is stored. time.* reads the local time
    // through llLocalTimeNow (time_stamp.h), whose source tests can replace.
    int checkBuiltIns(const char16_t* name);
    // Replaces the session random text (six decimal digits; longer text is cut).
    void SetSessionRandom(const char16_t* digits);
    const char16_t* GetSessionRandom() const { return sessionrandom; }

    // --- template expansion and expressions --------------------------------

    // Appends the expanded text to out (see the reference rules in
    // template_expansion.cpp). With keepTerminator the zero character stays
    // counted; otherwise the position is left before it. markOutside
    // (SubstituteOutside) says how values that came from outside are
    // written; "{&name}" escapes such a value once, as any other.
    // Always 1. out must not be one of the store's own buffers.
    int Substitute(const char16_t* text, MFileClass* out, int dropUnknown, int keepTerminator,
                   int markOutside = OUTSIDE_AS_SET);
    // '{' name '}', '{' '&' name '}' or '&' name: 1 when the variable was
    // inserted, 0 when it was unknown (written back unless dropUnknown).
    int SubstituteReference(const char16_t* reference, MFileClass* out, int dropUnknown, int keepTerminator);
    // '{' '=' expression '}' or '=' expression: 1 when the value was inserted,
    // 0 when evaluation failed (written back unless dropUnknown).
    int SubstituteExpression(const char16_t* reference, MFileClass* out, int dropUnknown, int keepTerminator);
    // The same for a reference of the given length that need not be terminated.
    int SubstituteExpressionN(const char16_t* reference, uint32_t length, MFileClass* out, int dropUnknown,
                              int keepTerminator);
    // Evaluates the expression at *cursor; the cursor is left after it.
    // Returns kEvalOk or a negative code. Sets colorresult when the expression
    // met a colour.
    int Evaluate(const char16_t** cursor, double* out);
    // 1 when the text starts with '=' or with '{' and '='.
    static int IsExpression(const char16_t* text);
    // 1 when the text holds a '{' that starts a valid name or an expression.
    int HasReference(const char16_t* text);
    // Scans the text that follows a '{': returns the next unescaped '}' with
    // *isClosing 1, or an unescaped '{' met first with *isClosing 0, or null
    // when the text ends.
    static const char16_t* FindClosingBrace(const char16_t* text, int* isClosing);
    // Prints a number the way variables hold numbers: "%.16g" of the C
    // conversion, independent of any locale. out holds at least 32
    // characters; returns the length.
    static int PrintDouble(double value, char16_t* out);

    // --- data sets -----------------------------------------------------------
    // A data set called name is three kinds of variables: name holds the
    // column list (columns separated by ','), #name the row count as decimal
    // text, and name$column.row one cell (rows from 0). One data set at a time
    // is open for row-by-row filling. The cells of the columns the data-set
    // operations write are kept in the cell store (data_set_cells.h) rather
    // than as entries; every read, write and delete by name reaches them
    // there as well.

    // A column is registered for row filling only when the data set's name
    // and the column together have fewer characters than this.
    static constexpr int kMaxDataSetColumnName = 44;
    // Room kept for '$', '.' and the row digits by SetDataSetValue.
    static constexpr int kCellNameReserve = 12;
    // Longest column specification of LoadXMLDataSet; ParseColumnSpec's
    // outputs each hold kColumnSpecSize characters.
    static constexpr int kMaxColumnSpec = 47;
    static constexpr int kColumnSpecSize = 48;

    // Closes the open data set, then opens the one of the header: "name:
    // columns" or only "columns" (the name is then the argument). Name and
    // columns are lower-cased. 1; 0 when no name results or memory fails.
    int DefineDataSet(const char16_t* name, const char16_t* header);
    // Reads one row of comma-separated values (quoted with '"' or U+001F)
    // into the open data set. 1; 0 when no data set is open or none of its
    // columns can receive cells.
    int AddDataSetRow(const char16_t* row);
    // Stores the open data set's row count in #name and closes it.
    void CloseDataSet();
    // The text form: LF-separated lines, '#' comments, "<name: columns>"
    // headers and rows. 1; 0 only when memory fails. *orphanRows (when
    // given) counts the rows that met no open data set (before any header,
    // or after a header that named none) and so were dropped.
    // *droppedValues (when given) counts the values of rows that were read
    // but have no cell to go to: their column takes none (its name and the
    // data set's together too long), or the cell's name would be too long.
    int CreateDataSetFromString(const char16_t* name, const char16_t* text, uint32_t* orphanRows = nullptr,
                                uint32_t* droppedValues = nullptr);
    // Every element named rowTag is a row; the columns come from the
    // comma-separated specifications (see ParseColumnSpec) or, without them,
    // from the row element's own text. 1; 0 when the XML cannot be read or
    // the row tag is empty.
    // *droppedValues (when given) counts the non-empty values that were
    // found but not stored: their cell's name would be too long.
    int LoadXMLDataSet(const char16_t* name, const char16_t* rowTag, const char16_t* columns, const char16_t* xml,
                       uint32_t* droppedValues = nullptr);
    // Adds the column when the list lacks it, then stores the cell. 1; 0 when
    // the column cannot be added or the cell name is too long.
    int AddDataSetValue(const char16_t* name, const char16_t* column, int row, const char16_t* value);
    // Adds the column, then the comma-separated values to consecutive rows
    // from firstRow; raises the row count past the last value. 1; 0 when the
    // column cannot be added.
    int AddDataSetColumn(const char16_t* name, const char16_t* column, int firstRow, const char16_t* values);
    // Stores name$column.row (a null value stores empty text) and raises the
    // row count to row + 1 when needed. 1; 0 for a negative row, when name and
    // column with 12 more characters exceed 51, or when memory fails.
    int SetDataSetValue(const char16_t* name, const char16_t* column, int row, const char16_t* value);
    // The same without the 12 characters of room: 0 only when the cell's own
    // name (name$column.row) exceeds 51 characters, as rows read from text
    // are stored.
    int SetDataSetCell(const char16_t* name, const char16_t* column, int row, const char16_t* value);
    // The cell's text, or null. Valid until the store's next write.
    const char16_t* GetDataSetValue(const char16_t* name, const char16_t* column, int row);
    // 1 when the cell holds a value that came from outside (kEntryOutsideData).
    int DataSetValueIsOutside(const char16_t* name, const char16_t* column, int row);
    // The cell of the column at the given position of the list, or null.
    const char16_t* GetDataSetValueByIndex(const char16_t* name, int column, int row);
    // The column at the position (from 0), trimmed at both ends, into outName
    // (52 characters; a longer column is cut). 1; 0 when the position is
    // beyond the last column; -1 when the data set is missing.
    int GetDataSetColumnName(const char16_t* name, int column, char16_t* outName);
    // 1 + the commas of the column list; 0 when the data set is missing.
    int GetDataSetColumnCount(const char16_t* name);
    // The open data set's current row, else the number in #name; -1 when
    // missing or not a number.
    int GetDataSetRowCount(const char16_t* name);
    // Sets #name to the count. 1; 0 when the store write fails.
    int SetDataSetRowCount(const char16_t* name, int count);
    // 1 when the variable's text holds the word (case-insensitive) between
    // separators: start, end, blank or comma.
    int ListContains(const char16_t* variable, const char16_t* word);
    // "name" or "name[first]", "name[first..last]", "name[..last]",
    // "name[first..]": the data set's name into outName (52 characters) and
    // the rows, clamped to the data set, smaller first. 1; 0 for a malformed
    // bracket or a number out of range; -1 when the data set has no rows.
    int ParseDataSetRange(const char16_t* text, int* first, int* last, char16_t* outName);
    // "element", "element=column", "element#attribute" or
    // "element#attribute=column" (trimmed). The attribute is empty when none;
    // the column defaults to the element, or with an attribute to the whole
    // specification. Each output holds kColumnSpecSize characters. Always 1.
    static int ParseColumnSpec(const char16_t* spec, char16_t* element, char16_t* attribute, char16_t* column);

    // --- state (read directly by the engine and the data-set operations) ----

    char16_t sessionrandom[7];  // six decimal digits and a terminator
    MFileClass entries;         // datastoreentry records
    MFileClass values;          // value bytes (every value starts on an even offset)
    MFileClass scratch;         // the store's own text work
    MFileClass buckettable;     // int32_t heads: the first entry's offset, -1 none
    int32_t* buckets;           // kept current by buckettable
    uint32_t bucketcount;
    // Data sets are variables of the store (name, #name, name$column.row);
    // these fields hold the one data set open for row-by-row filling.
    char16_t datasetname[52];  // current data set, empty when none
    MFileClass columnnames;    // char16_t* column names (owned) of the current data set
    MFileClass columncells;    // int32_t cell-store column of each of them, -1 none
    uint32_t columncount;
    DataSetCellStore cells;                  // the cells of data sets' columns
    datastoreentry cellentry;                // the entry GetEntry answers for a cell
    uint32_t dollarentries;                  // live entries whose name holds '$' (could be cells)
    int32_t datasetrow;                      // -1 when no data set is open
    int colorresult;                         // set by an expression whose result is a colour
    RandomGenerator random;                  // the store's own generator (random.* and the session text)
    DataStoreDeferredSource deferredsource;  // null: deferred variables keep their stand-ins
    void* deferredcontext;

private:
    uint64_t identity;
    uint64_t changes = 0;  // every write, deletion and copy adds one
    int32_t FindEntry(const char16_t* name) const;
    // An entry's own write and delete, never a cell's. The writes answer as
    // StoreValue does.
    uint8_t* StoreEntry(const char16_t* name, const void* bytes, uint32_t length, uint32_t flags);
    int DeleteEntry(const char16_t* name);
    // Writes the cell of the cell-store column (an entry of its name when
    // the row is out of the column's reach), and deletes an entry of the
    // same name. The name must fit 51 characters.
    uint8_t* StoreCell(int32_t column, int32_t row, const void* bytes, uint32_t length, uint32_t flags);
    // SetVarString into the cell when column is 0 or more, else by name.
    int SetTextTo(const char16_t* name, int32_t column, int32_t row, const char16_t* value);
    // SetTextTo with the characters from a to b (no terminator), copied
    // through the scratch buffer.
    int SetPieceTo(const char16_t* name, int32_t column, int32_t row, const char16_t* a, const char16_t* b);
    // Registers name$column in the cell store; -1 when it cannot hold it.
    int32_t RegisterCellColumn(const char16_t* name, const char16_t* column);
    // Computes the deferred variable at the offset (its flag cleared first).
    void ComputeDeferred(int32_t offset);
    // A table of count empty buckets; 0 when memory fails (the table is kept).
    int ResetBuckets(uint32_t count);
    // More buckets when the entries outgrow them; the live entries are
    // chained anew (deleted ones are left out). Nothing changes when memory
    // fails.
    void GrowBuckets();
    datastoreentry* EntryAt(int32_t offset) const;
    int AppendValue(const void* bytes, uint32_t length, int32_t* offset);
    int RegisterColumns(const char16_t* columns);
    void FreeColumnNames();
    // The row into the open data set; *dropped (when given) counts its
    // non-empty values that found no cell.
    int AddRowText(const char16_t* row, const char16_t* end, uint32_t* dropped = nullptr);
    int AddColumnToList(const char16_t* name, const char16_t* column);
    // AddDataSetValue; a non-empty value it does not store counts in
    // *dropped (when given).
    int AddCountedValue(const char16_t* name, const char16_t* column, int row, const char16_t* value,
                        uint32_t* dropped);
    // name$column.row into out (52 characters); 0 when it would be longer
    // than 51 characters or the row is negative.
    static int MakeCellName(const char16_t* name, const char16_t* column, int row, char16_t* out);
    // Reads the value at cursor (before end): leading blanks skipped, quoted
    // with '"' or U+001F or running to the next ','. 0 when the text ends
    // first; else 1 with the value's [start, stop), *next after its ',' and
    // *more 1 when a ',' followed.
    static int ReadDataSetValue(const char16_t* cursor, const char16_t* end, const char16_t** start,
                                const char16_t** stop, const char16_t** next, int* more);
    int EvalLevel(int level, const char16_t** cursor, double* out, int depth);
    int EvalPrimary(const char16_t** cursor, double* out, int depth);
    int EvalVariable(const char16_t* name, double* out);
    int SetVarFlagged(const char16_t* name, const void* bytes, uint32_t length, uint32_t flags);
    // SetVarFlagged's work, into a cell or an entry: the stored value's bytes
    // (valid until the next write), or null. Without bytes the value is
    // length zero bytes, for the caller to fill.
    uint8_t* StoreValue(const char16_t* name, const void* bytes, uint32_t length, uint32_t flags);
    int WriteReference(const char16_t* reference, uint32_t length, MFileClass* out, int dropUnknown,
                       int markOutside = OUTSIDE_AS_SET);
    int HoldsText(const void* text) const;
    // A text that lies in the store's own buffers, where the writes it leads
    // to could move it, is replaced by a copy (in *copy, for the caller to
    // free; null when none was needed). 0 when that copy fails.
    int KeepText(const char16_t** text, char16_t** copy) const;
    int WriteExpression(const char16_t* reference, uint32_t length, MFileClass* out, int dropUnknown);
    int EvalFunction(const char16_t* name, const char16_t** cursor, double* out, int depth);
    int ComputeTime(const char16_t* rest);
    int ComputeRandom(const char16_t* name, const char16_t* rest);
    void MakeRandomDigits(char16_t* out);
};

// Removes the backslash before every occurrence of the character after the
// first position of the text (in place); returns the new length.
uint32_t llStrUnescapeCharW(char16_t* text, char16_t character);
