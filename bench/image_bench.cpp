// Speed and memory of the image road.
//
// Each speed case times this system's road and what the libraries alone
// cost for the same work, alternately in every iteration (so that a busy
// machine slows both alike), and reports both and their ratio; the
// benchmark's own time is the system's road.
//   Lossless:  a 1920 x 1080 photo-like PNG read and encoded as Flash
//              lossless data (format 5, zlib level 6), against libpng's
//              decode plus one compress2 of the same 32-bit rows.
//   JpegNative: a quality-80 JPEG of that picture kept as stored data and
//              written at its own quality (copied, never decoded), against
//              libjpeg's decode alone (the goal: under 5 %).
//   JpegReencode: the same file written at quality 70 (decoded and encoded
//              again), against libjpeg's decode plus encode.
//
// The 4000 x 4000 photo (a quality-80 JPEG), each with its target printed
// beside its reference in the same run:
//   DefaultEncoding: rendered without `encoding` (JPEG and lossless
//              allowed, the smaller kept) against `encoding="jpeg"`,
//              alternately; the target: at most 1.3 times the processor
//              time (cpu_ratio; ratio is the wall times').
//   JpegReencodePeak: rendered as JPEG at quality 70 in a forked child
//              (the file's data decoded and encoded again row by row),
//              beside libjpeg's own row-by-row decode and encode of the
//              file to memory in another child; the target: the render's
//              peak above an idle child at most 2 x the file plus 16 MiB.
//
// Memory: a template placing 200 distinct small images (PNG, JPEG, GIF),
// rendered in a forked child whose ru_maxrss is read from wait4. Bitmaps
// are decoded while the writer defines them and released once written, so
// the peak stays near that of the largest image, far below the sum of all
// decoded pictures (both reported).
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <malloc.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/thread_seconds.h"
#include "foundation/mfile.h"
#include "media/bitmap.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

using bench::Wide;

// Smooth gradients with a little noise (grain: a power of two less one;
// the noise runs from -grain / 2 to grain / 2 + 1), as a photograph has.
std::vector<uint8_t> PhotoRows(uint32_t w, uint32_t h, uint32_t seed = 7, uint32_t grain = 7)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    uint32_t state = seed;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            state = state * 1103515245u + 12345u;
            const int noise = int((state >> 16) & grain) - int(grain / 2);
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const double fx = double(x) / w, fy = double(y) / h;
            p[0] = uint8_t(std::max(0, std::min(255, int(120 + 100 * std::sin(fx * 6.0 + fy * 2.0)) + noise)));
            p[1] = uint8_t(std::max(0, std::min(255, int(90 + 80 * fy + 40 * std::cos(fx * 9.0)) + noise)));
            p[2] = uint8_t(std::max(0, std::min(255, int(200 - 150 * fy * fx) + noise)));
        }
    return rgb;
}

bool WritePng(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < h; ++y) png_write_row(png, &rgb[size_t(y) * w * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// libjpeg's encode of w x h RGB rows, row(y) giving each, at the quality
// into the destination that setDestination gives the compressor.
template <class SetDestination, class Row>
void CompressRowsFrom(uint32_t w, uint32_t h, int quality, SetDestination setDestination, Row row)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    setDestination(&c);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < h) {
        JSAMPROW line = row(c.next_scanline);
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
}

// The same of rows held in one block.
template <class SetDestination>
void CompressRows(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, int quality, SetDestination setDestination)
{
    CompressRowsFrom(w, h, quality, setDestination,
                     [&](uint32_t y) { return const_cast<JSAMPROW>(&rgb[size_t(y) * w * 3]); });
}

bool WriteJpeg(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb, int quality)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    CompressRows(rgb, w, h, quality, [&](jpeg_compress_struct* c) { jpeg_stdio_dest(c, file); });
    return std::fclose(file) == 0;
}

// --- the libraries alone ---------------------------------------------------------------

// libpng's decode of an RGB file into rows.
std::vector<uint8_t> LibpngDecode(const std::string& path, uint32_t* w, uint32_t* h)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    std::vector<uint8_t> rows(size_t(*w) * *h * 3);
    std::vector<png_bytep> pointers(*h);
    for (uint32_t y = 0; y < *h; ++y) pointers[y] = &rows[size_t(y) * *w * 3];
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rows;
}

// One compress2 of the 32-bit rows (255, R, G, B) at the level.
size_t DeflateRows(const std::vector<uint8_t>& rgb, int level)
{
    const size_t n = rgb.size() / 3 * 4;
    std::vector<uint8_t> argb(n);
    for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
        argb[j] = 255;
        argb[j + 1] = rgb[i];
        argb[j + 2] = rgb[i + 1];
        argb[j + 3] = rgb[i + 2];
    }
    uLongf size = compressBound(uLong(n));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, argb.data(), uLong(n), level);
    return size;
}

// libjpeg's decode of a file as RGB rows, one at a time from the top.
class LibjpegRows {
public:
    explicit LibjpegRows(const std::string& path) : file(std::fopen(path.c_str(), "rb"))
    {
        if (!file) return;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, file);
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
    }
    ~LibjpegRows()
    {
        if (!file) return;
        jpeg_abort_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(file);
    }
    LibjpegRows(const LibjpegRows&) = delete;
    LibjpegRows& operator=(const LibjpegRows&) = delete;
    bool Open() const { return file != nullptr; }
    uint32_t Width() const { return d.output_width; }
    uint32_t Height() const { return d.output_height; }
    // The next row into the buffer (Width() x 3 bytes).
    void Next(uint8_t* row)
    {
        JSAMPROW line = row;
        jpeg_read_scanlines(&d, &line, 1);
    }

private:
    FILE* file;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
};

std::vector<uint8_t> LibjpegDecode(const std::string& path, uint32_t* w, uint32_t* h)
{
    LibjpegRows reader(path);
    *w = reader.Open() ? reader.Width() : 0;
    *h = reader.Open() ? reader.Height() : 0;
    std::vector<uint8_t> rows(size_t(*w) * *h * 3);
    for (uint32_t y = 0; y < *h; ++y) reader.Next(&rows[size_t(y) * *w * 3]);
    return rows;
}

size_t LibjpegEncode(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, int quality)
{
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    CompressRows(rgb, w, h, quality, [&](jpeg_compress_struct* c) { jpeg_mem_dest(c, &buffer, &size); });
    std::free(buffer);
    return size;
}

// --- fixtures ------------------------------------------------------------------------------

struct Files {
    std::string folder;
    std::string png;
    std::string jpeg;
    Files()
    {
        char name[] = "/tmp/korvanix-image-bench-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        folder = name;
        png = folder + "/photo.png";
        jpeg = folder + "/photo.jpg";
        const std::vector<uint8_t> rgb = PhotoRows(kWidth, kHeight);
        if (!WritePng(png, kWidth, kHeight, rgb) || !WriteJpeg(jpeg, kWidth, kHeight, rgb, 80)) std::abort();
    }
    ~Files()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Times this system's road and the libraries' work for the same job
// alternately in every iteration, the system's road as the iteration's
// time, and reports both, their ratio and the road's output size. ours(stop)
// does the road's work, calls stop() once done and returns the bytes it
// wrote, 0 when it failed (the case is then skipped with the message).
// stop() takes the road's time and then runs and times the libraries' work,
// while the road's objects are still held: freeing them is timed by neither
// side, and the heap grows as in a process that holds both.
template <class Ours, class Libraries>
void TimeAgainstLibraries(benchmark::State& state, const char* failure, Ours ours, Libraries libraries)
{
    double oursTotal = 0, librariesTotal = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        double one = 0;
        bytes = ours([&] {
            one = Seconds(start);
            oursTotal += one;
            state.SetIterationTime(one);
            const auto from = Clock::now();
            libraries();
            librariesTotal += Seconds(from);
        });
        if (!bytes) {
            state.SkipWithError(failure);
            return;
        }
    }
    const double iterations = double(state.iterations());
    state.counters["ours_ms"] = oursTotal * 1000.0 / iterations;
    state.counters["libs_ms"] = librariesTotal * 1000.0 / iterations;
    state.counters["ratio"] = oursTotal / librariesTotal;
    state.counters["out_KiB"] = double(bytes) / 1024.0;
}

void BM_LosslessPng(benchmark::State& state)
{
    const Files& files = TheFiles();
    const std::u16string path = Wide(files.png);
    TimeAgainstLibraries(
        state, "the picture could not be encoded",
        [&](const auto& stop) -> size_t {
            BitmapClass bitmap;
            MFileClass out;
            uint32_t format = 0, paletteSize = 0;
            if (bitmap.Load(path.c_str(), 1) != MEDIA_READ_OK ||
                !bitmap.EncodeLosslessImage(&out, 6, &format, &paletteSize, 0))
                return 0;
            stop();
            return out.size;
        },
        [&] {
            uint32_t w = 0, h = 0;
            benchmark::DoNotOptimize(DeflateRows(LibpngDecode(files.png, &w, &h), 6));
        });
}
BENCHMARK(BM_LosslessPng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

void BM_JpegNative(benchmark::State& state)
{
    const Files& files = TheFiles();
    const std::u16string path = Wide(files.jpeg);
    {
        // Once before timing, so that the file and the allocator are warm.
        BitmapClass warm;
        warm.Load(path.c_str(), 1);
        uint32_t w = 0, h = 0;
        LibjpegDecode(files.jpeg, &w, &h);
    }
    TimeAgainstLibraries(
        state, "the JPEG did not pass through",
        [&](const auto& stop) -> size_t {
            BitmapClass bitmap;
            bitmap.settings.encodeFlags = IMAGE_ENCODE_JPEG | IMAGE_ENCODE_NATIVE;
            MFileClass tables, image;
            if (bitmap.Load(path.c_str(), 1) != MEDIA_READ_OK ||
                !bitmap.EncodeJpegImage(&tables, &image, 80, bitmap.CanPassNative(BITMAP_NATIVE_JPEG, 0)) ||
                bitmap.pixels)
                return 0;
            stop();
            return tables.size + image.size;
        },
        [&] {
            uint32_t w = 0, h = 0;
            benchmark::DoNotOptimize(LibjpegDecode(files.jpeg, &w, &h).size());
        });
}
BENCHMARK(BM_JpegNative)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

void BM_JpegReencode(benchmark::State& state)
{
    const Files& files = TheFiles();
    const std::u16string path = Wide(files.jpeg);
    TimeAgainstLibraries(
        state, "the JPEG could not be encoded",
        [&](const auto& stop) -> size_t {
            BitmapClass bitmap;
            bitmap.settings.encodeFlags = IMAGE_ENCODE_JPEG | IMAGE_ENCODE_NATIVE;
            MFileClass tables, image;
            if (bitmap.Load(path.c_str(), 1) != MEDIA_READ_OK ||
                !bitmap.EncodeJpegImage(&tables, &image, 70, bitmap.CanPassNative(BITMAP_NATIVE_JPEG, 0)))
                return 0;
            stop();
            return tables.size + image.size;
        },
        [&] {
            uint32_t w = 0, h = 0;
            const std::vector<uint8_t> rgb = LibjpegDecode(files.jpeg, &w, &h);
            benchmark::DoNotOptimize(LibjpegEncode(rgb, w, h, 70));
        });
}
BENCHMARK(BM_JpegReencode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// --- the 4000 x 4000 photo -------------------------------------------------------------------

constexpr uint32_t kBigSide = 4000;

struct BigPhoto {
    std::string path;
    double bytes = 0;
};

const BigPhoto& TheBigPhoto()
{
    static const BigPhoto photo = [] {
        BigPhoto made;
        made.path = TheFiles().folder + "/big.jpg";
        // The grain of a photograph taken in dim light: about 1.5 bits a
        // pixel at quality 80.
        if (!WriteJpeg(made.path, kBigSide, kBigSide, PhotoRows(kBigSide, kBigSide, 11, 31), 80)) std::abort();
        made.bytes = double(fs::file_size(made.path));
        return made;
    }();
    return photo;
}

std::u16string BigPhotoTemplate(const std::string& attributes)
{
    return Wide("<mml><Media width='400' height='400'/><Image src='" + TheBigPhoto().path + "' size='400,400' " +
                attributes + "/></mml>");
}

void BM_DefaultEncodingAgainstJpeg(benchmark::State& state)
{
    const std::u16string bin = bench::BinDirectory();
    const std::u16string chosen = BigPhotoTemplate(""), jpeg = BigPhotoTemplate("encoding='jpeg'");
    double chosenTotal = 0, jpegTotal = 0, chosenCpu = 0, jpegCpu = 0;
    uint32_t chosenSize = 0, jpegSize = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        double cpu = ThreadSeconds();
        chosenSize = bench::RenderTemplate(bin, chosen);
        chosenCpu += ThreadSeconds() - cpu;
        const double one = Seconds(start);
        chosenTotal += one;
        state.SetIterationTime(one);
        start = Clock::now();
        cpu = ThreadSeconds();
        jpegSize = bench::RenderTemplate(bin, jpeg);
        jpegCpu += ThreadSeconds() - cpu;
        jpegTotal += Seconds(start);
        if (!chosenSize || !jpegSize) {
            state.SkipWithError("the photo could not be rendered");
            return;
        }
    }
    const double iterations = double(state.iterations());
    state.counters["default_ms"] = chosenTotal * 1000.0 / iterations;
    state.counters["jpeg_ms"] = jpegTotal * 1000.0 / iterations;
    state.counters["ratio"] = chosenTotal / jpegTotal;
    // Processor time, which the other processes of a busy machine move less.
    state.counters["cpu_ratio"] = chosenCpu / jpegCpu;
    state.counters["target_ratio"] = 1.3;
    state.counters["met"] = chosenCpu / jpegCpu <= 1.3 ? 1 : 0;
    state.counters["default_KiB"] = double(chosenSize) / 1024.0;
    state.counters["jpeg_KiB"] = double(jpegSize) / 1024.0;
}
BENCHMARK(BM_DefaultEncodingAgainstJpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// libjpeg alone: the file decoded and encoded at the quality row by row,
// into memory; true when it made a stream.
bool LibjpegReencodeRows(const std::string& path, int quality)
{
    LibjpegRows reader(path);
    if (!reader.Open()) return false;
    std::vector<uint8_t> row(size_t(reader.Width()) * 3);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    CompressRowsFrom(
        reader.Width(), reader.Height(), quality, [&](jpeg_compress_struct* c) { jpeg_mem_dest(c, &buffer, &size); },
        [&](uint32_t) {
            reader.Next(row.data());
            return row.data();
        });
    std::free(buffer);
    return size > 0;
}

void BM_JpegReencodePeak(benchmark::State& state)
{
    const std::u16string bin = bench::BinDirectory();
    const BigPhoto& photo = TheBigPhoto();
    const std::u16string text = BigPhotoTemplate("encoding='jpeg' encodingQuality='70'");
    uint32_t size = 0;
    for (auto _ : state) {
        size = bench::RenderTemplate(bin, text);
        if (!size) {
            state.SkipWithError("the photo could not be rendered");
            return;
        }
    }
    malloc_trim(0);
    const ChildPeaks ours = MeasureChildPeaks([&] { return bench::RenderTemplate(bin, text) != 0; });
    const ChildPeaks libraries = MeasureChildPeaks([&] { return LibjpegReencodeRows(photo.path, 70); });
    if (!ours.Measured() || !libraries.Measured()) {
        state.SkipWithError("a peak could not be measured");
        return;
    }
    const double mib = 1024.0 * 1024.0;
    const double target = 2 * photo.bytes + 16 * mib;
    state.counters["file_MiB"] = photo.bytes / mib;
    state.counters["swf_MiB"] = double(size) / mib;
    state.counters["peak_MiB"] = ours.peak / mib;
    state.counters["render_MiB"] = (ours.peak - ours.base) / mib;
    state.counters["libs_MiB"] = (libraries.peak - libraries.base) / mib;
    state.counters["target_MiB"] = target / mib;
    state.counters["met"] = ours.peak - ours.base <= target ? 1 : 0;
}
BENCHMARK(BM_JpegReencodePeak)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// --- memory of a movie with many images ---------------------------------------------------

// 200 distinct pictures of side 160 to 259 pixels, a third each PNG,
// JPEG and GIF; the template places each once. Returns the template and
// the sum and largest of their decoded sizes (pixels, alpha and the
// 32-bit block a lossless encoding builds).
std::u16string ManyImages(const std::string& folder, double* sumBytes, double* largestBytes)
{
    std::string text = "<mml><Media width='800' height='600' color='#ffffff'/>";
    *sumBytes = 0;
    *largestBytes = 0;
    for (int i = 0; i < 200; ++i) {
        const uint32_t side = 160 + uint32_t(i) % 100;
        const std::vector<uint8_t> rgb = PhotoRows(side, side, uint32_t(i) + 1);
        std::string path = folder + "/image" + std::to_string(i);
        if (i % 3 == 0) {
            path += ".png";
            WritePng(path, side, side, rgb);
        } else if (i % 3 == 1) {
            path += ".jpg";
            WriteJpeg(path, side, side, rgb, 70 + i % 20);
        } else {
            // A GIF of 4-colour stripes, coded with literal LZW codes.
            path += ".gif";
            std::string gif = "GIF89a";
            auto u16 = [&](uint32_t v) {
                gif += char(v & 0xff);
                gif += char(v >> 8);
            };
            u16(side);
            u16(side);
            gif += char(0x81);
            gif += '\0';
            gif += '\0';
            const uint8_t palette[12] = {uint8_t(i), 0, 0, 0, uint8_t(i), 0, 0, 0, uint8_t(i), 255, 255, 255};
            gif.append(reinterpret_cast<const char*>(palette), 12);
            gif += ',';
            u16(0);
            u16(0);
            u16(side);
            u16(side);
            gif += '\0';
            gif += char(2);
            std::string data;
            uint32_t acc = 0, bits = 0, since = 0;
            auto put = [&](uint32_t code) {
                acc |= code << bits;
                bits += 3;
                while (bits >= 8) {
                    data += char(acc & 0xff);
                    acc >>= 8;
                    bits -= 8;
                }
            };
            put(4);
            for (uint32_t p = 0; p < side * side; ++p) {
                if (since == 2) {
                    put(4);
                    since = 0;
                }
                put((p / side / 8) % 4);
                ++since;
            }
            put(5);
            if (bits) data += char(acc & 0xff);
            for (size_t k = 0; k < data.size(); k += 255) {
                const size_t n = std::min<size_t>(255, data.size() - k);
                gif += char(n);
                gif.append(data, k, n);
            }
            gif += '\0';
            gif += ';';
            FILE* file = std::fopen(path.c_str(), "wb");
            std::fwrite(gif.data(), 1, gif.size(), file);
            std::fclose(file);
        }
        const double decoded = double(side) * side * (3 + 1 + 4);
        *sumBytes += decoded;
        *largestBytes = std::max(*largestBytes, decoded);
        text += "<Image src='" + path + "' pos='" + std::to_string(i % 20 * 40) + "," + std::to_string(i / 20 * 60) +
                "' size='40,40'/>";
    }
    text += "</mml>";
    return Wide(text);
}

void BM_ManyImages(benchmark::State& state)
{
    const std::u16string bin = bench::BinDirectory();
    const Files& files = TheFiles();
    const std::string folder = files.folder + "/many";
    fs::create_directories(folder);
    double sum = 0, largest = 0;
    const std::u16string text = ManyImages(folder, &sum, &largest);
    const ChildPeaks peaks = MeasureChildPeaks([&] { return bench::RenderTemplate(bin, text) != 0; });
    if (!peaks.Measured()) {
        state.SkipWithError("the template could not be rendered");
        return;
    }
    uint32_t size = 0;
    for (auto _ : state) {
        size = bench::RenderTemplate(bin, text);
        if (!size) {
            state.SkipWithError("the template could not be rendered");
            return;
        }
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["images"] = 200;
    state.counters["swf_KiB"] = double(size) / 1024.0;
    state.counters["peak_MiB"] = peaks.peak / mib;
    state.counters["render_MiB"] = (peaks.peak - peaks.base) / mib;
    state.counters["decoded_sum_MiB"] = sum / mib;
    state.counters["decoded_largest_MiB"] = largest / mib;
}
BENCHMARK(BM_ManyImages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
