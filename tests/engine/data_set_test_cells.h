// Lookups of the data-set tests: a cell's or a variable's text, or "<none>".
#pragma once

#include <string>

#include "engine/data_store.h"
#include "engine_test_text.h"

// The cell's text, or "<none>".
inline std::string Cell(DataStoreClass& store, const char16_t* name, const char16_t* column, int row)
{
    const char16_t* text = store.GetDataSetValue(name, column, row);
    return text ? U8(text) : std::string("<none>");
}

// The variable's text, or "<none>".
inline std::string Var(DataStoreClass& store, const char16_t* name)
{
    const char16_t* text = store.GetVarString(name);
    return text ? U8(text) : std::string("<none>");
}
