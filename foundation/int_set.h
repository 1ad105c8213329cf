// Small sets of 32-bit integers kept in a caller's array with a separate count.
#pragma once

#include <cstdint>

// Appends the value unless the array holds it; 1 added, 0 already present.
// The array must have room for one more element.
int llIntListAddUnique(int32_t value, int32_t* array, uint32_t* count);

// Removes the first equal element and closes the gap; 1 removed, 0 absent.
int llIntListRemove(int32_t value, int32_t* array, uint32_t* count);
