#pragma once
// Stored forms of event commands, move routes, pages and map-event heads, as map files and the
// common-event file hold them.
#include "data/event_records.h"
#include "support/data_writers/byte_writer.h"

void writeMoveRoute(DataByteWriter& w, const MoveRoute& route);
void writeEventCommand(DataByteWriter& w, const EventCommand& command);
// The command count, then the commands.
void writeCommandList(DataByteWriter& w, const std::vector<EventCommand>& commands);
void writeEventPage(DataByteWriter& w, const EventPage& page);
// The head of a map event; its page count is the number of pages it holds.
void writeMapEventHead(DataByteWriter& w, const MapEvent& event);
