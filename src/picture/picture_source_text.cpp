#include "picture/picture_source_text.h"

// Stand-in until the picture list joins the build: there are no pictures yet, so no number is found.
std::string pictureSourceText(int32_t) {
    return "<<NotFound>>";
}
