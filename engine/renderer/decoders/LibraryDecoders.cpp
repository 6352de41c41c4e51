/*
 * Decodes PNG, JPEG, WebP and BMP files held in memory into tightly packed pixels, through libpng,
 * libjpeg, libwebp and stb_image. Each decoder reads the header, checks the size against the
 * caller's limit before allocating pixels, decodes, and as its last step hands the malloc'd buffer
 * to out; on failure it frees what it holds and leaves out untouched. libpng and libjpeg report
 * errors by a long jump, so their buffers hang off a reader struct in the function that calls
 * setjmp, which cleans up on both paths.
 */
#include "renderer/decoders/LibraryDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>
#include <webp/decode.h>

#include "base/Log.h"

namespace ax::librarydecoders {

namespace {

using backend::PixelFormat;

// A progressive JPEG can ask for any number of scans, each a pass over the whole image.
constexpr int kMaxJpegScans = 500;
// 512 MiB is 536,870,912, which still fits a 32-bit long. It concerns libjpeg's own memory, not
// the pixel buffer, which readJpeg allocates itself.
constexpr long kMaxJpegWorkingMemory = 512L << 20;

void handOver(DecodedPixels* out, uint8_t* pixels, int64_t length, uint32_t width, uint32_t height, PixelFormat format,
              bool premultiplied)
{
    *out = DecodedPixels{pixels, length, int32_t(width), int32_t(height), format, premultiplied};
}

// PNG. Errors jump back to decodePng through png_longjmp; the frames in between hold no C++ objects.

struct PngReader {
    const uint8_t* bytes;
    size_t length;
    // Never exceeds length, so the subtraction in readPngBytes cannot wrap.
    size_t offset;
    png_structp png;
    png_infop info;
    uint8_t* pixels;
    png_bytep* rows;
};

void readPngBytes(png_structp png, png_bytep out, size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // Comparing with what remains avoids offset + count, which could wrap. png_error does not
    // return, so the copy runs only when it fits.
    if (count > reader->length - reader->offset)
        png_error(png, "pngReaderCallback failed");
    std::memcpy(out, reader->bytes + reader->offset, count);
    reader->offset += count;
}

// The library's own handlers print to standard error; a bad file is reported by the caller.
[[noreturn]] void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

void premultiplyRgba(uint8_t* pixels, int64_t count)
{
    for (int64_t i = 0; i < count; ++i, pixels += 4) {
        // The + 1 makes the shift by 8 exact at both ends: alpha 255 keeps the colour and alpha 0
        // gives 0. Colour 200 at alpha 128 becomes 200 * 129 >> 8 = 100.
        const uint32_t alphaPlusOne = pixels[3] + 1u;
        pixels[0] = uint8_t((pixels[0] * alphaPlusOne) >> 8);
        pixels[1] = uint8_t((pixels[1] * alphaPlusOne) >> 8);
        pixels[2] = uint8_t((pixels[2] * alphaPlusOne) >> 8);
    }
}

void premultiplyGreyAlpha(uint8_t* pixels, int64_t count)
{
    for (int64_t i = 0; i < count; ++i, pixels += 2)
        pixels[0] = uint8_t((pixels[0] * (pixels[1] + 1u)) >> 8);
}

// Meant for the type after setPngTransformations: a palette type still in place would give NONE
// and fail the image.
PixelFormat pngPixelFormat(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return PixelFormat::R8;
    case PNG_COLOR_TYPE_RGB:
        return PixelFormat::RGB8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return PixelFormat::RG8;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return PixelFormat::RGBA8;
    default:
        return PixelFormat::NONE;
    }
}

void setPngTransformations(png_structp png, png_infop info)
{
    const int bitDepth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Turns a transparent key or palette alpha into a real channel, so grey becomes grey-alpha and
    // RGB becomes RGBA.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    // Makes info describe the converted rows. readPng takes its colour type and row size from
    // there, so every transformation must be set before this call.
    png_read_update_info(png, info);
}

bool readPng(PngReader* reader, int32_t maxSize, DecodedPixels* out)
{
    png_set_read_fn(reader->png, reader, readPngBytes);
    // Ancillary chunks but tRNS are skipped unread: libpng reads text and profile chunks whole, so a
    // declared length would become an allocation, and nothing here uses them.
    png_set_keep_unknown_chunks(reader->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(reader->png, reader->info);
    const png_uint_32 width = png_get_image_width(reader->png, reader->info);
    const png_uint_32 height = png_get_image_height(reader->png, reader->info);
    if (!checkDimensions(width, height, maxSize))
        return false;
    setPngTransformations(reader->png, reader->info);
    const PixelFormat format = pngPixelFormat(png_get_color_type(reader->png, reader->info));
    if (format == PixelFormat::NONE)
        return false;
    const size_t rowBytes = png_get_rowbytes(reader->png, reader->info);
    const int64_t length = int64_t(rowBytes) * int64_t(height);
    reader->pixels = static_cast<uint8_t*>(std::malloc(size_t(length)));
    // An interlaced image is filled over several passes, so libpng needs pointers to all rows at
    // once.
    reader->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!reader->pixels || !reader->rows)
        return false;
    for (png_uint_32 row = 0; row < height; ++row)
        reader->rows[row] = reader->pixels + size_t(row) * rowBytes;
    png_read_image(reader->png, reader->rows);
    // An error in the chunks after the image data still jumps and fails the whole file, although
    // the pixels are complete.
    png_read_end(reader->png, nullptr);
    const int64_t pixelCount = int64_t(width) * int64_t(height);
    if (format == PixelFormat::RGBA8)
        premultiplyRgba(reader->pixels, pixelCount);
    else if (format == PixelFormat::RG8)
        premultiplyGreyAlpha(reader->pixels, pixelCount);
    const bool premultiplied = format == PixelFormat::RGBA8 || format == PixelFormat::RG8;
    handOver(out, reader->pixels, length, width, height, format, premultiplied);
    return true;
}

// JPEG. The error manager's exit jumps back to decodeJpeg after logging the library's message.

struct JpegErrorManager {
    // Must stay the first member: libjpeg hands back a jpeg_error_mgr pointer, and the handlers
    // cast it to the enclosing struct to find jump.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

struct JpegReader {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    jpeg_progress_mgr progress;
    uint8_t* pixels;
};

void logJpegError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    logWarn("{}jpeg error: {}\n", std::string_view(message));
}

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    logJpegError(info);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings (a truncated file, a bad marker) are not failures; the data decodes as far as it goes.
void jpegMessage(j_common_ptr) {}

// libjpeg calls this repeatedly while decoding. Scan 500 passes; scan 501 is logged and abandons
// the image by the same jump as a library error.
void limitJpegScans(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= kMaxJpegScans)
        return;
    logWarn("{}jpeg error: {}\n", "too many progressive scans");
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

bool readJpeg(JpegReader* reader, const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out)
{
    jpeg_decompress_struct* info = &reader->info;
    // Set only after creation, because jpeg_create_decompress clears the struct except for err and
    // client_data; the same holds for progress.
    info->mem->max_memory_to_use = kMaxJpegWorkingMemory;
    info->progress = &reader->progress;
    // No copy is made, so bytes must stay valid until decoding ends.
    jpeg_mem_src(info, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(info, TRUE);
    if (!checkDimensions(info->image_width, info->image_height, maxSize))
        return false;
    // Grey keeps its one-byte default and everything else is requested as RGB, which leaves
    // output_components at 1 or 3, the two cases the format choice below handles.
    if (info->jpeg_color_space != JCS_GRAYSCALE)
        info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    const uint32_t rowBytes = info->output_width * uint32_t(info->output_components);
    const int64_t dataLength = int64_t(rowBytes) * info->output_height;
    reader->pixels = static_cast<uint8_t*>(std::malloc(size_t(dataLength)));
    if (!reader->pixels)
        return false;
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out afresh each
    // turn. A truncated file still ends the loop, as libjpeg fills in for missing data after a
    // warning.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = reader->pixels + size_t(info->output_scanline) * rowBytes;
        jpeg_read_scanlines(info, &row, 1);
    }
    const PixelFormat format = info->output_components == 1 ? PixelFormat::R8 : PixelFormat::RGB8;
    handOver(out, reader->pixels, dataLength, info->output_width, info->output_height, format, false);
    return true;
}

}

bool checkDimensions(int64_t width, int64_t height, int32_t maxSize)
{
    // The 64-bit parameters take unsigned 32-bit sizes without turning them negative. With a limit
    // of 4096, 4096 passes while 0 and 4097 fail.
    if (width > 0 && height > 0 && width <= maxSize && height <= maxSize)
        return true;
    logWarn("{}[Image] {} x {} is not a texture size (1 to {})\n", width, height, maxSize);
    return false;
}

bool decodePng(const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out)
{
    if (length < 8 || png_sig_cmp(bytes, 0, 8) != 0)
        return false;
    // The offset starts at 0, not 8: libpng has not been told that the signature was checked and
    // reads it again.
    PngReader reader{bytes, length, 0, nullptr, nullptr, nullptr, nullptr};
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (!reader.png)
        return false;
    reader.info = png_create_info_struct(reader.png);
    volatile bool decoded = false;
    if (reader.info && setjmp(png_jmpbuf(reader.png)) == 0)
        decoded = readPng(&reader, maxSize, out);
    std::free(reader.rows);
    // After success the pixels belong to out; the row pointers are freed either way.
    if (!decoded)
        std::free(reader.pixels);
    png_destroy_read_struct(&reader.png, &reader.info, nullptr);
    return decoded;
}

bool decodeJpeg(const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out)
{
    JpegReader reader{};
    // err must be in place before jpeg_create_decompress, which can itself fail; that is also why
    // creation sits inside the setjmp branch.
    reader.info.err = jpeg_std_error(&reader.error.manager);
    reader.error.manager.error_exit = jpegFailed;
    reader.error.manager.output_message = jpegMessage;
    reader.progress.progress_monitor = limitJpegScans;
    volatile bool decoded = false;
    if (setjmp(reader.error.jump) == 0) {
        jpeg_create_decompress(&reader.info);
        decoded = readJpeg(&reader, bytes, length, maxSize, out);
    }
    if (!decoded)
        std::free(reader.pixels);
    // Releases the decompressor at whatever stage it stopped, so no jpeg_finish_decompress is
    // needed.
    jpeg_destroy_decompress(&reader.info);
    return decoded;
}

bool decodeWebp(const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return false;
    const int32_t width = config.input.width;
    const int32_t height = config.input.height;
    if (!checkDimensions(width, height, maxSize))
        return false;
    const bool alpha = config.input.has_alpha != 0;
    const size_t stride = size_t(width) * (alpha ? 4 : 3);
    const size_t size = stride * size_t(height);
    auto* pixels = static_cast<uint8_t*>(std::malloc(size));
    if (!pixels)
        return false;
    // MODE_rgbA is libwebp's premultiplied order, so the colours need no further pass and alpha
    // doubles as the premultiplied flag.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    // libwebp writes into our buffer without owning it: WebPFreeDecBuffer leaves it alone, and the
    // failure path must free it.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = size;
    const VP8StatusCode status = WebPDecode(bytes, length, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        std::free(pixels);
        logWarn("{}[Image] WebP decode failed with status {}\n", int(status));
        return false;
    }
    handOver(out, pixels, int64_t(size), uint32_t(width), uint32_t(height), alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8,
             alpha);
    return true;
}

bool decodeBmp(const uint8_t* bytes, size_t length, int32_t maxSize, DecodedPixels* out)
{
    int width = 0;
    int height = 0;
    int components = 0;
    // stb_image takes an int length, so the range test must come before the cast.
    if (length > size_t(INT32_MAX) || !stbi_info_from_memory(bytes, int(length), &width, &height, &components)) {
        logWarn("{}[Image] BMP header not readable\n");
        return false;
    }
    if (!checkDimensions(width, height, maxSize))
        return false;
    // Asking for 4 makes the result RGBA whatever channel count components reports, hence the
    // fixed * 4 below. The 64-bit product there matters: 30000 x 30000 x 4 is 3.6 billion, beyond
    // int.
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(length), &width, &height, &components, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        logWarn("{}[Image] BMP decode failed: {}\n", std::string_view(reason ? reason : "unknown"));
        return false;
    }
    // stb_image allocates with malloc, so the block travels on like our own.
    handOver(out, pixels, int64_t(width) * height * 4, uint32_t(width), uint32_t(height), PixelFormat::RGBA8, false);
    return true;
}

}
