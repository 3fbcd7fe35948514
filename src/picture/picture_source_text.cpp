#include "picture/picture_source_text.h"

#include "picture/picture_list.h"

std::string pictureSourceText(int32_t number) {
    const int32_t index = g_pictureList.findIndex(number);
    if (index < 0 || static_cast<size_t>(index) >= g_pictureList.pictures.size()) return "<<NotFound>>";
    const Picture& picture = g_pictureList.pictures[static_cast<size_t>(index)];
    if (picture.number != number) return "<<NotFound>>";
    return picture.isString ? picture.textObject.text : picture.fileName;
}
