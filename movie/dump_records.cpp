/*
 * Prints the matrix and color transform dump texts, dividing a to d by 65536 and the multiply
 * terms by 256 for %g output.
 */
#include "movie/dump_records.h"

#include "foundation/file_stream.h"

void DumpMatrix(FILE* stream, const Matrix& m)
{
    // For example, a = 98304 prints as 1.5, while tx and ty print unscaled.
    llFilePrintfA(stream, "[%g %g %g %g %g %g]", m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0,
                  static_cast<double>(m.tx), static_cast<double>(m.ty));
}

void DumpColorTransform(FILE* stream, const ColorTransform& cx)
{
    // Each set flag adds its label, and all eight terms print whatever the flags are.
    llFilePrintfA(stream, "[(%s%s%s) A(rgba)=(%g %g %g %g) B(rgba)=(%g %g %g %g)]",
                  (cx.flags & COLORTRANSFORM_MULTIPLY) ? "Mul(A)/" : "",
                  (cx.flags & COLORTRANSFORM_ADD) ? "Add(B)/" : "", (cx.flags & COLORTRANSFORM_ALPHA) ? "Alpha" : "",
                  cx.red.multiply / 256.0, cx.green.multiply / 256.0, cx.blue.multiply / 256.0,
                  cx.alpha.multiply / 256.0, static_cast<double>(cx.red.add), static_cast<double>(cx.green.add),
                  static_cast<double>(cx.blue.add), static_cast<double>(cx.alpha.add));
}
