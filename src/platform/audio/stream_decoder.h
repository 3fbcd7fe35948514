#pragma once
// Sound files decoded piece by piece from their image in memory (or read piece by piece from a byte
// source, for a question about a file's length), for music that is decoded while it
// plays and for sounds decoded whole at load: Ogg Vorbis (libvorbisfile), Ogg Opus (opusfile), MP3
// (libmpg123) and WAV, AIFF, FLAC and the other containers of libsndfile. Every decoder hands out
// interleaved stereo float at the file's own rate (mono is doubled, channels past the second dropped)
// and knows the file's length before the first read, from the header or one scan of the stream that
// decodes nothing.
//
// An Ogg stream ends at the last page of the file (ogg_stream_end.h): the libraries are handed the file
// up to there. An MP3's ID3v2 tags are skipped by the sizes they declare, never read.
#include <atomic>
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

// How much work opening a decoder may do.
enum class OpenWork {
    // Whatever the file asks: an Ogg stream's end searched for through all that follows its last page,
    // every frame header of an MP3 scanned.
    Whole,
    // A small share, the same whatever the file's size, for the game's thread: at most kBoundedOpenBytes
    // read, an Ogg stream's end looked for only among the last kBoundedOggTailBytes, an MP3's ID3v2 tags
    // followed when there are at most kBoundedId3v2Tags of them, and its frames scanned only when they
    // take at most kBoundedScanBytes. What needs more is left to an open with Whole.
    Bounded,
};
inline constexpr int64_t kBoundedOpenBytes = int64_t{16} << 20;
inline constexpr int64_t kBoundedOggTailBytes = int64_t{1} << 20;
inline constexpr int kBoundedId3v2Tags = 64;
inline constexpr int64_t kBoundedScanBytes = int64_t{12} << 20;

struct ReadGuard;
struct OpenedDecoder {
    // Null when no decoder reads the file, or (bounded) when none could tell within the bound.
    std::unique_ptr<StreamDecoder> decoder;
    // Bounded: the file's length (or whether it is a sound at all) takes more than the bound: an open with
    // OpenWork::Whole, or a decode of the whole stream. The decoder, when there is one, then tells the
    // file's rate but not its length, and is not to be played.
    bool needsWalk = false;
    // The open's reads: a decoder opened with a stop looks at it on every read.
    std::shared_ptr<ReadGuard> guard;

    // The decoder, to be kept beyond the life of the stop it was opened with: it reads on without it.
    std::unique_ptr<StreamDecoder> keep();
};

// The decoder for the file image; null when no decoder reads it. The image must outlive the decoder.
std::unique_ptr<StreamDecoder> openStreamDecoder(const void* data, std::size_t size);
OpenedDecoder openStreamDecoder(const void* data, std::size_t size, OpenWork work,
                                const std::atomic<bool>* stop = nullptr);
// The same for a file read from `source` (at its start), which must outlive the decoder: opening reads
// the headers (WAV and the other libsndfile containers), the pages a length needs (Ogg), or for MP3
// the frame headers, piece by piece. A decoder opened with a stop stops reading once it is set, and is
// then of no use.
std::unique_ptr<StreamDecoder> openStreamDecoder(ByteSource& source);
OpenedDecoder openStreamDecoder(ByteSource& source, OpenWork work, const std::atomic<bool>* stop = nullptr);

// The length in milliseconds of the sound file `source` reads, as a music handle made of it gives it:
// the length its decoder tells at open, else (a stream that cannot tell it, such as one cut short) the
// frames that can be decoded, counted piece by piece; -1 when no decoder reads it or it holds no sound,
// when those frames pass what music decoded whole may hold (kMostMusicSampleBytes at the file's rate: it
// plays nothing), or when `stop` was set before the answer was found. The work grows with the file: what
// the game's thread asks goes through boundedSoundFileLengthMilliseconds first.
int64_t soundFileLengthMilliseconds(ByteSource& source, const std::atomic<bool>* stop = nullptr);
// What boundedSoundFileLengthMilliseconds gives when the answer needs more than the bound.
inline constexpr int64_t kLengthNeedsWalk = -2;
// The same answer when a bounded share of work (OpenWork::Bounded, nothing decoded) finds it, else
// kLengthNeedsWalk.
int64_t boundedSoundFileLengthMilliseconds(ByteSource& source);

// The rate of the sound file that `source` reads (at its start), told by its headers alone, with at most
// kRateProbeBytes read: a WAV's or another libsndfile container's header, a FLAC's stream information,
// the identification headers of an Ogg stream's first pages, an MP3's first frame behind at most
// kBoundedId3v2Tags ID3v2 tags; no Ogg end search, no MP3 scan. It is the rate a decoder opened on the
// file gives (for chained Ogg streams, the first one's); 0 when the headers within the bound do not tell
// it.
int soundFileRate(ByteSource& source);
inline constexpr int64_t kRateProbeBytes = int64_t{256} << 10;

struct SoundReader;
// The decoders of each family, for openStreamDecoder; null when the bytes are not theirs. An Ogg reader
// ends where the stream's last page ends (not seekable: one whose end was not looked for, read from the
// start without a length). A bounded MP3 open that leaves the scan to a whole one sets `needsWalk`.
std::unique_ptr<StreamDecoder> openVorbisStream(const SoundReader& reader, bool seekable);
std::unique_ptr<StreamDecoder> openOpusStream(const SoundReader& reader, bool seekable);
std::unique_ptr<StreamDecoder> openMp3Stream(const SoundReader& reader, OpenWork work, bool& needsWalk);
std::unique_ptr<StreamDecoder> openSndfileStream(const SoundReader& reader);
// The rates that soundFileRate tells for an Ogg stream (from the identification headers of its first
// pages) and an MP3 (its first frame behind its ID3v2 tags, without a scan); 0 when not told.
int oggStreamRate(const SoundReader& reader);
int mp3StreamRate(const SoundReader& reader);

// A length that a header claims and no sound has: beyond it the length counts as unknown.
inline constexpr int64_t kLongestStreamFrames = int64_t{1} << 36;

}  // namespace platform
