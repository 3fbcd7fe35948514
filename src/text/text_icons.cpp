#include "text/text_icons.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/main_globals.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "platform/files/files.h"
#include "text/font_cache.h"
#include "text/font_cache_links.h"

namespace {

struct IconFile {
    std::string name;  // relative to the data folder
    int number;
};

// The decimal value of the leading digits of up to `count` characters after the fourth character of
// the name ("icon0012.png" gives 12); 0 when they do not start with a digit.
int numberAfterPrefix(const std::string& name, size_t count) {
    if (name.size() <= 4) return 0;
    std::string digits = name.substr(4, count);
    return std::atoi(digits.c_str());
}

// Reads the icon list; false when it does not open.
bool readIconList(std::vector<IconFile>* icons) {
    std::string path = g_gameDataPath + "BasicData\\EncodedIconList.xxxxx";
    std::string text;
    // A list larger than any text file names no icon: nothing of it is read.
    if (readWholeDataFile(path.c_str(), text, kMaxTextFileBytes) == WholeFileRead::Missing) return false;
    text.resize(std::min(text.size(), text.find('\0')));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // A line too short to hold a number (an empty line, say) names no icon.
        if (line.size() < 4) continue;
        icons->push_back({"BasicData\\" + line, numberAfterPrefix(line, 4)});
    }
    return true;
}

// "icon" + `digits` characters + ".png", the letters in any case.
bool matchesIconPattern(std::string_view name, size_t digits) {
    if (name.size() != 4 + digits + 4) return false;
    auto lower = [](std::string_view text) {
        std::string s(text);
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return s;
    };
    return lower(name.substr(0, 4)) == "icon" && lower(name.substr(4 + digits)) == ".png";
}

// Without a list: the files "icon???.png", then the files "icon????.png" numbered above 999, of the
// data folder's "BasicData" folder on disk, each group in name order.
void findIconFiles(std::vector<IconFile>* icons) {
    // Only the icons' names are looked at; the listing is in name order.
    std::vector<platform::DirectoryEntry> entries;
    platform::listDirectory(g_gameDataPath + "BasicData", entries, [](std::string_view name) {
        return matchesIconPattern(name, 3) || matchesIconPattern(name, 4);
    });
    std::vector<std::string> names;
    for (const platform::DirectoryEntry& entry : entries)
        if (entry.isRegularFile) names.push_back(entry.name);
    for (const std::string& name : names)
        if (matchesIconPattern(name, 3)) icons->push_back({"BasicData\\" + name, numberAfterPrefix(name, 3)});
    for (const std::string& name : names) {
        if (!matchesIconPattern(name, 4)) continue;
        int number = numberAfterPrefix(name, 4);
        if (number > 999) icons->push_back({"BasicData\\" + name, number});
    }
}

}  // namespace

void loadTextIcons() {
    FontCache& c = g_fontCache;
    c.clear();
    for (int32_t image : c.iconHandles)
        if (image > 0) deleteIconImage(image);
    c.iconHandles.clear();
    c.iconWidths.assign(FontCache::IconTableLength, 0);
    c.iconHeights.assign(FontCache::IconTableLength, 0);
    std::vector<IconFile> icons;
    if (!readIconList(&icons)) findIconFiles(&icons);
    for (const IconFile& icon : icons) {
        if (icon.number < 0 || icon.number >= FontCache::IconTableLength) continue;
        int image = loadIconImage(icon.name);
        if (image == -1) continue;
        if (static_cast<int>(c.iconHandles.size()) <= icon.number) c.iconHandles.resize(icon.number + 1, 0);
        // A later file with the same number replaces the earlier one, whose image is no longer held.
        int32_t replaced = c.iconHandles[icon.number];
        if (replaced > 0 && replaced != image) deleteIconImage(replaced);
        c.iconHandles[icon.number] = image;
        int width = 0, height = 0;
        iconImageSize(image, &width, &height);
        c.iconWidths[icon.number] = width;
        c.iconHeights[icon.number] = height;
    }
}
