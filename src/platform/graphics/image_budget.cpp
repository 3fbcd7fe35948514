/*
 * Keeps one process-wide count of image bytes in use against an adjustable limit. Each share adds
 * to the count when taken and subtracts the same amount when released, moved shares changing owner
 * without touching it.
 */
#include "platform/graphics/image_budget.h"

#include <atomic>

namespace platform {

namespace {
// Atomic, so that the count stays whole whichever thread makes or drops an image.
std::atomic<std::uint64_t> g_inUse{0};
std::atomic<std::uint64_t> g_budget{kImageBudgetBytes};
}  // namespace

std::uint64_t imageBytesInUse() {
    return g_inUse.load(std::memory_order_relaxed);
}

std::uint64_t imageBudget() {
    return g_budget.load(std::memory_order_relaxed);
}

std::uint64_t setImageBudget(std::uint64_t bytes) {
    return g_budget.exchange(bytes, std::memory_order_relaxed);
}

namespace gfx {

ImageBytes& ImageBytes::operator=(ImageBytes&& other) noexcept {
    if (this != &other) {
        // The old share goes back first; overwriting it would leave its bytes counted for good.
        release();
        bytes_ = other.bytes_;
        other.bytes_ = 0;
    }
    return *this;
}

bool ImageBytes::take(std::uint64_t bytes) {
    const std::uint64_t budget = g_budget.load(std::memory_order_relaxed);
    std::uint64_t used = g_inUse.load(std::memory_order_relaxed);
    do {
        // Subtracting avoids overflow in used + bytes: with a budget of 100 and 70 used, 40 is
        // refused as 70 > 60. A failed exchange reloads `used`, so the test is repeated on the
        // fresh count.
        if (bytes > budget || used > budget - bytes) return false;
    } while (!g_inUse.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    bytes_ += bytes;
    return true;
}

void ImageBytes::release() {
    if (bytes_ != 0) g_inUse.fetch_sub(bytes_, std::memory_order_relaxed);
    bytes_ = 0;
}

}  // namespace gfx
}  // namespace platform
