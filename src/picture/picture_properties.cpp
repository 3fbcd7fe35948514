// What game data can read of a picture: its position, size, pattern, opacity, angle and zoom as they
// are in effect this frame, whether the mouse is over it, whether it is visible or typed out, the
// corners of a four-corner picture and the position and length of a movie.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/input_state.h"
#include "base/main_globals.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "platform/video/movie.h"
#include "state/game_state_links.h"

namespace {

constexpr double Pi = 3.1415926535;
// A point lies inside a polygon when the angles its corners make around it sum to a full turn.
constexpr double FullTurn = 6.233185307;

struct Point {
    double x, y;
};

// Sum of the angles between consecutive corners (cyclic) seen from the origin. Lengths are cut to
// whole pixels before they are multiplied. A point within a pixel of a corner lies on the polygon
// and counts as inside (its angle is undefined: no division by zero).
double angleSum(const Point* corners, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const Point a = corners[i], b = corners[(i + 1) % count];
        const double lengths = std::trunc(std::hypot(a.x, a.y)) * std::trunc(std::hypot(b.x, b.y));
        if (lengths == 0) return 2 * Pi;
        sum += std::acos(std::clamp((a.x * b.x + a.y * b.y) / lengths, -1.0, 1.0));
    }
    return sum;
}

int32_t truncToInt(double value) {
    if (!(value > INT32_MIN)) return INT32_MIN;  // also NaN
    if (value >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// The movie player's figures for a picture's image: the time of one frame in microseconds, the
// frame count and the position in milliseconds (-1 each for an image that is no movie).
struct MovieFigures {
    int64_t frameTimeUs = 0;
    int64_t frameCount = 0;
    int64_t positionMs = 0;
};
MovieFigures movieFigures(int32_t image) {
    return {platform::movieFrameTimeUs(image), platform::movieFrameCount(image), platform::moviePositionMs(image)};
}

}  // namespace

bool Picture::isMouseOver() {
    if (erased) return false;
    draw(false);
    const double mx = g_inputState.mouseX, my = g_inputState.mouseY;
    const int32_t r = std::max(0, remainingFrames), t = std::max(1, totalFrames);
    const int64_t angle = angleTarget + (int64_t(angleOrigin) - angleTarget) * r / t;
    const int64_t angleOffset = fxAngleTarget - (int64_t(fxAngleTarget) - fxAngleStart) * fxAngleRemaining /
                                                    std::max(fxAngleTotal, 1);
    const double theta = angle * Pi / 1800 + angleOffset * Pi / 1800;
    if (gameDataVersion() >= 230 && !isWindow && (fourCorner || theta != 0)) {
        if (fourCorner) {
            // Corners 1, 2, 4, 3 walk round the quadrilateral.
            static constexpr int Order[4] = {0, 1, 3, 2};
            Point p[4];
            for (int i = 0; i < 4; ++i) {
                p[i] = {drawnCorners[2 * Order[i]] - mx, drawnCorners[2 * Order[i] + 1] - my};
            }
            static constexpr int Triangles[4][3] = {{0, 2, 3}, {0, 1, 2}, {1, 2, 3}, {3, 0, 1}};
            for (const auto& tri : Triangles) {
                const Point corners[3] = {p[tri[0]], p[tri[1]], p[tri[2]]};
                if (angleSum(corners, 3) > FullTurn) return true;
            }
            return false;
        }
        const double left = displayRect[0], right = displayRect[1], top = displayRect[2], bottom = displayRect[3];
        const double cx = std::trunc((left + right) * 0.5), cy = std::trunc((top + bottom) * 0.5);
        const double c = std::cos(theta), s = std::sin(theta);
        const Point box[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        Point corners[4];
        for (int i = 0; i < 4; ++i) {
            const double x = cx + (box[i].x - cx) * c - (box[i].y - cy) * s;
            const double y = cy + (box[i].x - cx) * s + (box[i].y - cy) * c;
            corners[i] = {x - mx, y - my};
        }
        return angleSum(corners, 4) > FullTurn;
    }
    if (fourCorner) {
        double minX = 999999, minY = 999999, maxX = -999999, maxY = -999999;
        for (int i = 0; i < 4; ++i) {
            minX = std::min(minX, drawnCorners[2 * i]), maxX = std::max(maxX, drawnCorners[2 * i]);
            minY = std::min(minY, drawnCorners[2 * i + 1]), maxY = std::max(maxY, drawnCorners[2 * i + 1]);
        }
        return mx >= minX && mx <= maxX && my >= minY && my <= maxY;
    }
    const double left = displayRect[0], right = displayRect[1], top = displayRect[2], bottom = displayRect[3];
    return std::min(left, right) <= mx && mx <= std::max(left, right) && std::min(top, bottom) <= my &&
           my <= std::max(top, bottom);
}

int32_t Picture::getProperty(int32_t index) {
    const int32_t r = std::max(0, remainingFrames), t = std::max(1, totalFrames);
    auto real = [&](double target, double origin) { return (origin - target) * r / t + target; };
    auto whole = [&](int32_t target, int32_t origin) {
        return static_cast<int32_t>(target + (int64_t(origin) - target) * r / t);
    };
    const double sx = mapAnchored ? g_mapState.scrollX / 4 : 0;
    const double sy = mapAnchored ? g_mapState.scrollY / 4 : 0;
    auto corner = [&](int i, bool y) {
        const double value = y ? real(cornerYTarget[i], cornerYOrigin[i]) : real(cornerXTarget[i], cornerXOrigin[i]);
        return truncToInt(value - (y ? sy : sx));
    };
    auto position = [&](bool y) {
        const int64_t offset = y ? effectOffsetY : effectOffsetX;
        if (!fourCorner) {
            const double value = y ? real(yTarget, yOrigin) : real(xTarget, xOrigin);
            return truncToInt(value - (y ? sy : sx) + static_cast<double>(offset));
        }
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            sum = std::trunc((y ? real(cornerYTarget[i], cornerYOrigin[i]) : real(cornerXTarget[i], cornerXOrigin[i])) +
                             sum);
        }
        return truncToInt(std::trunc(sum / 4) + offset - (y ? sy : sx));
    };
    switch (index) {
        case 0:
            return position(false);
        case 1:
            return position(true);
        case 2:
            return isWindow ? truncToInt(divisionsX * zoomXTarget / 100) : widthTarget;
        case 3:
            return isWindow ? truncToInt(divisionsY * zoomYTarget / 100) : heightTarget;
        case 4:
            return patternTarget;
        case 5:
            return whole(opacityTarget, opacityOrigin);
        case 6:
            return whole(angleTarget, angleOrigin);
        case 7: {
            const double zoomX = real(zoomXTarget, zoomXOrigin);
            return truncToInt(zoomX == 100.0 ? real(zoomYTarget, zoomYOrigin) : zoomX);
        }
        case 8:
            return isMouseOver() ? 1 : 0;
        case 9:
            return erased || (erasing && remainingFrames <= 0) ? 0 : 1;
        case 10: {
            if (!isString) return -1;
            const double typed = std::trunc(textObject.revealProgress) + textObject.hiddenBytes -
                                 g_frameStep * textObject.typingSpeed / 30.0 + 1.0;
            return typed >= static_cast<double>(textObject.layoutText.size()) ? 1 : 0;
        }
        case 11:
            return truncToInt(real(zoomXTarget, zoomXOrigin));
        case 12:
            return truncToInt(real(zoomYTarget, zoomYOrigin));
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
            return fourCorner ? corner((index - 13) / 2, (index - 13) % 2 == 1) : -1;
        case 21:
        case 22: {
            const MovieFigures movie = movieFigures(drawHandle);
            // Frame time by frame count in 64 bits: a long movie's length does not wrap.
            const int64_t frames = std::clamp<int64_t>(movie.frameCount, INT32_MIN, INT32_MAX);
            const int64_t length = std::min<int64_t>(std::max<int64_t>(1, movie.frameTimeUs), INT32_MAX) * frames / 1000;
            const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
            if (index == 22) return clamped;
            const int64_t p = movie.positionMs;
            if (moviePlaying == 0 && length > 0 && length - p <= 24) return clamped;
            return static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
        }
        default:
            return -1;
    }
}
