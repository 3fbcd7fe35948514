#pragma once
// Sound files decoded piece by piece from their image in memory (or read piece by piece from a byte
// source, for a question about a file's length), for music that is decoded while it
// plays and for sounds decoded whole at load: Ogg Vorbis (libvorbisfile), Ogg Opus (opusfile), MP3
// (libmpg123) and WAV, AIFF, FLAC and the other containers of libsndfile. Every decoder hands out
// interleaved stereo float at the file's own rate (mono is doubled, channels past the second dropped)
// and knows the file's length before the first read, from the header or one scan of the stream that
// decodes nothing.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/byte_source.h"

namespace platform {

class StreamDecoder {
  public:
    // What read gives besides a count of frames.
    static constexpr int kEnd = 0;
    static constexpr int kDamaged = -1;  // the data cannot be decoded from here on
    static constexpr int kHole = -2;     // a damaged stretch was skipped: frames are missing here

    virtual ~StreamDecoder() = default;

    int rate() const { return rate_; }
    // Length in frames; -1 when the stream cannot tell it, and then it cannot seek either.
    int64_t frames() const { return frames_; }

    // Decodes at most `frames` frames (1 or more) into `out`: the count decoded (possibly fewer), or
    // kEnd, kDamaged or kHole.
    virtual int read(float* out, int frames) = 0;
    // The next read starts at frame `frame` exactly; false when the stream cannot go there.
    virtual bool seek(int64_t frame) = 0;

  protected:
    int rate_ = 0;
    int64_t frames_ = -1;
};

// The decoder for the file image; null when no decoder reads it. The image must outlive the decoder.
std::unique_ptr<StreamDecoder> openStreamDecoder(const void* data, std::size_t size);
// The same for a file read from `source` (at its start), which must outlive the decoder: opening reads
// the headers (WAV and the other libsndfile containers), the pages a length needs (Ogg), or for MP3
// the frame headers, piece by piece.
std::unique_ptr<StreamDecoder> openStreamDecoder(ByteSource& source);
// The length in milliseconds of the sound file `source` reads, as a music handle made of it gives it:
// the length its decoder tells at open, else (a stream that cannot tell it, such as one cut short) the
// frames that can be decoded, counted piece by piece; -1 when no decoder reads it or it holds no sound.
int64_t soundFileLengthMilliseconds(ByteSource& source);

struct SoundReader;
// The decoders of each family, for openStreamDecoder; null when the bytes are not theirs.
std::unique_ptr<StreamDecoder> openVorbisStream(const SoundReader& reader);
std::unique_ptr<StreamDecoder> openOpusStream(const SoundReader& reader);
std::unique_ptr<StreamDecoder> openMp3Stream(const SoundReader& reader);
std::unique_ptr<StreamDecoder> openSndfileStream(const SoundReader& reader);

// A length that a header claims and no sound has: beyond it the length counts as unknown.
inline constexpr int64_t kLongestStreamFrames = int64_t{1} << 36;

}  // namespace platform
