// JPEG marker walks: frame header, quality estimate, tables/image split.
#include "media/jpeg_stream.h"

#include <cstddef>
#include <cstring>

#include "foundation/mfile.h"

namespace {

// The standard quantisation tables (luminance, chrominance) in their
// natural row order, and the zigzag order in which DQT segments store
// values (entry k of a table is natural position kZigzag[k]).
const uint8_t kLuminance[64] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
};
const uint8_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};
const uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Larger than any real variance, so the first compared table always becomes the estimate.
constexpr double kNoVariance = 999999999999.0;
// Tables further from a scaled standard table than this are marked by a
// quality above 100.
constexpr double kStandardVariance = 2.0;

// Markers with no length field: byte stuffing 00, TEM, RST0 to RST7, SOI and EOI.
bool IsStandaloneMarker(uint8_t m) { return m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD9); }

// SOF markers of lossless, differential and arithmetic-coded frames; the walk records marker -
// 0xC0 as the process level, so these give 3 or more.
bool RaisesProcess(uint8_t m)
{
    return m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

// bestVariance is the lowest variance met so far and quality the value of the table that gave it.
struct QualityEstimate {
    double bestVariance = kNoVariance;
    int32_t quality = -1;
};

// One DQT segment's tables compared with the standard ones.
void EstimateQuality(const uint8_t* body, size_t length, QualityEstimate* estimate)
{
    size_t i = 0;
    while (i < length) {
        const uint8_t info = body[i++];
        // A set high nibble means 16-bit entries, 128 bytes per table; the low nibble is the table
        // slot.
        const bool wide = (info >> 4) != 0;
        const uint32_t id = info & 0x0f;
        const size_t bytes = wide ? 128 : 64;
        // A truncated table ends this segment's walk; tables already compared still count.
        if (length - i < bytes) return;
        // Only slots 0 and 1 are compared, against the luminance and chrominance standards.
        if (id <= 1) {
            const uint8_t* reference = id == 0 ? kLuminance : kChrominance;
            double sum = 0, squares = 0;
            bool allOnes = true;
            for (int k = 0; k < 64; ++k) {
                const uint32_t v = wide ? (uint32_t(body[i + 2 * k]) << 8) | body[i + 2 * k + 1] : body[i + k];
                // Each entry as a percentage of the standard entry at the same natural position: a
                // first luminance entry of 8 against 16 gives 50.
                const double x = 100.0 * double(v) / double(reference[kZigzag[k]]);
                sum += x;
                squares += x * x;
                if (v != 1) allOnes = false;
            }
            const double mean = sum / 64.0;
            // Tables of ones are what the standard scaling gives at quality
            // 100: they count as an exact match.
            const double variance = allOnes ? 0.0 : squares / 64.0 - mean * mean;
            double candidate;
            // Inverts the standard scaling (5000/q below 50, 200-2q from 50 up): a mean of 50
            // gives 75, a mean of 200 gives 25.
            if (allOnes)
                candidate = 100;
            else if (mean > 100)
                candidate = 5000.0 / mean;
            else
                candidate = (200.0 - mean) / 2.0;
            // A strict comparison: of equally close tables the first one met wins.
            if (variance < estimate->bestVariance) {
                estimate->bestVariance = variance;
                // Rounded to the nearest integer, so 74.6 gives 75.
                estimate->quality = int32_t(candidate + 0.5);
            }
        }
        i += bytes;
    }
}

uint32_t ReadU16BE(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

}  // namespace

int ParseJpegStream(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height, uint32_t* components,
                    uint32_t* precision, int32_t* quality, uint32_t* process, uint32_t* scans)
{
    uint32_t w = 0, h = 0, c = 0, p = 0, level = 0;
    QualityEstimate estimate;
    // The frame header is read only when one of its outputs is asked for.
    const bool wantFrame = width || height || components || precision;
    // Set once a whole scan header has been seen; an EOI before it, as closes a tables stream
    // ahead of the image, does not end the walk.
    bool afterScan = false;
    size_t i = 0;
    while (data && i < size) {
        // Skips entropy-coded bytes to the next 0xFF; with none left the walk ends.
        if (data[i] != 0xFF) {
            // Entropy-coded data up to the next marker.
            const void* next = std::memchr(data + i, 0xFF, size - i);
            if (!next) break;
            i = size_t(static_cast<const uint8_t*>(next) - data);
        }
        // Runs of 0xFF fill bytes are skipped to reach the marker code.
        size_t j = i + 1;
        while (j < size && data[j] == 0xFF) ++j;
        if (j >= size) break;
        const uint8_t marker = data[j];
        i = j + 1;
        if (IsStandaloneMarker(marker)) {
            if (marker == 0xD9 && afterScan) break;
            continue;
        }
        // A segment needs its two length bytes; fewer means the data is truncated.
        if (size - i < 2) break;
        const uint32_t length = ReadU16BE(data + i);
        // The length counts its own two bytes, so anything below 2 is invalid.
        if (length < 2) break;
        const uint8_t* body = data + i + 2;
        const size_t available = size - i - 2;
        // The body is clipped to the bytes present, so a truncated segment is still examined as
        // far as it goes.
        const size_t bodyLength = length - 2u < available ? length - 2u : available;
        // The process level keeps the highest SOF offset seen: C0 baseline gives 0, C1 gives 1, C2
        // progressive gives 2.
        if (marker >= 0xC0 && marker <= 0xC2) {
            if (marker - 0xC0u > level) level = marker - 0xC0u;
        } else if (RaisesProcess(marker)) {
            if (marker - 0xC0u > level) level = marker - 0xC0u;
        }
        // DHP (0xDE) shares the frame header's layout, and a later frame header overwrites an
        // earlier one; six bytes cover precision, height, width and component count.
        if (((marker >= 0xC0 && marker <= 0xC2) || marker == 0xDE) && wantFrame && bodyLength >= 6) {
            p = body[0];
            h = ReadU16BE(body + 1);
            w = ReadU16BE(body + 3);
            c = body[5];
        } else if (marker == 0xDB && quality) {
            EstimateQuality(body, bodyLength, &estimate);
        } else if (marker == 0xDA && length <= size - i) {
            afterScan = true;  // a whole scan header
        }
        // A segment running past the end stops the walk after its clipped body was used.
        if (length > size - i) break;
        i += length;
    }
    int32_t q = estimate.quality;
    // A best match still further than 2.0 from a scaled standard table is reported as quality +
    // 100.
    if (q >= 0 && estimate.bestVariance > kStandardVariance) q += 100;
    if (width) *width = w;
    if (height) *height = h;
    if (components) *components = c;
    if (precision) *precision = p;
    if (quality) *quality = q;
    if (process) *process = level;
    if (scans) *scans = afterScan ? 1 : 0;
    // Any asked-for frame value that stayed 0 makes the walk fail, though the outputs are already
    // written.
    if ((width && !w) || (height && !h) || (components && !c) || (precision && !p)) return 0;
    // Asking for quality fails when no slot 0 or 1 table was found.
    if (quality && q < 0) return 0;
    return 1;
}

namespace {

// Writes to a null file are dropped; ok turns false on the first short write and stays false.
struct SplitOutput {
    MFileClass* file;
    bool ok = true;
    void Put(const uint8_t* bytes, size_t n)
    {
        if (file && n && file->mwrite(bytes, uint32_t(n)) != n) ok = false;
    }
    void Put2(uint8_t a, uint8_t b)
    {
        const uint8_t bytes[2] = {a, b};
        Put(bytes, 2);
    }
};

}  // namespace

int SplitJpegStream(const uint8_t* data, uint32_t size, MFileClass* tablesOut, MFileClass* imageOut)
{
    SplitOutput tables{tablesOut}, image{imageOut};
    // Each output starts with its own SOI, and the input's SOI is dropped.
    tables.Put2(0xFF, 0xD8);
    image.Put2(0xFF, 0xD8);
    bool afterScan = false;
    size_t i = 0;
    // A run of bytes up to the next 0xFF goes to the image at once.
    while (data && i < size) {
        const void* next = std::memchr(data + i, 0xFF, size - i);
        const size_t run = next ? size_t(static_cast<const uint8_t*>(next) - data) : size;
        image.Put(data + i, run - i);
        i = run;
        if (i >= size) break;
        ++i;  // the 0xFF
        bool stop = false;
        // Reads the marker code after an 0xFF; extra 0xFF fill bytes are passed to the image one
        // at a time.
        while (i < size) {
            const uint8_t marker = data[i];
            if (marker == 0xFF) {
                image.Put(&marker, 1);
                ++i;
                continue;
            }
            ++i;
            // Stuffed zeros, TEM and restart markers belong to the entropy data and stay in the
            // image.
            if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                image.Put2(0xFF, marker);
            } else if (marker == 0xD8) {
                // dropped: both outputs carry their own
            } else if (marker == 0xD9) {
                // EOI ends the split only after a scan header; an earlier EOI is dropped.
                stop = afterScan;
            } else {
                if (size - i < 2) {
                    stop = true;
                    break;
                }
                const uint32_t length = ReadU16BE(data + i);
                const size_t available = size - i;
                const size_t copy = length < available ? length : available;
                // DHT and DQT segments go to the tables stream; every other segment (frame, scan,
                // application, restart interval) goes to the image.
                SplitOutput& to = (marker == 0xC4 || marker == 0xDB) ? tables : image;
                to.Put2(0xFF, marker);
                to.Put(data + i, copy);
                if (marker == 0xDA) afterScan = true;
                // A bad or truncated length is copied as far as the data goes and then ends the
                // split.
                if (length < 2 || length > available) stop = true;
                i += copy;
            }
            break;
        }
        if (stop) break;
    }
    // Both outputs are closed with their own EOI even when the input stopped early.
    tables.Put2(0xFF, 0xD9);
    image.Put2(0xFF, 0xD9);
    // 1 only when every write to both outputs succeeded.
    return tables.ok && image.ok ? 1 : 0;
}
