// The number branch (111) and the string branch (112): each stores in the branch state of its indent
// the number of the first condition that holds (1, 2, ...), or 0 when none does; the case headers
// that follow select the body.
#include "base/string_helpers.h"
#include "runner/event_runner.h"
#include "runner/number_compare.h"

namespace {}  // namespace

bool EventRunner::cmdBranchNumber() {
    const int count = arg(1) & 0x0F;
    int32_t selected = 0;
    for (int k = 0; k < count; ++k) {
        const size_t at = 2 + 3 * static_cast<size_t>(k);
        const int32_t left = getNumber(arg(at));
        const int32_t flags = arg(at + 2);
        const int32_t right = (flags & 0x10) ? arg(at + 1) : getNumber(arg(at + 1));
        if (compareNumbers(left, right, flags & 0x0F)) {
            selected = k + 1;
            break;
        }
    }
    setBranchAt(indent(), selected);
    return true;
}

bool EventRunner::cmdBranchString() {
    const int count = arg(1) & 0x0F;
    int32_t selected = 0;
    for (int k = 0; k < count; ++k) {
        const uint32_t word = static_cast<uint32_t>(arg(2 + static_cast<size_t>(k)));
        const std::string left = getString(static_cast<int32_t>(word & 0xFFFFFF));
        const std::string right =
            expandText(((word >> 24) & 0x0F) ? getString(arg(2 + static_cast<size_t>(count + k)))
                                             : text(static_cast<size_t>(k)));
        bool holds = false;
        switch (word >> 28) {
            case 0:
                holds = left == right;
                break;
            case 1:
                holds = left != right;
                break;
            case 2:
                holds = findSkippingEscapes(left, right, 0) != -1;
                break;
            case 3:
                holds = findSkippingEscapes(left, right, 0) == 0;
                break;
            default:
                break;
        }
        if (holds) {
            selected = k + 1;
            break;
        }
    }
    setBranchAt(indent(), selected);
    return true;
}
