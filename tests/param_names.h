// Names of the cases of parameterised tests, so that a failing case names
// itself in ctest's list: the case's label (or text) with every character
// that is not a letter or a digit as '_'.
#pragma once

#include <string>

template <class Char>
std::string ParamName(const Char* label)
{
    std::string name;
    for (const Char* p = label; p && *p; ++p) {
        const char32_t c = char32_t(*p);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        name += plain ? char(c) : '_';
    }
    return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P over cases with a `label`.
struct LabelParamName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return ParamName(info.param.label);
    }
};
