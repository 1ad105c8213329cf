// <Media>: the movie's settings (version, stage size, background colour,
// frame rate, debug, protection, compression). Settings fill only variables
// the page has not set, and only in a base movie.
#include <cmath>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "foundation/formatter.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/button.h"

namespace {

// Frame rates below this magnitude are written as 0.
constexpr double kSmallestFrameRate = 0.0001;

// A variable counts as set when GetVarBin finds it, whatever its value, so a page's own setting
// always wins over <Media>.
bool IsSet(DataStoreClass& data, const char16_t* name) { return data.GetVarBin(name, nullptr) != nullptr; }

// The buffer of 16 holds the sign, up to ten digits and the terminator of any int32_t, such as
// "-2147483648".
void SetInteger(DataStoreClass& data, const char16_t* name, int32_t value)
{
    char16_t text[16];
    llIntToStrW(value, text, 10);
    data.SetVarString(name, text);
}

// A boolean attribute into a variable that is not set yet ("1" or "0").
void SetBooleanVar(const MMLTableAttributes& attributes, DataStoreClass& data, MMLMediaKey attribute,
                   const char16_t* variable)
{
    const char16_t* text = attributes.Text(attribute);
    // A missing attribute or a variable that is already set leaves the variable as it is.
    if (!text || IsSet(data, variable)) return;
    data.SetVarString(variable, llStrBoolW(text, 1) ? u"1" : u"0");
}

}  // namespace

// Called only when a size, width or height attribute is present but could not be read as pixels.
void MMLMediaInputClass::NoStageSide(const char16_t* attribute)
{
    // As a negative side: 0, which counts as not given.
    ReportError(MML_WARNING, kStageSizeCode, u"<Media> %ls '%ls' is no number of pixels: taken as 0", attribute,
                reader->GetAttributeTrim(attribute));
}

int MMLMediaInputClass::ParseMedia()
{
    if (RefusedInButton(MML_ERROR, kMediaInButtonCode, u"Media")) {
        // The document fails: the button is never finished.
        delete currentbutton;
        // Clearing the button and its states keeps later code from using the deleted button.
        currentbutton = nullptr;
        buttonstates = 0;
        return 0;
    }
    DataStoreClass& data = env->data;
    const MMLTableAttributes attributes(reader, MMLMediaAttributes());

    // The version only ever rises.
    int32_t version;
    // Only a readable integer counts. The stored version is floored before the comparison, and a
    // missing variable counts as 0: with 6.5 stored, version=6 changes nothing and version=7
    // writes "7".
    if (attributes.Integer(MMLMediaKey::version, &version) == 1) {
        double current = 0;
        int32_t floored = data.GetVarDouble(u"media.flash.version", &current) ? llTruncToInt32(llFloor(current)) : 0;
        if (version > floored) SetInteger(data, u"media.flash.version", version);
    }

    // Stage size.
    float w, h;
    bool sideX = false, sideY = false;
    // A result of 3 means both numbers were read. A result of 0 or more without both numbers means
    // the attribute is present but unusable, so width and height are tried on their own.
    const int sizeRead = attributes.Pair(MMLMediaKey::size, &w, &h, MML_BAD_QUIET);
    // Infinite or NaN values are skipped. A readable side is scaled to twips and rounded: with a
    // scale of 20, a size of 550,400 gives 11000 by 8000.
    if (sizeRead == 3 && std::isfinite(w) && std::isfinite(h)) {
        bounds.xmax = llRoundToInt32(double(w) * scale);
        bounds.ymax = llRoundToInt32(double(h) * scale);
        sideX = sideY = true;
    } else {
        if (sizeRead >= 0) NoStageSide(attributes.Name(MMLMediaKey::size));
        const int widthRead = attributes.Number(MMLMediaKey::width, &w, MML_BAD_QUIET);
        if (widthRead == 1 && std::isfinite(w)) {
            bounds.xmax = llRoundToInt32(double(w) * scale);
            sideX = true;
        } else if (widthRead >= 0) {
            NoStageSide(attributes.Name(MMLMediaKey::width));
        }
        const int heightRead = attributes.Number(MMLMediaKey::height, &h, MML_BAD_QUIET);
        if (heightRead == 1 && std::isfinite(h)) {
            bounds.ymax = llRoundToInt32(double(h) * scale);
            sideY = true;
        } else if (heightRead >= 0) {
            NoStageSide(attributes.Name(MMLMediaKey::height));
        }
    }
    // A stage side cannot be negative: such a side becomes 0, which counts
    // as not given (the page's or the default size is used).
    if (sideX && bounds.xmax < 0) {
        ReportError(MML_WARNING, kStageSizeCode, u"<Media> width of %i twips is negative: taken as 0", bounds.xmax);
        bounds.xmax = 0;
        sideX = false;
    }
    if (sideY && bounds.ymax < 0) {
        ReportError(MML_WARNING, kStageSizeCode, u"<Media> height of %i twips is negative: taken as 0", bounds.ymax);
        bounds.ymax = 0;
        sideY = false;
    }
    // The text box gets three quarters of each given side, so 11000 gives 8250. The 64-bit product
    // keeps large sides from overflowing.
    if (env->compatibility > EnvStoreClass::kOlderRulesCompatibility && !textformat.inherited) {
        if (sideX) textformat.box.xmax = int32_t(int64_t(bounds.xmax) * 3 / 4);
        if (sideY) textformat.box.ymax = int32_t(int64_t(bounds.ymax) * 3 / 4);
    }

    if (flags & MEDIA_BASE_MOVIE) {
        // A side of 0 counts as not given, so no size variable is written for it.
        if (bounds.xmax != 0 && !IsSet(data, u"media.width")) SetInteger(data, u"media.width", bounds.xmax);
        if (bounds.ymax != 0 && !IsSet(data, u"media.height")) SetInteger(data, u"media.height", bounds.ymax);

        uint32_t color;
        if (attributes.Colour(MMLMediaKey::color, &color) >= 1 && !IsSet(data, u"media.color")) {
            char16_t text[16];
            // Masking to 24 bits drops the top byte, so 0xFF336699 is written as "#336699".
            llStrFormatW(text, sizeof(text), u"#%0.6x", color & 0xFFFFFFu);
            data.SetVarString(u"media.color", text);
        }

        float rate;
        if (attributes.Number(MMLMediaKey::framerate, &rate) == 1 && !IsSet(data, u"media.framerate")) {
            const double value = double(rate);
            // Values within ±0.0001 are written as "0", so 0.00005 gives "0". Other values go
            // through PrintDouble into 40 characters.
            if (value < kSmallestFrameRate && value > -kSmallestFrameRate) {
                data.SetVarString(u"media.framerate", u"0");
            } else {
                char16_t text[40];
                DataStoreClass::PrintDouble(value, text);
                data.SetVarString(u"media.framerate", text);
            }
        }

        SetBooleanVar(attributes, data, MMLMediaKey::debug, u"media.debug");
        SetBooleanVar(attributes, data, MMLMediaKey::protect, u"media.protect");

        const char16_t* compress = attributes.Text(MMLMediaKey::compress);
        if (compress && !IsSet(data, u"media.compress")) {
            double number;
            // Numeric text is stored exactly as written, so "9" stays "9". Any other text is read
            // as a boolean and becomes "6" or "0".
            if (llStrToDoubleStrictW(compress, &number))
                data.SetVarString(u"media.compress", compress);
            else
                data.SetVarString(u"media.compress", llStrBoolW(compress, 1) ? u"6" : u"0");
        }
    }

    // Every <Media> starts the display list of this document afresh.
    ClearPlacedDepths(*this);
    // Dropping the mask stack discards pending <Mask> depths, so a later </Mask> is reported as
    // unmatched.
    ClearInstances();
    maskstack.mclear();
    return 1;
}
