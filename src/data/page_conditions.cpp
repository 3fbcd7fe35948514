/*
 * Decides whether an event page's conditions hold, testing up to four comparisons in order. Each
 * operand ID is first rewritten from "this event" form to the given event's own ID, then turned
 * into a number by the installed reader. The reader is shared by all checks and is never null.
 */
#include "data/page_conditions.h"

namespace {

std::int32_t literalOnly(std::int32_t id) {
    return id < 1000000 ? id : 0;
}

VariableNumberReader g_reader = literalOnly;

// Rewrites the runner-relative ranges to this event: self variables and character properties.
std::int32_t resolveOperand(std::int32_t id, std::int32_t selfRangeStart, std::int32_t eventId) {
    // The last digit picks the slot: for event 7, 1100003 becomes 1000073. Left operands are
    // rewritten from 1000000 up, right ones only from 1100000, so a right operand of 1000000 to
    // 1099999 keeps the event it names.
    if (id >= selfRangeStart && id <= 1199999) {
        std::int64_t v = 1000000 + std::int64_t{10} * eventId + id % 10;
        id = static_cast<std::int32_t>(v);
    }
    if (id >= 9190000 && id <= 9199999) {
        std::int64_t v = 9100000 + std::int64_t{10} * eventId + id % 10;
        id = static_cast<std::int32_t>(v);
    }
    return id;
}

}  // namespace

VariableNumberReader setPageConditionNumberReader(VariableNumberReader reader) {
    VariableNumberReader previous = g_reader;
    g_reader = reader ? reader : literalOnly;
    return previous;
}

bool checkEventPageConditions(const EventPage& page, std::int32_t eventId) {
    for (int k = 0; k < 4; ++k) {
        std::uint8_t op = page.conditionOps[k];
        if ((op & 1) == 0) return true;
        std::int32_t a = g_reader(resolveOperand(page.conditionLeft[k], 1000000, eventId));
        std::int32_t b = g_reader(resolveOperand(page.conditionRight[k], 1100000, eventId));
        bool pass;
        // The high four bits choose the comparison: 0x21 is in use and tests equality. Values
        // above 6 fail the page.
        switch (op >> 4) {
            case 0:
                pass = a > b;
                break;
            case 1:
                pass = a >= b;
                break;
            case 2:
                pass = a == b;
                break;
            case 3:
                pass = a <= b;
                break;
            case 4:
                pass = a < b;
                break;
            case 5:
                pass = a != b;
                break;
            case 6:
                // Every bit set in b must be set in a; a b of 0 passes.
                pass = (a & b) == b;
                break;
            default:
                pass = false;
                break;
        }
        if (!pass) return false;
    }
    return true;
}
