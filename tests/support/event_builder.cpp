/*
 * Collects event commands in a list, each stamped with the indent in force when it is added, and
 * wraps finished lists into pages and map events. The chained calls return the builder itself, so
 * their order decides both nesting and which command a route lands on.
 */
#include "support/event_builder.h"

EventListBuilder& EventListBuilder::add(std::int32_t code, std::initializer_list<std::int32_t> args,
                                        std::initializer_list<std::string> texts) {
    EventCommand command;
    // The code takes slot 0, so the first given argument is args[1]: add(111, {1, 2}) stores 111,
    // 1, 2.
    command.args.assign(1, code);
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.texts.assign(texts.begin(), texts.end());
    command.indent = indent_;
    commands_.push_back(std::move(command));
    return *this;
}

EventListBuilder& EventListBuilder::route(const MoveRoute& moveRoute) {
    // With no command yet the route is dropped.
    if (!commands_.empty()) commands_.back().moveRoute = moveRoute;
    return *this;
}

EventListBuilder& EventListBuilder::in() {
    ++indent_;
    return *this;
}

EventListBuilder& EventListBuilder::out() {
    // Surplus calls stay at level 0.
    if (indent_ > 0) --indent_;
    return *this;
}

std::vector<EventCommand> EventListBuilder::build() const {
    // Works on a copy, so the builder can go on and be built again.
    std::vector<EventCommand> list = commands_;
    list.emplace_back();
    return list;
}

MoveRoute makeMoveRoute(std::initializer_list<RouteStep> steps, std::uint8_t routeFlags) {
    MoveRoute route;
    route.routeFlags = routeFlags;
    for (const RouteStep& step : steps)
        route.commands.push_back(RouteCommand{step.code, step.args, step.text});
    return route;
}

EventPage makeEventPage(int trigger, std::vector<EventCommand> commands, const std::string& graphic) {
    EventPage page;
    page.graphicFile = graphic;
    page.triggerKind = static_cast<std::uint8_t>(trigger);
    page.commands = std::move(commands);
    return page;
}

MapEvent makeMapEvent(std::int32_t id, std::int32_t x, std::int32_t y, std::vector<EventPage> pages) {
    MapEvent event;
    event.id = id;
    event.name = "event" + std::to_string(id);
    event.x = x;
    event.y = y;
    // Counted before the pages are moved away on the next line.
    event.pageCount = static_cast<std::int32_t>(pages.size());
    event.pages = std::move(pages);
    return event;
}
