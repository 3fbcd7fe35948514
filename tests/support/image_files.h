#pragma once
// Fixture writers for image files: an image (or the screen) encoded by the program's own encoders and
// written by its path, wherever the test keeps its files. The program itself writes images only
// through the game folder's writing open.
#include <string>

// False when the image cannot be encoded or the file cannot be written.
bool saveImagePngFile(int image, const std::string& path);
bool saveImageJpegFile(int image, const std::string& path, int quality);
// The rectangle (x1, y1)-(x2, y2) of the current draw target.
bool saveScreenPngFile(int x1, int y1, int x2, int y2, const std::string& path);
bool saveScreenJpegFile(int x1, int y1, int x2, int y2, const std::string& path, int quality);
