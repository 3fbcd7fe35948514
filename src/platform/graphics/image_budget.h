#pragma once
// One budget of bytes for the pixels of every image the compositor holds: images decoded from files,
// images and screens made on request (their sizes come from game data), soft images and mask images.
// Only the back screen, which the program needs to run at all, stands outside it. A share is taken
// from the declared size of an image before its pixels (or a decoder's whole-image buffers) are
// allocated and given back when the last image sharing those pixels goes, so a small game file can
// never make the program hold more than the budget in pixels: past it a load fails like a damaged one.
#include <cstdint>

namespace platform {

// Ninety-six pictures of 1920 x 1080 at 4 bytes a pixel: far above what a working game holds.
inline constexpr std::uint64_t kImageBudgetBytes = std::uint64_t{768} << 20;

// Bytes of the budget now taken (images held and decodes under way).
std::uint64_t imageBytesInUse();
// The budget in force, kImageBudgetBytes unless changed.
std::uint64_t imageBudget();
// Changes the budget (tests show its edge with small images); returns the one it replaces. Shares
// already taken stay taken.
std::uint64_t setImageBudget(std::uint64_t bytes);

namespace gfx {

// A share of the image budget, given back when the object goes. Move-only.
class ImageBytes {
  public:
    ImageBytes() = default;
    ~ImageBytes() { release(); }
    ImageBytes(ImageBytes&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
    ImageBytes& operator=(ImageBytes&& other) noexcept;
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;

    // Adds `bytes` to this share; false, with nothing taken, when the budget cannot give them.
    bool take(std::uint64_t bytes);
    void release();
    std::uint64_t bytes() const { return bytes_; }

  private:
    std::uint64_t bytes_ = 0;
};

}  // namespace gfx
}  // namespace platform
