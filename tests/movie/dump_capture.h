// Captures what a Dump writes to a stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

template <class F>
std::string CaptureDump(F&& dump)
{
    char* text = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&text, &length);
    if (!stream) return std::string();
    dump(stream);
    fclose(stream);
    std::string result(text, length);
    free(text);
    return result;
}
