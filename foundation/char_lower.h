// One-character case folding, independent of any locale.
//
// CharLowerA lowers one Windows-1252 byte, CharLowerW one UTF-16 unit (the
// simple lower-case mapping of the Basic Multilingual Plane; surrogate units
// and characters without a mapping come back unchanged). Both are table
// lookups over constant data and safe from any thread. char_lower.cpp,
// which holds the tables, is written by foundation/tools/gen_char_lower.py.
#pragma once

unsigned char CharLowerA(unsigned char c);
char16_t CharLowerW(char16_t c);
