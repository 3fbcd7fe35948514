#pragma once
// Shared steps of every drawing operation: the blend setup from the draw state, blending a block of
// source pixels onto the target through the mask, and drawing an image through a mapping from target
// to source coordinates with pixman doing the sampling.
#include <pixman.h>

#include "platform/graphics/blend.h"
#include "platform/graphics/graphics_state.h"

namespace platform::gfx {

BlendSetup currentBlend(bool transparent);
// True when the draw state is plain source-over (no parameter, brightness or mask at work), so
// pixman may composite straight into the target.
bool plainOver();

// Blends rows of source pixels onto target rectangle `box` (inside the target): row y of the box takes
// its pixels from src + (y - box.y0) * srcPitch.
void blendBlock(Image& target, const Rect& box, const uint32_t* src, int srcPitch, const BlendSetup& setup);

// The target's whole rectangle.
Rect targetRect(const Image& target);

// What the sampling sees outside the source: nothing (edges of turned images fade out under bilinear
// sampling), the edge pixels repeated (for boxes that only hold pixels whose centres map inside), or
// the source tiled.
enum class SourceEdge { None, Pad, Tile };

// Draws `src` onto the target pixels of `box` (already clipped to the target): target pixel centre
// (x + 0.5, y + 0.5) samples the source at destToSrc of it. False when the mapping does not fit
// pixman's fixed-point range.
bool drawMapped(Image& src, bool transparent, const pixman_f_transform& destToSrc, const Rect& box,
                SourceEdge edge);

// Nearest sampling of affine mappings without a tiled edge is done by our own loop, which samples
// the very points pixman samples and blends in one pass; false hands every mapping to pixman (the
// tests compare the two).
extern bool g_ownNearestSampling;

// Bounding box of points (clamped to the target; empty when they lie wholly outside it), false when
// any point is not finite.
bool boundingBox(const double* xs, const double* ys, int n, const Rect& clip, Rect* out);

// Scratch pixels of at least n entries.
uint32_t* scratch(size_t n);

}  // namespace platform::gfx
