// The component's data-set members, the adapters that turn DataTable,
// DataView and DataSet objects into data sets, and InjectData.
#include <cstdint>
#include <string>

#include "engine/data_store.h"
#include "korvane/korvane.h"
#include "foundation/memory.h"
#include "foundation/xml_escape.h"
#include "host/korvanix_component.h"

namespace Korvane {

namespace {

// Joins the table's column names with commas and no spaces, in column order. For example, columns
// "id" and "name" give "id,name", and a table without columns gives "".
std::u16string JoinColumns(const DataTable& table)
{
    std::u16string columns;
    for (size_t i = 0; i < table.Columns().size(); i++) {
        if (i) columns += u',';
        columns += table.Columns()[i];
    }
    return columns;
}

// The text as the value of a quoted attribute in markup that is expanded
// before it is read: XML-escaped, and every '{' preceded by a backslash so
// that it stays a literal brace.
std::u16string AttributeText(const std::u16string& text)
{
    // The escaped copy is allocated by the escape routine and must be released with llMemFree. A
    // null result is taken as an allocation failure and becomes the "Out of memory" exception.
    char16_t* escaped = llXMLEscapeDupW(text.c_str());
    if (!escaped) throw Exception("Out of memory");
    std::u16string result;
    // Copies the escaped text while putting a backslash before each '{'. For example, a{b becomes
    // a\{b, and other characters pass through unchanged.
    for (const char16_t* p = escaped; *p; p++) {
        if (*p == u'{') result += u'\\';
        result += *p;
    }
    llMemFree(escaped);
    return result;
}

}  // namespace

// ------------------------------------------------------------ the members

bool Korvanix::MakeDataSet(const std::u16string& dataSetName, const std::u16string& columns)
{
    // Without an engine this returns false instead of throwing. When the engine refuses the name
    // or the columns, the fixed exception is thrown, so a true result is the only value a caller
    // sees with an engine present.
    if (!m_korvane) return false;
    if (m_korvane->MakeDataSet(dataSetName.c_str(), columns.c_str())) return true;
    throw Exception("Columns parameter must be comma-separated");
}

bool Korvanix::AddDataSetRow(const std::u16string& dataSetRow)
{
    if (!m_korvane) return false;
    if (m_korvane->AddDataSetRow(dataSetRow.c_str())) return true;
    throw Exception("DataSetRow parameter must be a comma-separated list of values");
}

bool Korvanix::AddDataSetValue(const std::u16string& dataSetName, const std::u16string& columnName, int rowNumber,
                               const std::u16string& value)
{
    if (!m_korvane) return false;
    if (m_korvane->AddDataSetValue(dataSetName.c_str(), columnName.c_str(), rowNumber, value.c_str())) {
        return true;
    }
    throw Exception("Error setting value");
}

bool Korvanix::AddDataSetColumn(const std::u16string& dataSetName, const std::u16string& columnName, int startRowNumber,
                                const std::u16string& values)
{
    if (!m_korvane) return false;
    if (m_korvane->AddDataSetColumn(dataSetName.c_str(), columnName.c_str(), startRowNumber, values.c_str())) {
        return true;
    }
    throw Exception("Values parameter must be a comma-separated list of values");
}

int Korvanix::GetDataSetColumnCount(const std::u16string& dataSetName)
{
    if (!m_korvane) return 0;
    int count = m_korvane->GetDataSetColumnCount(dataSetName.c_str());
    // The engine reports an unknown data set with a negative count. A count of 0 is a valid empty
    // data set. The 0 returned without an engine cannot be told apart from an empty one.
    if (count < 0) throw Exception("DataSet not found");
    return count;
}

int Korvanix::GetDataSetRowCount(const std::u16string& dataSetName)
{
    if (!m_korvane) return 0;
    int count = m_korvane->GetDataSetRowCount(dataSetName.c_str());
    if (count < 0) throw Exception("DataSet not found");
    return count;
}

std::u16string Korvanix::GetDataSetValue(const std::u16string& dataSetName, const std::u16string& columnName,
                                         unsigned rowNumber)
{
    if (!m_korvane) return std::u16string();
    // Rows beyond the engine's signed range hold no value.
    const char16_t* value = rowNumber <= unsigned(INT32_MAX)
                                ? m_korvane->GetDataSetValue(dataSetName.c_str(), columnName.c_str(), int(rowNumber))
                                : nullptr;
    // This covers both the engine's null (no such set, column or row) and the out-of-range case
    // above. For example, row 3000000000 throws without asking the engine.
    if (!value) throw Exception("Could not retrieve DataSet value");
    return std::u16string(value);
}

bool Korvanix::LoadDataSet(const std::u16string& location, const std::u16string& dataSetName)
{
    if (!m_korvane) return false;
    if (m_korvane->LoadDataSet(dataSetName.c_str(), location.c_str())) return true;
    // The engine takes the name first and the location second, the reverse of this member's
    // parameters. The exception text is picked from the engine's last error code: a path error
    // means the file could not be reached, and any other failure is reported as bad format.
    throw Exception(ErrorCode() == KORVANE_ERROR_PATH ? "Could not access DataSet file"
                                                      : "DataSet file has bad format");
}

bool Korvanix::LoadDataSet(const std::u16string& location, const std::u16string& dataSetName,
                           const std::u16string& rowTag, const std::u16string& columnTags)
{
    return LoadXMLDataSet(location, dataSetName, rowTag, columnTags);
}

bool Korvanix::LoadDataSetFile(const std::u16string& location, const std::u16string& dataSetName)
{
    return LoadDataSet(location, dataSetName);
}

bool Korvanix::LoadDataSetFile(const std::u16string& location, const std::u16string& dataSetName,
                               const std::u16string& rowTag, const std::u16string& columnTags)
{
    return LoadXMLDataSet(location, dataSetName, rowTag, columnTags);
}

bool Korvanix::LoadXMLDataSet(const std::u16string& location, const std::u16string& dataSetName,
                              const std::u16string& rowTag, const std::u16string& columnTags)
{
    if (!m_korvane) return false;
    // An empty columnTags is passed to the engine as null rather than as an empty string.
    if (m_korvane->LoadXMLDataSet(dataSetName.c_str(), rowTag.c_str(),
                                  columnTags.empty() ? nullptr : columnTags.c_str(), location.c_str())) {
        return true;
    }
    throw Exception(ErrorCode() == KORVANE_ERROR_PATH ? "Could not access DataSet XML file"
                                                      : "DataSet XML file has bad format");
}

bool Korvanix::LoadXMLDataSetFile(const std::u16string& location, const std::u16string& dataSetName,
                                  const std::u16string& rowTag, const std::u16string& columnTags)
{
    return LoadXMLDataSet(location, dataSetName, rowTag, columnTags);
}

bool Korvanix::DataSetFromString(const std::u16string& text, const std::u16string& dataSetName)
{
    if (!m_korvane) return false;
    // The engine parses the text itself. Any refusal, whatever its cause, is reported with the
    // single bad-format text.
    if (m_korvane->CreateDataSetFromString(dataSetName.c_str(), text.c_str())) return true;
    throw Exception("DataSet string has bad format");
}

bool Korvanix::DataSetFromString(const std::u16string& text, const std::u16string& dataSetName,
                                 const std::u16string& rowTag, const std::u16string& columnTags)
{
    return XMLDataSetFromString(dataSetName, rowTag, columnTags, text);
}

bool Korvanix::XMLDataSetFromString(const std::u16string& dataSetName, const std::u16string& rowTag,
                                    const std::u16string& columnTags, const std::u16string& text)
{
    if (!m_korvane) return false;
    if (m_korvane->XMLDataSetFromString(dataSetName.c_str(), rowTag.c_str(),
                                        columnTags.empty() ? nullptr : columnTags.c_str(), text.c_str())) {
        return true;
    }
    throw Exception("DataSet XML string has bad format");
}

// ------------------------------------------------------- table adapters

// The columns define the data set; every cell then goes to the data set by
// column and row, so a cell's text (commas, quotes, any character) arrives
// as one value. A failure of either step is reported with the failing
// member's exception.
bool Korvanix::StoreTable(const DataTable& table, const std::vector<size_t>& rows, const std::u16string& dataSetName)
{
    if (!m_korvane) return false;
    // MakeDataSet is virtual, so a derived page's version may return false instead of throwing.
    // That case is turned into the same exception the engine's refusal would give.
    if (!MakeDataSet(dataSetName, JoinColumns(table))) {
        throw Exception("Columns parameter must be comma-separated");
    }
    // The cells set the row count themselves; the data set is not left open
    // for row-by-row filling, whose closing would count no rows.
    // Cells are stored as rows read from text store theirs: only a cell name
    // over the limit fails.
    DataStoreClass* store = m_korvane->GetStore();
    store->CloseDataSet();
    int rowNumber = 0;
    // Data set rows are numbered from 0 in the order of the index list, whatever the source
    // indexes are. For example, view rows {4, 7} are stored as rows 0 and 1.
    for (size_t index : rows) {
        const DataRow& row = table.Row(index);
        for (size_t column = 0; column < table.Columns().size(); column++) {
            // Each cell is stored as its ToString text. When a cell fails, the exception is thrown
            // at once, and the cells and rows stored before it stay in the data set.
            if (!store->SetDataSetCell(dataSetName.c_str(), table.Columns()[column].c_str(), rowNumber,
                                       row[column].ToString().c_str())) {
                throw Exception("Error setting value");
            }
        }
        rowNumber++;
    }
    return true;
}

bool Korvanix::DataSetFromDataTable(const DataTable& dataTable)
{
    // The data set is named after the table's own TableName.
    return DataSetFromDataTable(dataTable, dataTable.TableName);
}

bool Korvanix::DataSetFromDataTable(const DataTable& dataTable, const std::u16string& dataSetName)
{
    // Builds the identity index list 0 to n-1, so every row is stored in table order. An empty
    // table still defines the columns and stores no rows.
    std::vector<size_t> rows(dataTable.RowCount());
    for (size_t i = 0; i < rows.size(); i++) rows[i] = i;
    return StoreTable(dataTable, rows, dataSetName);
}

bool Korvanix::DataSetFromDataView(const DataView& dataView)
{
    // A view without a table gets an empty name here, and the overload below then returns false
    // before the name is used.
    return DataSetFromDataView(dataView, dataView.Table() ? dataView.Table()->TableName : u"");
}

bool Korvanix::DataSetFromDataView(const DataView& dataView, const std::u16string& dataSetName)
{
    // A view without an underlying table stores nothing and returns false without throwing.
    // Otherwise only the view's rows, in the view's order, are stored.
    if (!dataView.Table()) return false;
    return StoreTable(*dataView.Table(), dataView.RowIndexes(), dataSetName);
}

bool Korvanix::DataSetFromDataSet(const DataSet& dotNetDataSet)
{
    // Each table becomes its own data set under its TableName. Processing stops at the first
    // false, which is returned only when there is no engine. An exception from a later table
    // leaves the earlier data sets stored.
    for (const DataTable& table : dotNetDataSet.Tables()) {
        if (!DataSetFromDataTable(table, table.TableName)) return false;
    }
    return true;
}

// ------------------------------------------------------------ InjectData

bool Korvanix::InjectData(const std::u16string& dataSetName, const std::u16string& instanceName)
{
    // Builds a one-tag markup text and runs it through Create. For example, data set Sales and
    // instance chart1 give <InjectData dataset='Sales' instance='chart1'/>. The escaping keeps
    // quotes and braces in the names from changing the markup. Success and failure are whatever
    // Create reports.
    return Create(u"<InjectData dataset='" + AttributeText(dataSetName) + u"' instance='" +
                  AttributeText(instanceName) + u"'/>");
}

bool Korvanix::InjectData(const std::u16string& dataSetName, const std::u16string& instanceName,
                          const std::u16string& id)
{
    // This is the same as the two-argument form, with an id attribute added after the instance.
    // The id is escaped the same way.
    return Create(u"<InjectData dataset='" + AttributeText(dataSetName) + u"' instance='" +
                  AttributeText(instanceName) + u"' id='" + AttributeText(id) + u"'/>");
}

}  // namespace Korvane
