/*
 * Compares the tag with five known ones and takes the argument either as a name or, through
 * decimalArgument, as a number. Answers are looked up in g_mapState, except the picture text,
 * which comes from pictureSourceText. A false return leaves out unwritten, so the caller can put
 * its own failure text there.
 */
#include "interp/string_queries.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "map/map_state.h"
#include "text/picture_source_text.h"

namespace {

// The argument read as a decimal integer: leading spaces and a sign allowed, reading stops at the
// first other character; false when no digit comes.
bool decimalArgument(std::string_view text, int32_t& value) {
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) return false;
    // std::from_chars accepts a minus sign but no plus, so a plus is skipped here. A lone "+"
    // leaves an empty range and fails; so does a number beyond 32 bits, while "12ab" gives 12.
    if (text[at] == '+') ++at;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return error == std::errc();
}

const Game_Event* firstEventWithId(int32_t id) {
    for (const Game_Event& e : g_mapState.events)
        if (e.id == id) return &e;
    return nullptr;
}

}  // namespace

bool answerStringQuery(std::string_view tag, std::string_view argument, std::string& out) {
    int32_t n = 0;
    if (tag == "<<GET_MAPEVENT_ID_FROM_NAME>>") {
        const auto found = g_mapState.eventIdByName.find(std::string(argument));
        if (found == g_mapState.eventIdByName.end()) return false;
        out = std::to_string(found->second);
        return true;
    }
    if (tag == "<<GET_MAPEVENT_NAME_FROM_ID>>") {
        if (!decimalArgument(argument, n)) return false;
        for (const MapEvent& e : g_mapState.map.events) {
            if (e.id != n) continue;
            out = e.name;
            return true;
        }
        return false;
    }
    if (tag == "<<GET_FILENAME_FROM_PICTURE>>") {
        if (!decimalArgument(argument, n)) return false;
        // Any readable number counts as answered, even when the text returned is empty.
        out = pictureSourceText(n);
        return true;
    }
    if (tag == "<<GET_TILE_FILENAME>>") {
        if (!decimalArgument(argument, n) || n < 0 || n > 31) return false;
        if (n == 0) {
            out = g_mapState.baseImageName;
        } else {
            // 0 is the base image and 1 to 31 are autotile images stored from index 0, so 3 reads
            // element 2.
            const size_t k = static_cast<size_t>(n - 1);
            if (k >= g_mapState.autotileImageNames.size()) return false;
            out = g_mapState.autotileImageNames[k];
        }
        return true;
    }
    if (tag == "<<GET_MAPEV_FILENAME>>") {
        const Game_Event* e = decimalArgument(argument, n) ? firstEventWithId(n) : nullptr;
        if (!e) return false;
        if (e->tileGraphic != -1) {
            // The sum is made in 64 bits so that a large tile number cannot overflow; tileGraphic
            // 5 gives "<TILE>37".
            out = "<TILE>" + std::to_string(int64_t{e->tileGraphic} + 32);
            return true;
        }
        out = e->graphicName;
        for (const std::string& overlay : e->overlayNames) out += "\n" + overlay;
        return true;
    }
    return false;
}
