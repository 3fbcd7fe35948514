#include "platform/graphics/image_codec.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace platform::gfx {

namespace {

uint32_t premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
    auto mul = [a](uint32_t c) {
        uint32_t t = c * a + 128;
        return ((t >> 8) + t) >> 8;
    };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Straight ARGB32 pixels made premultiplied where they are not opaque.
void premultiplyInPlace(std::vector<uint32_t>& pixels) {
    for (uint32_t& p : pixels) {
        if ((p >> 24) != 255) p = premultiply(p >> 24, (p >> 16) & 255, (p >> 8) & 255, p & 255);
    }
}

// Straight (not premultiplied) colour of a premultiplied pixel.
void unpremultiply(uint32_t p, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) {
    uint32_t al = p >> 24;
    uint32_t cr = (p >> 16) & 255, cg = (p >> 8) & 255, cb = p & 255;
    if (al != 255 && al != 0) {
        cr = std::min<uint32_t>(255, (cr * 255 + al / 2) / al);
        cg = std::min<uint32_t>(255, (cg * 255 + al / 2) / al);
        cb = std::min<uint32_t>(255, (cb * 255 + al / 2) / al);
    }
    *r = static_cast<uint8_t>(cr);
    *g = static_cast<uint8_t>(cg);
    *b = static_cast<uint8_t>(cb);
    *a = static_cast<uint8_t>(al);
}

// At most maxSide on each side and 64 Mi pixels in all, so a forged header cannot ask for gigabytes.
bool sizeOk(long w, long h, int maxSide) {
    return w > 0 && h > 0 && w <= maxSide && h <= maxSide && static_cast<long long>(w) * h <= (1LL << 26);
}

// Takes the decoded pixels' share of the image budget (w x h at 4 bytes) and, into `scratch`, the bytes
// of the decoder's own buffers that grow with the whole image; false when the budget cannot give them.
bool takeBudget(uint64_t w, uint64_t h, uint64_t scratchBytes, ImageBytes& scratch, DecodedImage& out) {
    if (out.bytes.take(w * h * sizeof(uint32_t)) && scratch.take(scratchBytes)) return true;
    out.overBudget = true;
    return false;
}

int32_t readLe32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

bool decodePng(const void* data, std::size_t size, int maxSide, DecodedImage& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    if (!sizeOk(image.width, image.height, maxSide)) {
        png_image_free(&image);
        return false;
    }
    ImageBytes scratch;  // libpng needs rows only
    if (!takeBudget(image.width, image.height, 0, scratch, out)) {
        png_image_free(&image);
        return false;
    }
    // Straight colour in the byte order of an ARGB32 word, written straight into the pixels and then
    // premultiplied in place.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    out.pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    premultiplyInPlace(out.pixels);
    return true;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Messages are not printed; warnings are counted, since a damaged file only warns.
void jpegQuiet(j_common_ptr info, int level) {
    if (level < 0) info->err->num_warnings++;
}

// A progressive file, or one whose components come in separate scans, is decoded through a buffer of
// every coefficient of the image (two bytes a sample); a plain one needs rows only.
uint64_t wholeImageCoefficientBytes(const jpeg_decompress_struct* info) {
    if (!info->progressive_mode && info->comps_in_scan >= info->num_components) return 0;
    auto roundUp = [](uint64_t n, uint64_t m) { return m == 0 ? n : (n + m - 1) / m * m; };
    uint64_t bytes = 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& comp = info->comp_info[c];
        bytes += roundUp(comp.width_in_blocks, static_cast<uint64_t>(comp.h_samp_factor)) *
                 roundUp(comp.height_in_blocks, static_cast<uint64_t>(comp.v_samp_factor)) * sizeof(JBLOCK);
    }
    return bytes;
}

// Kept out of the function that calls setjmp, so no object with a destructor lives across longjmp.
bool decodeJpegInto(jpeg_decompress_struct* info, JpegError* err, const void* data, std::size_t size,
                    int maxSide, DecodedImage& out, std::vector<uint8_t>& row, ImageBytes& scratch) {
    if (setjmp(err->jump)) return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    if (!sizeOk(info->image_width, info->image_height, maxSide)) return false;
    if (!takeBudget(info->image_width, info->image_height, wholeImageCoefficientBytes(info), scratch, out))
        return false;
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    if (info->output_components != 3) return false;
    out.width = static_cast<int>(info->output_width);
    out.height = static_cast<int>(info->output_height);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    row.resize(static_cast<size_t>(out.width) * 3);
    while (info->output_scanline < info->output_height) {
        unsigned y = info->output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
        uint32_t* dst = &out.pixels[static_cast<size_t>(y) * out.width];
        for (int x = 0; x < out.width; ++x)
            dst[x] = premultiply(255, row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
    }
    // A file cut short ends in fake end-of-image data; libjpeg warns about it. Count it as broken.
    if (err->mgr.num_warnings > 0) return false;
    jpeg_finish_decompress(info);
    return true;
}

bool decodeJpeg(const void* data, std::size_t size, int maxSide, DecodedImage& out) {
    jpeg_decompress_struct info;
    JpegError err;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    std::vector<uint8_t> row;
    ImageBytes scratch;
    bool ok = decodeJpegInto(&info, &err, data, size, maxSide, out, row, scratch);
    jpeg_destroy_decompress(&info);
    return ok;
}

struct TiffSource {
    const uint8_t* data;
    toff_t size;
    toff_t pos;
};

tsize_t tiffRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* s = static_cast<TiffSource*>(h);
    if (n < 0) return 0;
    toff_t left = s->pos < s->size ? s->size - s->pos : 0;
    toff_t take = std::min<toff_t>(left, static_cast<toff_t>(n));
    std::memcpy(buf, s->data + s->pos, take);
    s->pos += take;
    return static_cast<tsize_t>(take);
}
tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) {
    return 0;
}
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
    s->pos = base + off;
    return s->pos;
}
int tiffClose(thandle_t) {
    return 0;
}
toff_t tiffSize(thandle_t h) {
    return static_cast<TiffSource*>(h)->size;
}
int tiffMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

bool decodeTiff(const void* data, std::size_t size, int maxSide, DecodedImage& out) {
    static bool quiet = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
    TiffSource src{static_cast<const uint8_t*>(data), static_cast<toff_t>(size), 0};
    TIFF* tif = TIFFClientOpen("memory", "rm", &src, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                               tiffMap, tiffUnmap);
    if (!tif) return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    bool ok = sizeOk(w, h, maxSide);
    ImageBytes scratch;
    if (ok) {
        // The RGBA reader decodes one strip or tile at a time (one per plane when the planes are
        // separate), whose size the file declares.
        uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        uint64_t block = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
        if (planar == PLANARCONFIG_SEPARATE) block *= std::clamp<uint16_t>(samples, 1, 4);
        ok = takeBudget(w, h, block, scratch, out);
    }
    if (ok) {
        out.pixels.resize(static_cast<size_t>(w) * h);
        // The RGBA reader gives A, B, G, R bytes from high to low with the alpha already associated.
        ok = TIFFReadRGBAImageOriented(tif, w, h, out.pixels.data(), ORIENTATION_TOPLEFT, 0) == 1;
    }
    TIFFClose(tif);
    if (!ok) return false;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    for (uint32_t& p : out.pixels) {
        uint32_t a = TIFFGetA(p), r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
        p = (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
    }
    return true;
}

bool decodeBmp(const void* data, std::size_t size, int maxSide, DecodedImage& out) {
    if (size > static_cast<std::size_t>(INT32_MAX) || size < 26) return false;
    // Look at the claimed size before the reader allocates for it.
    const auto* b = static_cast<const uint8_t*>(data);
    int32_t headerSize = readLe32(b + 14);
    long w, h;
    int bitsPerPixel;
    if (headerSize == 12) {
        w = b[18] | (b[19] << 8);
        h = b[20] | (b[21] << 8);
        bitsPerPixel = b[24] | (b[25] << 8);
    } else {
        if (size < 30) return false;
        w = readLe32(b + 18);
        h = readLe32(b + 22);
        if (h < 0 && h != INT32_MIN) h = -h;  // top-down rows
        bitsPerPixel = b[28] | (b[29] << 8);
    }
    if (!sizeOk(w, h, maxSide)) return false;
    // SDL's reader holds the whole file's pixels at their own depth (at least a byte each, rows padded
    // to four bytes) while they are converted into ours.
    const uint64_t surfaceBytes =
        (static_cast<uint64_t>(w) * std::clamp((bitsPerPixel + 7) / 8, 1, 4) + 3) / 4 * 4 * h;
    ImageBytes scratch;
    if (!takeBudget(w, h, surfaceBytes, scratch, out)) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return false;
    SDL_Surface* surface = SDL_LoadBMP_RW(rw, 1);
    if (!surface) return false;
    bool ok = surface->w == w && surface->h == h;
    if (ok) {
        out.width = surface->w;
        out.height = surface->h;
        out.pixels.resize(static_cast<size_t>(out.width) * out.height);
        // Converted by a plain copy (no blending) straight into the pixels.
        SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormatFrom(out.pixels.data(), out.width, out.height, 32,
                                                               out.width * 4, SDL_PIXELFORMAT_ARGB8888);
        ok = argb != nullptr && SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE) == 0 &&
             SDL_BlitSurface(surface, nullptr, argb, nullptr) == 0;
        SDL_FreeSurface(argb);
        // A file without alpha is opaque, whatever the copy left in the alpha byte.
        if (ok && surface->format->Amask == 0) {
            for (uint32_t& p : out.pixels) p |= 0xFF000000u;
        }
    }
    SDL_FreeSurface(surface);
    if (!ok) return false;
    premultiplyInPlace(out.pixels);
    return true;
}

}  // namespace

bool decodeImage(const void* data, std::size_t size, int maxSide, DecodedImage& out) {
    out = DecodedImage{};
    if (!data || size < 4) return false;
    const auto* b = static_cast<const uint8_t*>(data);
    bool ok = false;
    if (size >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) {
        ok = decodePng(data, size, maxSide, out);
    } else if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        ok = decodeJpeg(data, size, maxSide, out);
    } else if ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
               (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)) {
        ok = decodeTiff(data, size, maxSide, out);
    } else if (b[0] == 'B' && b[1] == 'M') {
        ok = decodeBmp(data, size, maxSide, out);
    }
    if (!ok) {
        const bool overBudget = out.overBudget;
        out = DecodedImage{};
        out.overBudget = overBudget;
    }
    return ok;
}

bool encodePng(const uint32_t* pixels, int width, int height, int pitch, bool withAlpha, std::string& out) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0) return false;
    int channels = withAlpha ? 4 : 3;
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* o = &bytes[(static_cast<size_t>(y) * width + x) * channels];
            uint8_t a;
            unpremultiply(pixels[static_cast<size_t>(y) * pitch + x], &o[0], &o[1], &o[2], &a);
            if (withAlpha) o[3] = a;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The largest a PNG of this image can be, uncompressed; the result is cut to what was written.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    out.resize(size);
    bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, bytes.data(), 0, nullptr) != 0;
    png_image_free(&image);
    out.resize(ok ? size : 0);
    return ok;
}

namespace {
bool writeJpegInto(jpeg_compress_struct* info, JpegError* err, unsigned char** buffer, unsigned long* size,
                   const uint8_t* rgb, int width, int height, int quality) {
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(info);
    jpeg_mem_dest(info, buffer, size);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info->next_scanline) * width * 3);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}
}  // namespace

bool encodeJpeg(const uint32_t* pixels, int width, int height, int pitch, int quality, std::string& out) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0) return false;
    quality = std::clamp(quality, 1, 100);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* o = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            uint8_t a;
            unpremultiply(pixels[static_cast<size_t>(y) * pitch + x], &o[0], &o[1], &o[2], &a);
        }
    }
    jpeg_compress_struct info;
    JpegError err;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    // The encoder writes into a buffer of its own, which it grows as needed and which is freed here.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = writeJpegInto(&info, &err, &buffer, &size, rgb.data(), width, height, quality);
    jpeg_destroy_compress(&info);
    if (ok && buffer != nullptr) out.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return ok && !out.empty();
}

}  // namespace platform::gfx
