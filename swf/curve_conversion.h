// Internal to the shape encoders: the steps of the cubic-to-quadratic
// conversion, shared by shapes and morph shapes.
#pragma once

#include "swf/flash_writer.h"

enum CurveChoice {
    kCurvePoint = 0,      // every point near the start: at most a line to the end
    kCurveLine = 1,       // the tangents lie on one line: a line to the end
    kCurveSplit = 2,      // no single quadratic fits: halve the cubic
    kCurveQuadratic = 3,  // one quadratic with the control point given
};

// Picks the control point of the quadratic that replaces the cubic, or says
// why there is none. "Near" is a squared distance of at most 2.0; the error
// is the squared distance of the two curves' midpoints against the tolerance.
int ChooseQuadraticControl(const CubicCurve& cubic, float tolerance, double* qx, double* qy);

// The two halves at t = 0.5 (de Casteljau).
void HalveCubic(const CubicCurve& cubic, CubicCurve* first, CubicCurve* second);
