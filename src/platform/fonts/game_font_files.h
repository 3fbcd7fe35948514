#pragma once
// Inner part of the font layer: the font files of the game folder, each opened through the game
// folder's confined open and read from that descriptor alone. A question about a file (its faces'
// names) reads through a FreeType stream over the descriptor only what FreeType and fontconfig ask
// for; a font made of a face reads the file whole once and keeps the bytes, known by the file's
// identity, for the fonts made of it later: a file that has not changed is not read again. Not for use
// outside src/platform/fonts.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/large_blocks.h"

namespace platform::fontsys {

// A font file of the game folder open for FreeType to read from as it goes, at most `limit` bytes in
// all (past them every read fails, and so does what FreeType was doing).
class GameFontStream {
  public:
    GameFontStream() = default;
    ~GameFontStream();
    GameFontStream(const GameFontStream&) = delete;
    GameFontStream& operator=(const GameFontStream&) = delete;

    // Opens the file (a path relative to the game folder, or one below its path); false with errno set
    // when it cannot be opened: EXDEV when it lies outside the game folder, EFBIG when it holds more than
    // maxBytes, EINVAL when it is no regular file.
    bool open(const std::string& path, std::uint64_t maxBytes, std::uint64_t limit);
    // Opens the face of that index, reading through the stream; one face at a time, each done before
    // the next is opened or the stream goes.
    FT_Error openFace(FT_Library library, FT_Long index, FT_Face* face);
    std::uint64_t bytesRead() const { return read_; }
    // Whether a read was refused for the limit.
    bool limitReached() const { return limitReached_; }

  private:
    static unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                                unsigned long count);
    // Reads from the file at offset, within the limit; the bytes read.
    unsigned long readFile(unsigned long offset, unsigned char* buffer, unsigned long count);

    // FreeType reads a stream a few bytes at a time (each number of a table's header on its own): the
    // small reads are served from one block read ahead.
    static constexpr unsigned long kReadAhead = 256;
    unsigned char ahead_[kReadAhead];
    unsigned long aheadStart_ = 0;
    unsigned long aheadLength_ = 0;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    std::uint64_t limit_ = 0;
    bool limitReached_ = false;
    FT_StreamRec stream_{};
};

// The bytes of a font file of the game folder (a path relative to it, or one below its path): those
// kept from an earlier read while the file is the same (device, inode, size and change times), else the
// file read whole, no further than maxBytes. Null when the file cannot be opened or read.
std::shared_ptr<const LargeBuffer> gameFontBytes(const std::string& path, std::uint64_t maxBytes);
// The bytes handed out are a hold on the kept file: while one lives, the file is in use; once a face
// lets go of the last one, the kept files are trimmed there and then to kKeptUnusedFontBytes (fonts.h).
// Forgets every kept file (when fonts stop).
void forgetGameFontBytes();

}  // namespace platform::fontsys
