// The table of system.* settings against itself, against the settings
// reference of docs/variables.md and against the shipped settings file:
// a setting added, renamed or given another default in one of them and not
// in the others fails here.
#include "engine/system_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_test_text.h"

namespace {

// Reads a file of the source tree as bytes, relative to KORVANIX_SOURCE_DIR. A file that cannot be
// opened gives an empty string, and the checks that rely on its contents then fail.
std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream in(std::string(KORVANIX_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lowercases byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 0x7F.
std::string Lower(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips only spaces, not tabs. Example: "  a b " has start 2 and last non-space 4, so the length
// is 4 + 1 - 2 = 3, giving "a b". An all-space text gives "".
std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(' ') + 1 - start);
}

// The default as the documents write it: "" when the table has none.
std::string DefaultText(const SystemSetting& s) { return s.text ? U8(s.text) : ""; }

// The cells of a table row of markdown ("\\|" stays inside a cell).
std::vector<std::string> RowCells(const std::string& line)
{
    // Starts at index 1 to skip the leading '|'. A cell closes at each '|' not preceded by a
    // backslash, and text after the last '|' is dropped, so "| a | b |" gives {"a", "b"}.
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); i++) {
        if (line[i] == '|' && line[i - 1] != '\\') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// Name to default cell of the rows of docs/variables.md that describe
// system.* settings ("| `a`, `b` | default | meaning |").
std::map<std::string, std::string> DocumentedSettings()
{
    // Only lines that begin exactly with "| `system." are read, and rows with fewer than two cells
    // are ignored.
    std::map<std::string, std::string> rows;
    std::istringstream lines(ReadSourceFile("docs/variables.md"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| `system.", 0) != 0) continue;
        const std::vector<std::string> cells = RowCells(line);
        if (cells.size() < 2) continue;
        std::string value = cells[1];
        // One pair of backticks around the default is removed, so "`info`" is compared as "info".
        if (value.size() >= 2 && value.front() == '`' && value.back() == '`') value = value.substr(1, value.size() - 2);
        std::istringstream list(cells[0]);
        std::string name;
        // Each comma-separated name in the first cell loses its outer backticks and is lowercased,
        // and all of them map to the same default. A later row for the same name overwrites an
        // earlier one.
        while (std::getline(list, name, ',')) {
            name = Trim(name);
            rows[Lower(name.substr(1, name.size() - 2))] = value;
        }
    }
    return rows;
}

// Each entry must meet these rules. Its name is lowercase, starts with "system." and appears once.
// readBy is non-empty. A seeded entry has a default. Any shown spelling differs from the name only
// in case.
TEST(SystemSettings, TableHoldsOneWellFormedEntryPerName)
{
    std::set<std::string> names;
    for (const SystemSetting* s : kSystemSettings) {
        const std::string name = U8(s->name);
        EXPECT_EQ(name.rfind("system.", 0), 0u) << name;
        EXPECT_EQ(Lower(name), name);
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EXPECT_TRUE(s->readBy && s->readBy[0]) << name;
        if (s->seeded) {
            EXPECT_NE(s->text, nullptr) << name << " is seeded without a default";
        }
        if (s->shown) {
            EXPECT_EQ(Lower(U8(s->shown)), name);
        }
        if (s->text && (s->kind == SettingKind::Number || s->kind == SettingKind::Flag)) {
            const std::string text = U8(s->text);
            char* end = nullptr;
            // strtod must read the whole default and land exactly on number, so "1x" fails at the
            // end check even though it parses as 1.
            EXPECT_EQ(std::strtod(text.c_str(), &end), s->number) << name;
            EXPECT_EQ(*end, '\0') << name << " = " << text;
        }
        if (s->kind == SettingKind::Flag) {
            // A flag's number may only be 0 or 1.
            EXPECT_TRUE(s->number == 0 || s->number == 1) << name;
        }
    }
}

// Checks in both directions: each table name needs a docs row with a matching default, and any
// documented system.* name missing from the table fails.
TEST(SystemSettings, DocsDescribeEachSettingWithItsDefault)
{
    const std::map<std::string, std::string> documented = DocumentedSettings();
    std::set<std::string> names;
    for (const SystemSetting* s : kSystemSettings) {
        const std::string name = U8(s->name);
        names.insert(name);
        auto row = documented.find(name);
        if (row == documented.end()) {
            ADD_FAILURE() << "docs/variables.md does not describe " << name;
            continue;
        }
        const std::string& cell = row->second;
        // A cell in words ("the built-in lists") names the literal default, if any.
        if (cell.find(' ') != std::string::npos) {
            // With an empty default, find("") returns 0, so a cell written in words passes for a
            // setting without one.
            EXPECT_NE(cell.find(DefaultText(*s)), std::string::npos) << name;
        } else {
            // A one-word cell must equal the default exactly, so a setting with no default needs
            // an empty cell.
            EXPECT_EQ(cell, DefaultText(*s)) << name;
        }
    }
    for (const auto& row : documented) EXPECT_TRUE(names.count(row.first)) << row.first << " is not in the table";
}

TEST(SystemSettings, ShippedSettingsFileShowsTheListedOnesWithTheirDefaults)
{
    std::map<std::string, std::string> shipped;
    std::istringstream lines(ReadSourceFile("bin/korvanix.system.settings"));
    std::string line;
    while (std::getline(lines, line)) {
        // start skips the '#' of a commented-out setting, so a setting counts as listed whether it
        // is active or commented out. Example: "#system.log=info" gives start 1 and equals 11,
        // which yields the name "system.log" and the value "info".
        const size_t start = line.rfind("#system.", 0) == 0 ? 1 : 0;
        const size_t equals = line.find('=');
        if (line.compare(start, 7, "system.") != 0 || equals == std::string::npos) continue;
        // The value is kept untrimmed, and a name that appears twice fails.
        EXPECT_TRUE(shipped.emplace(Lower(line.substr(start, equals - start)), line.substr(equals + 1)).second) << line;
    }
    ASSERT_FALSE(shipped.empty());
    for (const SystemSetting* s : kSystemSettings) {
        const std::string name = U8(s->name);
        auto entry = shipped.find(name);
        // listed must match whether the file shows the setting. Entries found are erased, so the
        // ones left at the end are names the table lacks.
        EXPECT_EQ(entry != shipped.end(), s->listed) << name;
        if (entry == shipped.end()) continue;
        EXPECT_EQ(entry->second, DefaultText(*s)) << name;
        shipped.erase(entry);
    }
    for (const auto& entry : shipped) ADD_FAILURE() << entry.first << " is not in the table";
}

}  // namespace
