#pragma once
// Pixel filters on an image or screen, in place. Sub-images filter their own rectangle of the shared
// pixels.
namespace platform {

// Gaussian blur; `strength` is the deviation in hundredths of a pixel (100 = one pixel, clamped to
// 0..10000), `sampleWidth` (8, 16 or 32) bounds the kernel to that many pixels across. Deviations of
// 1.5 pixels and more whose kernel reaches 2.5 deviations within the sample width are approximated by
// three cascaded running-sum boxes of the same variance (the cost no longer grows with the width; four
// lines at a time with 256-bit vectors where the processor has them); narrower or cut-short kernels
// use the exact weights.
bool filterGauss(int image, int sampleWidth, int strength);
// The same blur with the exact truncated Gaussian weights at every width (the reference).
bool filterGaussExact(int image, int sampleWidth, int strength);
// Hue, saturation and brightness. hueType 0 turns the hue by `hue` degrees (-180..180), 1 sets it to
// `hue` (0..360), other types leave it. saturation -255..255 moves colours away from (or towards)
// grey, 0 none, -255 grey; brightness -255..255 moves towards white or black.
bool filterHsb(int image, int hueType, int hue, int saturation, int brightness);
// Each colour channel c becomes 255 - c (alpha kept).
bool filterInvert(int image);
// Levels: input range low..high is stretched to output range outLow..outHigh with gamma/100 applied
// in between (100 = linear). Values are clamped to 0..255 (gamma to 1..10000).
bool filterLevels(int image, int low, int high, int gamma, int outLow, int outHigh);

}  // namespace platform
