// <PublishVar>, <PublishDataSet> and <InjectData>: variables and data sets of
// the store handed to the movie as script assignments (the text builder is
// shared with the engine's page operations, script/publishing.h), and a data
// set handed to a placed component through generated markup.
//
// The tag handlers themselves are MMLMediaInputClass members
// (ParsePublishVar, ParsePublishDataSet, ParseInjectData); these are their
// building steps, reading the reader's current element.
#pragma once

#include <cstdint>

class MMLMediaInputClass;
class MFileClass;

// The text of the current <PublishVar name array namedarray> element (wide,
// not terminated). A PublishBuildResult (script/publishing.h).
int BuildPublishVar(MMLMediaInputClass& input, MFileClass* out);
// One variable's statement (a variable without text publishes ""); the
// results of PublishVarValue.
int PublishValue(MMLMediaInputClass& input, MFileClass* out, const char16_t* name, const char16_t* array,
                 const char16_t* namedArray, uint32_t index);

// The text of the current <PublishDataSet dataset array namedarray> element
// (errors 146 and 147 are logged here). A PublishBuildResult.
int BuildPublishDataSet(MMLMediaInputClass& input, MFileClass* out);
// One cell's statement; the results of PublishDataSetCell.
int PublishRowValue(MMLMediaInputClass& input, MFileClass* out, const char16_t* cellName, const char16_t* column,
                    const char16_t* array, const char16_t* namedArray, uint32_t row, uint32_t columnIndex);

// The markup of the current <InjectData dataset instance id> element (wide,
// terminated). 1 built; 0 after a logged error; -1 when memory runs out.
int BuildInjectData(MMLMediaInputClass& input, MFileClass* out);
