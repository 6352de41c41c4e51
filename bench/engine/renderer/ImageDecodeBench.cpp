// Megabytes of decoded pixels per second for PNG, JPEG and WebP through ax::Image, each beside the
// library's own bare decode loop on the same file in the same run, so the loader's overhead shows.
// Also the cost of a texture cache hit.

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "base/Director.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"
#include "support/RecordingDevice.h"

namespace {

// The bare decoders size their buffers and row strides from this constant, not from the file's
// header, so encoders and decoders have to share it.
constexpr int kSide = 1024;

// A smooth picture with some detail, so the encoders produce ordinary files.
std::vector<uint8_t> picture(int channels)
{
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * channels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kSide + x) * channels];
            // Two slow gradients, a finer XOR pattern, and an alpha that stays between 128 and
            // 255. Pixel (5, 3) gets 1, 0, 6 and 247.
            const uint8_t values[4]{uint8_t(x / 4), uint8_t(y / 4), uint8_t((x ^ y) & 0xFF), uint8_t(255 - ((x + y) & 0x7F))};
            // With three channels the copy stops before the alpha value.
            std::memcpy(p, values, size_t(channels));
        }
    return pixels;
}

// libpng calls this repeatedly with pieces of the file; the I/O pointer is the vector that
// encodePng registered.
void appendPng(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> encodePng(int channels)
{
    const std::vector<uint8_t> pixels = picture(channels);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPng, nullptr);
    // The header fields have to be set before png_write_info. Without interlacing, a single pass
    // over the rows writes the whole picture.
    png_set_IHDR(png, info, kSide, kSide, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y)
        png_write_row(png, &pixels[size_t(y) * kSide * channels]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> encodeJpeg()
{
    const std::vector<uint8_t> pixels = picture(3);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates this buffer and may replace it as the output grows. Pointer and size
    // are final only after jpeg_finish_compress, so the copy into the vector comes later, and the
    // buffer is then released with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first, and the quality
    // afterwards because this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&pixels[size_t(info.next_scanline) * kSide * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> encodeWebp(int channels)
{
    const std::vector<uint8_t> pixels = picture(channels);
    uint8_t* output = nullptr;
    // The fourth argument is the bytes per row, 4096 for RGBA and 3072 for RGB. The library
    // allocates the output, which therefore goes back through WebPFree.
    const size_t size = channels == 4 ? WebPEncodeRGBA(pixels.data(), kSide, kSide, kSide * 4, 90, &output)
                                      : WebPEncodeRGB(pixels.data(), kSide, kSide, kSide * 3, 90, &output);
    std::vector<uint8_t> out(output, output + size);
    WebPFree(output);
    return out;
}

void reportPixels(benchmark::State& state, int channels)
{
    // Counts decoded bytes, not file bytes, so formats with different compression can be compared:
    // 3,145,728 per RGB picture and 4,194,304 per RGBA one. The cast comes first so that the
    // product is computed in 64 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * channels);
}

void decodeWithImage(benchmark::State& state, const std::vector<uint8_t>& file, int channels)
{
    const ax::Image::GpuCapabilities capabilities{false, false, false, false, false, false, true, false, 4096};
    // The override is given the address of a local, so it is set back to null before this function
    // returns.
    ax::Image::setCapabilityOverride(&capabilities);
    for (auto _ : state) {
        // A new image in each iteration puts the allocation and release of its pixels inside the
        // time. The bare loops reuse one buffer, so this difference shows up as loader overhead.
        auto* image = new ax::Image();
        if (!image->initWithImageData(file.data(), int64_t(file.size())))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
    ax::Image::setCapabilityOverride(nullptr);
    reportPixels(state, channels);
}

// A read position in a PNG file held in memory. It does not own the bytes, so the vector has to
// outlive the decode.
struct PngSource {
    const std::vector<uint8_t>* file;
    size_t offset;
};

void readPng(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // libpng reads the file in order and asks for exact lengths, so moving the offset by the same
    // length is all the state needed.
    std::memcpy(out, source->file->data() + source->offset, length);
    source->offset += length;
}

void barePng(benchmark::State& state, const std::vector<uint8_t>& file, int channels)
{
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * channels);
    // png_read_image wants one pointer per row. They point into pixels, so that vector must not be
    // resized while they are in use.
    std::vector<png_bytep> rows(kSide);
    for (int y = 0; y < kSide; ++y)
        rows[y] = &pixels[size_t(y) * kSide * channels];
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A fresh source starts each iteration at the beginning of the file again.
        PngSource source{&file, 0};
        png_set_read_fn(png, &source, readPng);
        png_read_info(png, info);
        // No conversion is requested, so rows arrive in the file's own layout. They fit the buffer
        // because the file was encoded with the same channel count as the one passed here.
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    reportPixels(state, channels);
}

void bareJpeg(benchmark::State& state, const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        // The colour space is set between jpeg_read_header, which fills in a default, and
        // jpeg_start_decompress, which acts on it.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // jpeg_read_scanlines moves output_scanline on by the rows it delivered, which also
        // selects the next target row.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &pixels[size_t(info.output_scanline) * kSide * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    reportPixels(state, 3);
}

void bareWebp(benchmark::State& state, const std::vector<uint8_t>& file, int channels)
{
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * channels);
    for (auto _ : state) {
        // These variants write into the caller's buffer and return null on failure, so no decoded
        // picture is allocated per iteration.
        const uint8_t* decoded = channels == 4
                                     ? WebPDecodeRGBAInto(file.data(), file.size(), pixels.data(), pixels.size(), kSide * 4)
                                     : WebPDecodeRGBInto(file.data(), file.size(), pixels.data(), pixels.size(), kSide * 3);
        benchmark::DoNotOptimize(decoded);
    }
    reportPixels(state, channels);
}

// Like the four functions after it, this encodes at the first call and keeps the file. The call is
// an argument of the benchmark function, so encoding ends before the timed loop, and both decoders
// of a format get the same bytes.
const std::vector<uint8_t>& pngRgb()
{
    static const std::vector<uint8_t> file = encodePng(3);
    return file;
}
const std::vector<uint8_t>& pngRgba()
{
    static const std::vector<uint8_t> file = encodePng(4);
    return file;
}
const std::vector<uint8_t>& jpeg()
{
    static const std::vector<uint8_t> file = encodeJpeg();
    return file;
}
const std::vector<uint8_t>& webpRgb()
{
    static const std::vector<uint8_t> file = encodeWebp(3);
    return file;
}
const std::vector<uint8_t>& webpRgba()
{
    static const std::vector<uint8_t> file = encodeWebp(4);
    return file;
}

// The channel count has to match the file: it sizes the bare decoders' buffers and the reported
// bytes.
void BM_PngRgbImage(benchmark::State& state) { decodeWithImage(state, pngRgb(), 3); }
void BM_PngRgbBareLibpng(benchmark::State& state) { barePng(state, pngRgb(), 3); }
void BM_PngRgbaImage(benchmark::State& state) { decodeWithImage(state, pngRgba(), 4); }
void BM_PngRgbaBareLibpng(benchmark::State& state) { barePng(state, pngRgba(), 4); }
void BM_JpegImage(benchmark::State& state) { decodeWithImage(state, jpeg(), 3); }
void BM_JpegBareLibjpeg(benchmark::State& state) { bareJpeg(state, jpeg()); }
void BM_WebpRgbImage(benchmark::State& state) { decodeWithImage(state, webpRgb(), 3); }
void BM_WebpRgbBareLibwebp(benchmark::State& state) { bareWebp(state, webpRgb(), 3); }
void BM_WebpRgbaImage(benchmark::State& state) { decodeWithImage(state, webpRgba(), 4); }
void BM_WebpRgbaBareLibwebp(benchmark::State& state) { bareWebp(state, webpRgba(), 4); }

BENCHMARK(BM_PngRgbImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgbBareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgbaImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRgbaBareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBareLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpRgbImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpRgbBareLibwebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpRgbaImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpRgbaBareLibwebp)->Unit(benchmark::kMillisecond);

// A lookup of a loaded key; 256 textures are cached so the map is not trivially small.
void BM_TextureCacheHit(benchmark::State& state)
{
    // Declared first so that it outlives the cache and its textures, which are made on this device
    // and not on a real GPU.
    ax::test::RecordingDeviceScope device;
    auto* cache = new ax::TextureCache();
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
    auto* image = new ax::Image();
    image->initWithRgbaPixels(pixels.data(), int64_t(pixels.size()), 4, 4, 8, false);
    std::vector<std::string> keys;
    for (int i = 0; i < 256; ++i) {
        keys.push_back("/resources/blocks/sheet-" + std::to_string(i) + ".png");
        // One 4 by 4 image of 64 bytes serves all the entries; only the keys differ.
        cache->addDecodedImage(image, keys.back());
    }
    image->release();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache->getTextureForKey(keys[next]));
        // 97 is odd and so shares no factor with 256: the steps go 0, 97, 194, 35 and reach every
        // key before one repeats. The mask relies on there being exactly 256 keys.
        next = (next + 97) & 255;
    }
    cache->release();
    // Runs while the recording device is still in scope, after the cache has been released.
    ax::Director::destroyInstance();
}
BENCHMARK(BM_TextureCacheHit);

}
