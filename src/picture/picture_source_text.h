#pragma once
// The text a picture shows, for the "\pic[" text code: the text of a string picture, the file name of
// any other picture, "<<NotFound>>" when there is no picture with exactly that number.
#include <cstdint>
#include <string>

std::string pictureSourceText(int32_t number);
