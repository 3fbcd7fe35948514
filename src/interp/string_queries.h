#pragma once
// The answers of the string command's queries about the map and the pictures: map event IDs and
// names, the graphic files of map events, the tileset's image files and the source text of a picture.
#include <string>
#include <string_view>

// Answers a query tag ("<<GET_MAPEVENT_ID_FROM_NAME>>", "<<GET_MAPEVENT_NAME_FROM_ID>>",
// "<<GET_FILENAME_FROM_PICTURE>>", "<<GET_TILE_FILENAME>>", "<<GET_MAPEV_FILENAME>>") with its
// argument; false when it has no answer (the string command then stores the query's failure text,
// "-1" or "<<NotFound>>").
bool answerStringQuery(std::string_view tag, std::string_view argument, std::string& out);
