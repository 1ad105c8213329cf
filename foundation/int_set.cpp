/*
 * Both functions scan the array linearly, so each call costs O(count); removal shifts every later
 * element down one, keeping the rest in order.
 */
#include "foundation/int_set.h"

int llIntListAddUnique(int32_t value, int32_t* array, uint32_t* count)
{
    for (uint32_t i = 0; i < *count; ++i)
        if (array[i] == value) return 0;
    array[(*count)++] = value;
    return 1;
}

int llIntListRemove(int32_t value, int32_t* array, uint32_t* count)
{
    for (uint32_t i = 0; i < *count; ++i) {
        if (array[i] != value) continue;
        for (uint32_t j = i + 1; j < *count; ++j) array[j - 1] = array[j];
        --*count;
        return 1;
    }
    return 0;
}
