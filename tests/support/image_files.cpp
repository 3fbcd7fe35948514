/*
 * Each saver encodes into memory first and hands the finished bytes to one shared writer, so a
 * failed encoding leaves a file already at that path untouched.
 */
#include "support/image_files.h"

#include <fstream>

#include "platform/graphics/graphics.h"

namespace {

bool writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so an error that shows only then, such as a full
    // disk, is in the stream's state before the result is taken from it.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

bool saveImagePngFile(int image, const std::string& path) {
    std::string bytes;
    return platform::encodeImagePng(image, bytes) && writeBytes(path, bytes);
}

bool saveImageJpegFile(int image, const std::string& path, int quality) {
    std::string bytes;
    return platform::encodeImageJpeg(image, quality, bytes) && writeBytes(path, bytes);
}

bool saveScreenPngFile(int x1, int y1, int x2, int y2, const std::string& path) {
    std::string bytes;
    return platform::encodeScreenPng(x1, y1, x2, y2, bytes) && writeBytes(path, bytes);
}

bool saveScreenJpegFile(int x1, int y1, int x2, int y2, const std::string& path, int quality) {
    std::string bytes;
    return platform::encodeScreenJpeg(x1, y1, x2, y2, quality, bytes) && writeBytes(path, bytes);
}
