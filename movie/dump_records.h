// Dump texts of the geometry records shared by the clip, shape and button
// dumps.
#pragma once

#include <cstdio>

#include "foundation/color.h"
#include "foundation/geometry.h"

// "[a b c d tx ty]" with a, b, c, d divided by 65536.
void DumpMatrix(FILE* stream, const Matrix& matrix);
// "[(Mul(A)/Add(B)/Alpha) A(rgba)=(...) B(rgba)=(...)]" with the multiply
// terms divided by 256.
void DumpColorTransform(FILE* stream, const ColorTransform& cxform);
