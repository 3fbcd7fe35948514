#pragma once
// The string operation command (code 122): builds a source text, applies one operation with the
// target's current text and stores the result; the event runner's handler is
// EventRunner::cmdStringOperation. The sound-length query asks the sound subsystem; the queries about
// the map scene and pictures are answered by their subsystems through the hook below.
#include <string>
#include <string_view>

// Answers a query tag of the map scene or pictures ("<<GET_MAPEVENT_ID_FROM_NAME>>",
// "<<GET_MAPEVENT_NAME_FROM_ID>>", "<<GET_FILENAME_FROM_PICTURE>>",
// "<<GET_TILE_FILENAME>>", "<<GET_MAPEV_FILENAME>>") with its argument; false when it has no answer,
// and the query's failure text ("-1" or "<<NotFound>>") is stored.
using StringQueryFunction = bool (*)(std::string_view tag, std::string_view argument, std::string& out);
StringQueryFunction setStringQueryHandler(StringQueryFunction function);
