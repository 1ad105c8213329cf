// The transform and colour-transform attributes of placements.
#include <cmath>

#include "foundation/color.h"
#include "foundation/geometry.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/control_record.h"

namespace {

// The single-precision factors of percentages.
constexpr float kPercentToByte = 2.55f;
// Tint weights a full 100 percent as 256, so its multiplier 256 - k reaches 0; alpha and
// brightness use 2.55, so 100 percent is 255.
constexpr float kPercentToMultiplier = 2.56f;
constexpr float kPercent = 0.01f;

// A percentage attribute: 1 read as a plain number, 2 a number followed by
// other characters, 0 no number at all (read as 0), -1 missing.
int ReadPercent(const MMLTableAttributes& attributes, MMLTransformKey key, double* value)
{
    char* text = attributes.TrimmedA(key);
    if (!text) return -1;
    XMLReaderClass* reader = attributes.Reader();
    const char16_t* name = attributes.Name(key);
    float number;
    // The whole text is a number, such as "50".
    if (llStrToFloatA(text, &number)) {
        *value = number;
        return 1;
    }
    // Otherwise the leading number is taken: "50%" reads 50 and returns 2, while "abc" finds no
    // digit and returns 0.
    const char* cursor = text;
    number = llParseFloatA(&cursor);
    bool digits = false;
    for (const char* p = text; p < cursor; ++p)
        if (*p >= '0' && *p <= '9') digits = true;
    *value = digits ? double(number) : 0.0;
    // An empty value is read as 0 without a warning.
    if (!digits && text[0]) MMLWarnBadValue(reader, name, reader->GetAttributeTrim(name), u"no number", u"taken as 0");
    return digits ? 2 : 0;
}

// Rounds the scaled value, then clamps it to the range of a colour-transform term.
int16_t RoundTerm(double value) { return MMLClampTerm(llRound(value)); }

}  // namespace

bool MMLMatrixFieldBeyond(int64_t field) { return field > kPlaceMatrixFieldMax || field < -kPlaceMatrixFieldMax; }

// A factor is checked as the 16.16 fixed-point field it becomes, truncated: 2.0 gives 131072.
bool MMLFactorBeyond(double factor) { return MMLMatrixFieldBeyond(llTruncToInt32(factor * 65536.0)); }

void MMLWarnPositionBeyond(XMLReaderClass* reader, const char16_t* attribute, double scale)
{
    // The edge is the largest field divided by the scale; a scale of zero or below is taken as 1.
    const double edge = double(kPlaceMatrixFieldMax) / (scale > 0 ? scale : 1.0);
    MMLWarnBeyond(reader, attribute, edge, u"coordinates", u"", u"placed at");
}

void MMLWarnFactorBeyond(XMLReaderClass* reader, const char16_t* attribute)
{
    // The largest factor, cut (not rounded) to the hundredths it is shown in.
    const double edge = std::floor(double(kPlaceMatrixFieldMax) / 65536.0 * 100.0) / 100.0;
    MMLWarnBeyond(reader, attribute, edge, u"scale", u" times", u"drawn at");
}

int MMLMediaInputClass::ParseTransform(XMLReaderClass* in, FloatMatrix* matrix)
{
    return ParseTransform(MMLTableAttributes(in, MMLTransformAttributes()), matrix);
}

int MMLMediaInputClass::ParseTransform(const MMLTableAttributes& attributes, FloatMatrix* matrix,
                                       MMLTransformKey* fixedBy, MMLTransformKey* factorsBy)
{
    // Set to 1 when the matrix gives all six fields or "pos" gives both coordinates.
    int fixed = 0;
    const int fields = attributes.Matrix(MMLTransformKey::matrix, matrix);
    if (fields == 0) llFloatMatrixIdentity(matrix);
    if (fields == 6) {
        fixed = 1;
        if (fixedBy) *fixedBy = MMLTransformKey::matrix;
    }
    // Checked on the matrix as written, before an angle or a scale changes it.
    const bool matrixBeyond = fields > 0 && (MMLFactorBeyond(matrix->a) || MMLFactorBeyond(matrix->b) ||
                                             MMLFactorBeyond(matrix->c) || MMLFactorBeyond(matrix->d));

    float angle;
    // Only a plain number turns the matrix; a turn replaces all four factors but keeps tx and ty.
    const bool turned = attributes.Number(MMLTransformKey::angle, &angle) == 1;
    if (turned) {
        // Degrees are turned into radians and negated: an angle of 90 gives a = 0, b = 1, c = -1,
        // d = 0.
        const double r = -double(angle) * 0.017453292519943295;
        matrix->a = float(std::cos(r));
        matrix->b = float(-std::sin(r));
        matrix->c = float(std::sin(r));
        matrix->d = float(std::cos(r));
    }

    float x = 0, y = 0;
    // Result 3 means both numbers were read; a single coordinate is ignored.
    if (attributes.Pair(MMLTransformKey::pos, &x, &y) == 3) {
        matrix->tx = x;
        matrix->ty = y;
        fixed = 1;
        if (fixedBy) *fixedBy = MMLTransformKey::pos;
    }

    float sx = 1, sy = 1;
    const int scaled = attributes.Pair(MMLTransformKey::scale, &sx, &sy, MML_BAD_AS_READ);
    if (scaled > 0) {
        // One number scales both axes: "2" gives sx = sy = 2.
        if (scaled == 1) sy = sx;
        if (scaled == 2) sx = 1;  // only the second number: x stays unscaled
        // The scale applies after the angle, so angle 90 with scale 2 gives b = 2, c = -2.
        matrix->a *= sx;
        matrix->b *= sx;
        matrix->c *= sy;
        matrix->d *= sy;
    }
    // Factors beyond what a movie holds come from the matrix's own (unless
    // an angle replaced them), else from the scale.
    const MMLTransformKey by = matrixBeyond && !turned ? MMLTransformKey::matrix : MMLTransformKey::scale;
    // A caller that asks for the key gets it and no warning is given here.
    if (factorsBy)
        *factorsBy = by;
    else if (MMLFactorBeyond(matrix->a) || MMLFactorBeyond(matrix->b) || MMLFactorBeyond(matrix->c) ||
             MMLFactorBeyond(matrix->d))
        MMLWarnFactorBeyond(attributes.Reader(), attributes.Name(by));
    return fixed;
}

int MMLMediaInputClass::ParseColorTransform(XMLReaderClass* in, ColorTransform* cxform)
{
    return ParseColorTransform(MMLTableAttributes(in, MMLTransformAttributes()), cxform);
}

int MMLMediaInputClass::ParseColorTransform(const MMLTableAttributes& attributes, ColorTransform* cxform)
{
    XMLReaderClass* in = attributes.Reader();
    // A missing cxform starts from the identity, which the terms below then change.
    int given = attributes.Cxform(MMLTransformKey::cxform, cxform);
    if (!given) llColorTransformIdentity(cxform);

    double value;
    int kind = ReadPercent(attributes, MMLTransformKey::alpha, &value);
    if (kind >= 0) {
        given = 1;
        bool leave = false;
        if (kind == 1) {
            // A plain 100 leaves alpha as it was; a trailing-text value is raised to 0 if negative
            // and left alone at 100 or more. Kind 0 reads 0, which makes the element transparent.
            leave = value == 100;
        } else if (kind == 2) {
            if (value < 0) value = 0;
            leave = value >= 100;
        }
        if (!leave) {
            // E.g. 50 percent gives 50 × 2.55 = 127.5 before rounding.
            cxform->alpha.multiply = RoundTerm(value * double(kPercentToByte));
            cxform->flags |= 5;
        }
    }

    kind = ReadPercent(attributes, MMLTransformKey::brightness, &value);
    if (kind >= 0) {
        given = 1;
        // Only a value with trailing text is clamped to ±100; a plain number is bounded only by
        // the term clamp.
        if (kind == 2) value = value < -100 ? -100 : (value > 100 ? 100 : value);
        // E.g. 40 gives k = 102, so multiply 153 and add 102; -40 gives multiply 153 and leaves
        // add as it was.
        const double k = llRound(value * double(kPercentToByte));
        ColorTransformTerms* terms[3] = {&cxform->red, &cxform->green, &cxform->blue};
        for (ColorTransformTerms* t : terms) {
            if (value >= 0) {
                t->multiply = MMLClampTerm(255 - k);
                t->add = MMLClampTerm(k);
            } else {
                t->multiply = MMLClampTerm(255 + k);
            }
        }
        cxform->flags |= value >= 0 ? 3 : 1;
    }

    if (const char* tint = attributes.TrimmedA(MMLTransformKey::tint)) {
        const char* cursor = tint;
        unsigned int color = 0;
        const int digits = llParseColorA(&cursor, &color);
        while (*cursor > 0 && *cursor <= ' ') ++cursor;
        // The colour and the percent may be separated by a colon, with spaces around it.
        if (*cursor == ':') ++cursor;
        while (*cursor > 0 && *cursor <= ' ') ++cursor;
        float percent;
        // Both the colour and the percent are needed; an empty tint is quietly ignored.
        const bool read = digits && llStrToFloatA(cursor, &percent);
        if (!read && tint[0])
            MMLWarnBadValue(in, attributes.Name(MMLTransformKey::tint), attributes.Text(MMLTransformKey::tint),
                            u"no tint (rrggbb:percent)", u"taken as not given");
        if (read) given = 1;
        // A percent of 0 or below counts as given but changes nothing.
        if (read && percent > 0) {
            double p = percent > 100 ? 100.0 : double(percent);
            // E.g. ff0000:50 gives k = 128, so each multiply is 128 and the red add is 255 × 50 ×
            // 0.01 = 127.5 before rounding; green and blue add 0.
            const double k = llRound(p * double(kPercentToMultiplier));
            const uint32_t channels[3] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
            ColorTransformTerms* terms[3] = {&cxform->red, &cxform->green, &cxform->blue};
            for (int i = 0; i < 3; i++) {
                terms[i]->multiply = MMLClampTerm(256 - k);
                terms[i]->add = RoundTerm(double(channels[i]) * p * double(kPercent));
            }
            cxform->flags |= 3;
            // When the colour parser returns 2, the colour's top byte also tints alpha.
            if (digits == 2) {
                cxform->alpha.multiply = MMLClampTerm(256 - k);
                cxform->alpha.add = RoundTerm(double(color >> 24) * p * double(kPercent));
                cxform->flags |= 4;
            }
        }
    }
    // 1 when cxform, alpha, brightness or a readable tint was given.
    return given;
}
