#pragma once
// The string operation command (code 122): builds a source text, applies one operation with the
// target's current text and stores the result; the event runner's handler is
// EventRunner::cmdStringOperation. The sound-length query asks the sound subsystem; the queries about
// the map scene and pictures are answered in string_queries.cpp.
#include <string>
#include <string_view>

