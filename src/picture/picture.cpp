/*
 * Gives a Picture its blank state and works out where an anchor lies within a picture. The
 * constructor relies on reset, so a new picture and a reused one start alike; a field added to the
 * class needs a line there too, or a reused picture keeps its old value. The function only assigns
 * fields and empties the queue: it calls nothing that frees an image, so handles still needed for
 * that must be dealt with beforehand.
 */
#include "picture/picture.h"

Picture::Picture() {
    reset();
    number = -1;
}

void Picture::reset() {
    drawHandle = 0;
    previousHandle = 0;
    // Target and origin get the same value and the frame counts become 0, so no movement is left
    // pending. The fx groups below follow the same pattern.
    xTarget = xOrigin = yTarget = yOrigin = 0.0;
    patternTarget = patternOrigin = 1;
    opacityTarget = opacityOrigin = 0;
    blendTarget = blendOrigin = 0;
    remainingFrames = totalFrames = 0;
    angleTarget = angleOrigin = 0;
    widthTarget = widthOrigin = heightTarget = heightOrigin = 0;
    // Zooms rest at 100 rather than 0, here and in the fx fields.
    zoomXTarget = zoomXOrigin = zoomYTarget = zoomYOrigin = 100.0;
    toneTarget = {0, 0, 0};
    toneOrigin = {0, 0, 0};
    effectOffsetX = effectOffsetY = 0;
    cornerXTarget = {0.0, 0.0, 0.0, 0.0};
    cornerYTarget = {0.0, 0.0, 0.0, 0.0};
    fourCorner = false;
    // The queue's two members always have the same length.
    delayEntries.clear();
    delayTexts.clear();
    isString = isWindow = mapAnchored = windowFlag = false;
    anchorTarget = anchorOrigin = 0;
    number = -1;
    divisionsX = divisionsY = 1;
    erasing = erased = false;
    imageReleased = true;
    displayRect = {-100.0, -100.0, -100.0, -100.0};

    fxFlashColor = fxFlashTotal = fxFlashRemaining = 0;
    fxRiseFlashColor = fxRiseFlashTotal = fxRiseFlashRemaining = 0;
    fxToneTarget = fxToneStart = 0x646464;
    fxToneTotal = fxToneRemaining = 0;
    fxShiftTargetX = fxShiftStartX = fxShiftTargetY = fxShiftStartY = fxShiftTotal = fxShiftRemaining = 0;
    fxShakeX = fxShakeY = fxShakeCount = fxShakePeriod = fxShakePhase = 0;
    fxFocusTargetX = fxFocusStartX = fxFocusTargetY = fxFocusStartY = 0;
    fxFocusZoomTarget = fxFocusZoomStart = 100;
    fxFocusTotal = fxFocusRemaining = 0;
    fxBlinkColor = fxBlinkPeriod = fxBlinkPhase = fxBlinkMode = 0;
    fxZoomPulseX = fxZoomPulseY = fxZoomPulseCounter = fxZoomPulsePeriod = fxZoomPulseHold = 0;
    fxAnimStart = fxAnimEnd = fxAnimTimer = fxAnimInterval = fxAnimMode = fxAnimCurrent = 0;
    fxPivotTargetX = fxPivotStartX = fxPivotTargetY = fxPivotStartY = fxPivotTotal = fxPivotRemaining = 0;
    fxZoomTargetX = fxZoomStartX = fxZoomTargetY = fxZoomStartY = 100;
    fxZoomTotal = fxZoomRemaining = 0;
    fxAngleTarget = fxAngleStart = fxAngleTotal = fxAngleRemaining = 0;
    fxOpacityTarget = fxOpacityStart = fxOpacityTotal = fxOpacityRemaining = 0;

    shownAt = {-1, -1, -1, -1};
    movedAt = {-1, -1, -1, -1};
    shapeType = shapeParam = -1;
    shapeFilled = 1;
    nearestDraw = 0;
    moviePositionMs = moviePlaying = -1;
    movieLoop = movieRestorePending = 0;
    fxZoomActive = fxAngleOpacityActive = fxPivotActive = false;
    // Blank is -1 for these two handles but 0 for drawHandle and previousHandle, so one test does
    // not fit both pairs.
    privateImage = savedDrawHandle = -1;
    drawModeFlag = sourceKind = cutActive = 0;
    cutX = cutWidth = cutY = cutHeight = 0;
    imageWidth = imageHeight = 0;
    isMovie = 0;
    lastDrawnOpacity = -1;
}

// Gives the distance from the top left corner to the anchor point: 1 is the centre, 2 bottom left,
// 3 top right, 4 bottom right, 5 top middle, 6 bottom middle, and other values the top left corner
// itself, (0, 0). Both pointers are written in every case and must be valid.
void pictureAnchorOffset(int anchor, int w, int h, int* dx, int* dy) {
    int x = 0, y = 0;
    switch (anchor) {
        case 1:
            // Odd sizes round towards zero: 101 by 50 gives (50, 25).
            x = w / 2, y = h / 2;
            break;
        case 2:
            y = h;
            break;
        case 3:
            x = w;
            break;
        case 4:
            x = w, y = h;
            break;
        case 5:
            x = w / 2;
            break;
        case 6:
            x = w / 2, y = h;
            break;
        default:
            break;
    }
    *dx = x;
    *dy = y;
}
