#pragma once
// Short test movies made with FFmpeg's encoders when a test runs: frames of solid colours and, when
// asked, a tone as 16-bit PCM sound, in the container of the path's extension: ".avi" and ".mp4" with
// MPEG-4 part 2 video, ".mpg" with MPEG-1 video (at a frame rate MPEG-1 has, such as 25), ".ogv" with
// Theora.
#include <cstdint>
#include <string>
#include <vector>

struct TestMovie {
    int width = 16;
    int height = 16;
    int framesPerSecond = 10;
    // One entry per frame: 0xRRGGBB.
    std::vector<uint32_t> frameColours;
    // A key frame every this many frames (frames between are predicted from it).
    int keyFrameInterval = 4;
    // A sine tone of this many hertz at half scale for the whole movie; 0 for no sound.
    int toneHertz = 0;
    // When not empty, the frame slot (at framesPerSecond) of each frame of frameColours, rising: the
    // slots between stand empty (a still picture with sound), and the sound lasts to the last frame.
    std::vector<int> frameSlots{};
};

// Writes the movie to path; false (with nothing useful written) when encoding fails.
bool writeTestMovie(const std::string& path, const TestMovie& movie);

// The same movie as bytes (written through a scratch file beside scratchPath).
std::string testMovieBytes(const TestMovie& movie, const std::string& scratchPath);

// A movie of two 16 x 16 frames `seconds` apart (red, then green) with silent AAC sound at 8 kHz from
// the first to the second, in the container of the path's extension (".mp4" or ".avi"). One silent
// packet is written again and again, so the file stays small: an hour is some 28,000 packets of 128 ms,
// about 120 KB in MP4 (whose muxer's time grows with the square of the packets: an hour takes a
// fifth of a second, ten hours would take long) and 900 KB in AVI. Empty when encoding fails.
std::string silentSparseMovieBytes(int seconds, const std::string& scratchPath);

// An Ogg file of `streams` Theora streams of 32 x 32, each of the three frames red, green and blue at
// 10 frames a second (copies of one stream). Empty when encoding fails. The muxer's time grows with the
// square of the streams: a thousand take one to two seconds in a debug build.
std::string manyStreamOggBytes(int streams, const std::string& scratchPath);

// An Ogg movie of one 32 x 32 Theora frame followed by `packets` one-byte packets at 10 a second, in
// pages of 255: about 2 bytes a packet, quick to write, and as slow to read through, one packet at a
// time, as the demuxer is (copies of it one after another make a chained Ogg that is read through at
// the same pace). `withFrame` false leaves the frame out: only the packets follow the headers, and
// nothing in the file decodes. Empty when encoding fails.
std::string tinyPacketOggBytes(int packets, const std::string& scratchPath, bool withFrame = true);
