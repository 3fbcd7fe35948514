#pragma once
// Window pictures (an image cut 3 x 3 whose corners keep their size while the edges and centre fill
// the box) and shape pictures (rectangle, line, ellipse, triangle, gradients) drawn into a box placed
// by the picture draw, in game pixels.
class Picture;

void drawWindowOrShape(const Picture& picture, double left, double top, double right, double bottom, double theta);
