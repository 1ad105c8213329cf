// <DataSet> and <XMLDataSet>: data sets defined by the document during the
// pre-pass, from a file or from the element's content.
#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "foundation/zero_characters.h"
#include "markup/data_tag_text.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"

namespace {

using Key = MMLDataSetKey;

// Attribute text cut to a buffer of the given characters (terminator
// included); 0 when the attribute is missing.
int CopyAttribute(const MMLTableAttributes& attributes, Key key, char16_t* out, int chars)
{
    const char16_t* value = attributes.Text(key);
    out[0] = 0;
    if (!value) return 0;
    llStrCopyNW(out, value, chars * int(sizeof(char16_t)));
    return 1;
}

}  // namespace

int MMLMediaInputClass::ParseDataSet(int* defined)
{
    const MMLTableAttributes attributes(reader, MMLDataSetAttributes());
    char16_t rowTag[kMMLStopTagMax + 1];
    if (CopyAttribute(attributes, Key::rowtag, rowTag, kMMLStopTagMax + 1) && rowTag[0])
        return ParseXMLDataSet(defined);

    char16_t* text = nullptr;
    uint32_t length = 0;
    const int read = ReadDataTagText(this, attributes.Path(Key::src), DATA_TAG_TEXT, kDataSetContentCode,
                                     u"Could not read contents of the <DataSet...> tag", &text, &length);
    if (read == -2) return 0;
    if (read < 0) return 1;
    // A zero byte in the file ends its own row only.
    llCutLinesAtZeroW(text, length);
    char16_t name[DataStoreClass::kMaxNameLength + 1];
    if (!CopyAttribute(attributes, Key::dataset, name, DataStoreClass::kMaxNameLength + 1)) {
        llMemFree(text);
        ReportError(MML_ERROR, kDataSetNoNameCode, u"DataSet attribute must be defined on <DataSet...> tag");
        return 1;
    }
    uint32_t orphans = 0, dropped = 0;
    const int ok = env->data.CreateDataSetFromString(name, text, &orphans, &dropped);
    llMemFree(text);
    if (!ok) return 0;
    // A cell is a variable: a data set's name and a column's name together
    // leave room for '$', '.' and the row only below 44 characters.
    if (dropped)
        ReportError(MML_WARNING, kUnstorableNameCode,
                    u"<DataSet dataset=\"%ls\">: %u values are dropped: a column takes values only while the data "
                    u"set's name and the column's name have at most %i characters together",
                    name, dropped, DataStoreClass::kMaxDataSetColumnName - 1);
    // A header indented by blanks is read as a row: say so rather than
    // leave an empty data set.
    if (orphans)
        ReportError(MML_WARNING, kOrphanRowsCode,
                    u"<DataSet dataset=\"%ls\">: %u lines are rows of no data set and are dropped (a header "
                    u"line <columns> must begin with its '<')",
                    name, orphans);
    if (defined) *defined = 1;
    return 1;
}

int MMLMediaInputClass::ParseXMLDataSet(int* defined)
{
    const MMLTableAttributes attributes(reader, MMLDataSetAttributes());
    char16_t name[DataStoreClass::kMaxNameLength + 1];
    if (!CopyAttribute(attributes, Key::dataset, name, DataStoreClass::kMaxNameLength + 1) || !name[0]) {
        ReportError(MML_ERROR, kXmlDataSetNoNameCode, u"DataSet attribute must be defined on <XMLDataSet...> tag");
        return 1;
    }
    char16_t rowTag[kMMLStopTagMax + 1];
    if (!CopyAttribute(attributes, Key::rowtag, rowTag, kMMLStopTagMax + 1) || !rowTag[0]) {
        ReportError(MML_ERROR, kXmlDataSetNoRowTagCode, u"RowTag attribute must be defined on <XMLDataSet...> tag");
        return 1;
    }
    char16_t* columns = nullptr;
    if (const char16_t* value = attributes.Text(Key::columntags)) {
        columns = llStrDupW(value);
        if (!columns) return 0;
    }
    char16_t* xml = nullptr;
    const int read = ReadDataTagText(this, attributes.Path(Key::src), DATA_TAG_INNER_XML, kXmlDataSetContentCode,
                                     u"Could not read the xml on <XMLDataSet...> tag", &xml);
    if (read < 0) {
        llMemFree(columns);
        return read == -2 ? 0 : 1;
    }
    uint32_t dropped = 0;
    env->data.LoadXMLDataSet(name, rowTag, columns ? columns : u"", xml, &dropped);
    llMemFree(xml);
    llMemFree(columns);
    // A single value's cell keeps 12 characters for '$', '.' and the row.
    if (dropped)
        ReportError(MML_WARNING, kUnstorableNameCode,
                    u"<XMLDataSet dataset=\"%ls\">: %u values are dropped: a column takes values only while the "
                    u"data set's name and the column's name have at most %i characters together",
                    name, dropped, DataStoreClass::kMaxNameLength - DataStoreClass::kCellNameReserve);
    if (defined) *defined = 1;
    return 1;
}
