#pragma once
// Builds event-command lists for tests: one line per command, with its indent level set by in()/out().
//
//   auto commands = EventListBuilder()
//                       .add(111, {1, 2}).in()        // a branch...
//                       .add(101, {}, {"Hello"}).out()
//                       .add(0)                       // ...and its end
//                       .build();
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/event_records.h"

class EventListBuilder {
  public:
    // Appends a command with code and arguments (args[0] is the code) at the current indent.
    EventListBuilder& add(std::int32_t code, std::initializer_list<std::int32_t> args = {},
                          std::initializer_list<std::string> texts = {});
    // Attaches a route to the last command.
    EventListBuilder& route(const MoveRoute& moveRoute);
    // Nest the following commands one level deeper / one level shallower.
    EventListBuilder& in();
    EventListBuilder& out();
    // The list, closed by a command of code 0 at indent 0 (the reader turns the last code into -1).
    std::vector<EventCommand> build() const;
    // The list as it is, without the closing command.
    const std::vector<EventCommand>& commands() const { return commands_; }

  private:
    std::vector<EventCommand> commands_;
    std::int8_t indent_ = 0;
};

// A route of commands given as {code, {args...}, text}.
struct RouteStep {
    std::uint8_t code;
    std::vector<std::int32_t> args;
    std::string text{};
};
MoveRoute makeMoveRoute(std::initializer_list<RouteStep> steps, std::uint8_t routeFlags = 2);

// A map event page started by the trigger kind, running the commands, wearing the graphic.
EventPage makeEventPage(int trigger, std::vector<EventCommand> commands, const std::string& graphic = "");
// A map event named "event<id>" on tile (x, y) with the pages.
MapEvent makeMapEvent(std::int32_t id, std::int32_t x, std::int32_t y, std::vector<EventPage> pages);
