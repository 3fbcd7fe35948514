// The variable operation (121): computes a right-hand value from one or two operands and combines it
// into a target number, or builds a string and stores it into a target string. Integer arithmetic is
// done in 64 bits and limited to +-2,000,000,000, so no operand (INT_MIN / -1, abs(INT_MIN)) traps.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/error_report.h"
#include "base/game_random.h"
#include "runner/event_runner.h"
#include "runner/frame_budget.h"
#include "runner/runner_links.h"
#include "runner/variable_operation.h"
#include "state/runner_globals.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

namespace {

// Fits in 32 bits, so a value limited to it can be narrowed without loss.
constexpr int64_t kValueLimit = 2000000000;

int32_t limitValue(int64_t value) {
    return static_cast<int32_t>(std::clamp(value, -kValueLimit, kValueLimit));
}

// Converting NaN or a double beyond 64 bits to an integer is undefined, so NaN becomes 0 and the
// rest, infinities included, is clamped first. The fraction is dropped toward zero: -2.7 gives -2.
int64_t truncToInt(double value) {
    if (!(value == value)) return 0;  // NaN
    return static_cast<int64_t>(std::clamp(value, -4.0e18, 4.0e18));
}

int32_t limitReal(double value) {
    return limitValue(truncToInt(value));
}

// strtoll stops at the first character that is not a digit and saturates on overflow, so "12abc"
// gives 12, a text without digits 0, and a huge number the nearest 32-bit limit.
int32_t decimalValue(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Direction of the vector (a, b) in tenths of a degree, 0 to 3599. For a = 1, b = 0 the angle is
// 0, value is 3600 and the remainder brings it back to 0; a = b = 0 gives 0 as well. A negative
// angle is taken off 3600 and so lands in the upper half of the circle.
int32_t angleOf(int32_t a, int32_t b) {
    const double theta = std::atan2(static_cast<double>(b), static_cast<double>(a));
    const int64_t value = 3600 - truncToInt(theta * 1800.0 / -kVariablePi);
    return static_cast<int32_t>(((value % 3600) + 3600) % 3600);
}

}  // namespace

// The result is scaled by 1000 and loses its fraction: the cosine of 0 is 1000.
int32_t variableTrig(double tenths, bool sine) {
    const double radians = tenths * kVariablePi / 1800.0;
    return limitReal((sine ? std::sin(radians) : std::cos(radians)) * 1000.0);
}

// Computes the right-hand value from the two operands. b is a pointer because a zero divisor is
// replaced by 1 in the caller's variable too, and the angle assignment then works with that
// changed b.
int32_t variableCalculation(int op, int32_t a, int32_t* b) {
    const int64_t x = a;
    switch (op) {
        case 0:
            return limitValue(x + *b);
        case 1:
            return limitValue(x - *b);
        case 2:
            return limitValue(x * *b);
        case 3:
            if (*b == 0) *b = 1;
            return limitValue(x / *b);
        case 4:
            if (*b == 0) *b = 1;
            // The remainder takes the sign of the left operand: -7 and 3 give -1.
            return limitValue(x % *b);
        case 5:
            return a & *b;
        case 6: {
            // A number between the operands, both ends included and in either order: for 5 and 3,
            // low is 3 and span is 3, so the remainder 0 to 2 gives 3 to 5. The span can reach
            // 2^32, which needs 64 bits, and it is at least 1, so the remainder never divides by
            // zero.
            const int64_t low = std::min<int64_t>(a, *b);
            const int64_t span = std::llabs(x - *b) + 1;
            const uint32_t u = static_cast<uint32_t>(gameRandom(GameRandomNext));
            return static_cast<int32_t>(low + static_cast<int64_t>(u) % span);
        }
        default:
            return 0;
    }
}

// Combines the target's present value t with the right-hand value r. The raw operands a and b
// serve the angle alone, which ignores both t and r; the absolute value and the sine and cosine
// ignore t. An unknown operator returns false and leaves *out untouched.
bool variableAssignment(int op, int32_t t, int32_t r, int32_t a, int32_t b, int32_t* out) {
    const int64_t x = t;
    switch (op) {
        case 0:
            *out = r;
            return true;
        case 1:
            *out = limitValue(x + r);
            return true;
        case 2:
            *out = limitValue(x - r);
            return true;
        case 3:
            *out = limitValue(x * r);
            return true;
        case 4:
            *out = limitValue(x / (r == 0 ? 1 : r));
            return true;
        case 5:
            *out = limitValue(x % (r == 0 ? 1 : r));
            return true;
        case 6:
            *out = std::max(t, r);
            return true;
        case 7:
            *out = std::min(t, r);
            return true;
        case 8:
            *out = limitValue(std::llabs(static_cast<int64_t>(r)));
            return true;
        case 9:
            *out = angleOf(a, b);
            return true;
        case 10:
            *out = variableTrig(r, true);
            return true;
        case 11:
            *out = variableTrig(r, false);
            return true;
        default:
            return false;
    }
}

// Does both steps in one function so that the fraction of the first survives into the second. With
// t = 10, a = 1, b = 2, a division followed by a multiplying assignment gives 10 * 0.5 = 5, where
// the integer form would give 10 * 0 = 0.
bool variableAssignmentReal(int calcOp, int assignOp, int32_t t, int32_t a, int32_t b, int32_t* out) {
    double d = 0.0;
    // Follows b except that the division and remainder operators turn 0 into 1; the angle
    // assignment below reads this value.
    int32_t divisorB = b;
    switch (calcOp) {
        case 0:
            d = static_cast<double>(a) + b;
            break;
        case 1:
            d = static_cast<double>(a) - b;
            break;
        case 2:
            d = static_cast<double>(limitValue(static_cast<int64_t>(a) * b));
            break;
        case 3:
            if (divisorB == 0) divisorB = 1;
            d = static_cast<double>(a) / divisorB;
            break;
        case 4:
            if (divisorB == 0) divisorB = 1;
            d = static_cast<double>(static_cast<int64_t>(a) % divisorB);
            break;
        case 5:
            d = static_cast<double>(a & b);
            break;
        default:
            d = 0.0;
            break;  // the random operator gives 0 here
    }
    const double td = t;
    // The whole part of d, for the assignments that work on integers: the remainder, the absolute
    // value and the limit test of the multiplication.
    const int64_t di = truncToInt(d);
    switch (assignOp) {
        case 0:
            *out = limitReal(d);
            return true;
        case 1:
            *out = limitReal(td + d);
            return true;
        case 2:
            *out = limitReal(td - d);
            return true;
        case 3: {
            // Multiplies by the whole part first, to see whether the limit is already reached; if
            // not, the real product counts. For t = 3 and d = 2.5 the test product is 6 and the
            // result 7. Clamping di keeps the product below about 4.3e18, within 64 bits.
            const int64_t product =
                static_cast<int64_t>(t) * std::clamp<int64_t>(di, -kValueLimit, kValueLimit);
            *out =
                (product >= kValueLimit || product <= -kValueLimit) ? limitValue(product) : limitReal(td * d);
            return true;
        }
        // Only an exact zero is replaced, so 10 divided by 0.5 gives 20.
        case 4:
            *out = limitReal(td / (d == 0.0 ? 1.0 : d));
            return true;
        case 5: {
            // A divisor between -1 and 1 has the whole part 0 and counts as 1, which makes the
            // remainder 0.
            const int64_t divisor = di == 0 ? 1 : di;
            *out = limitValue(static_cast<int64_t>(t) % divisor);
            return true;
        }
        case 6:
            *out = d > td ? limitReal(d) : t;
            return true;
        case 7:
            *out = d < td ? limitReal(d) : t;
            return true;
        case 8:
            *out = limitValue(std::llabs(std::clamp<int64_t>(di, -kValueLimit, kValueLimit)));
            return true;
        case 9:
            *out = angleOf(a, divisorB);
            return true;
        case 10:
            *out = variableTrig(d, true);
            return true;
        case 11:
            *out = variableTrig(d, false);
            return true;
        default:
            return false;
    }
}

bool EventRunner::cmdVariableOperation() {
    // Bit 0 limits the result to six digits, bit 1 picks real arithmetic, bits 2 and 3 make the
    // operands literal, bit 4 makes the target indirect and bits 5 and 6 the operands. The two
    // operators are four bits each, from bits 8 and 12. So 0x1104 subtracts the right operand from
    // a literal left one and adds the difference to the target.
    const int32_t word = arg(4);
    const int assignOp = (word >> 8) & 0x0F;
    const int calcOp = (word >> 12) & 0x0F;
    const bool rangeForm = (word & 0x10000) != 0;
    const bool databaseForm = arg(1) == kVarIdVariableDb;
    // count is the last index, not the number of targets: 3 covers the first ID and the three
    // after it. A negative argument leaves just the first.
    const int64_t count = rangeForm ? std::max(0, arg(5)) : 0;
    // An operand that is not a number variable is read as a string and gives the decimal value it
    // starts with.
    auto readOperand = [&](int32_t raw, bool literal) {
        if (literal) return raw;
        return isValidVariableCode(raw) ? getNumber(raw) : decimalValue(getString(raw));
    };

    // A range that a spent frame budget split goes on in the next frame at the target it stopped
    // before.
    const int64_t first = rangeResumeLine == commandIndex ? rangeResumeElement : 0;
    // The mark is cleared as soon as it is read, so the next run of this command starts at its
    // first target unless the budget splits it again.
    rangeResumeLine = -1;
    rangeResumeElement = 0;
    for (int64_t i = first; i <= count; ++i) {
        // The targets are the IDs after the first one, whatever they name: a range from the running
        // event's last self variables goes on with its first ones, as the runner maps those IDs.
        int64_t base = static_cast<int64_t>(arg(1)) + i;
        // A range as long as the frame's whole command limit is a runaway: it ends there, and the run
        // loop reports the frame's limit as for any endless loop.
        if (i > 0 && g_commandsThisFrame >= kCommandsPerFrameLimit) return true;
        // Each element of a range counts toward the commands of the frame, as a command of its own,
        // and toward its time budget: a frame that spends it ends before the next target (after at
        // least one), and the command is run again from there in the next frame.
        if (i > first && countTowardFrameBudget(1)) {
            // What is kept is the index, not the ID. On the next run first equals i, the budget
            // test above is passed over for it, and at least one more target is done.
            rangeResumeLine = commandIndex;
            rangeResumeElement = i;
            return false;
        }
        if (i > 0) ++g_commandsThisFrame;
        // The three arguments are read as numbers and packed into one ID: 2, 3 and 4 give
        // kVarIdVariableDb + 2000304. The sum is made in 64 bits so that the range test below sees
        // an oversized one.
        if (databaseForm)
            base = static_cast<int64_t>(kVarIdVariableDb) +
                   static_cast<int64_t>(getNumber(arg(5))) * 1000000 +
                   static_cast<int64_t>(getNumber(arg(6))) * 100 + getNumber(arg(7));
        if (base < INT32_MIN || base > INT32_MAX) return true;  // past the last ID: nothing more to write
        const int32_t direct = static_cast<int32_t>(base);
        // With bit 4 set, the variable at direct holds the ID of the real target.
        int32_t target = (word & 0x10) ? getNumber(direct) : direct;

        // A target that does not hold a number is passed over in a range; outside one, the whole
        // command becomes a string operation.
        if (!isValidVariableCode(target)) {
            if (rangeForm) continue;
            runStringOperationForm(target);
            return true;
        }
        int32_t t = getNumber(direct);
        // The operands are read anew for each target, so when an operand is itself one of the
        // targets, later elements work with its new value.
        int32_t a = readOperand(arg(2), (word & 0x4) != 0);
        int32_t b = readOperand(arg(3), (word & 0x8) != 0);
        // The operand's value is itself an ID and is read a second time. One below kVarIdMapSelf
        // is reported and ends the command, the rest of a range included; targets already written
        // keep their values.
        if (word & 0x20) {
            if (a < kVarIdMapSelf) {
                reportRunnerError(
                    formatUiText(u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d", a),
                    currentEventLocationText(), std::string());
                return true;
            }
            a = readOperand(a, false);
        }
        if (word & 0x40) {
            if (b < kVarIdMapSelf) {
                reportRunnerError(
                    formatUiText(u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d", b),
                    currentEventLocationText(), std::string());
                return true;
            }
            b = readOperand(b, false);
        }
        if (word & 0x10) {
            if (target < kVarIdMapSelf) {
                reportRunnerError(
                    formatUiText(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d", target),
                    currentEventLocationText(), std::string());
                return true;
            }
            // Replaces the value read from direct, which here was the target's ID rather than its
            // contents.
            t = getNumber(target);
        }
        int32_t value = 0;
        bool writes;
        if (word & 0x2) {
            writes = variableAssignmentReal(calcOp, assignOp, t, a, b, &value);
        } else {
            // Must run before the assignment, which receives b after a zero divisor has become 1.
            const int32_t r = variableCalculation(calcOp, a, &b);
            writes = variableAssignment(assignOp, t, r, a, b, &value);
        }
        // An unknown assignment operator leaves the target as it was.
        if (!writes) continue;
        if ((word & 0x1) && assignOp != 9) value = std::clamp(value, -999999, 999999);
        setNumber(target, value);
    }
    return true;
}

// Builds the right-hand text from up to two strings and stores it in target. Operator 1 appends to
// the string already there and any other operator replaces it: "ab" with the operands "c" and "d"
// becomes "abcd".
void EventRunner::runStringOperationForm(int32_t target) {
    const int32_t word = arg(4);
    std::string result = ((word >> 8) & 0x0F) == 1 ? getString(target) : std::string();
    int32_t a = arg(2);
    int32_t b = arg(3);
    if (word & 0x20) a = getNumber(a);
    if (word & 0x40) b = getNumber(b);
    std::string right;
    // An ID of 0 stands for no operand, so that side adds nothing.
    if (a != 0) {
        // A number variable or a literal number on the left is reported, and the target keeps its
        // old text.
        if (isValidVariableCode(a) || (word & 0x4)) {
            reportRunnerError(
                translateUiTextCopy(
                    u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                translateUiTextCopy(u"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"),
                currentEventLocationText());
            return;
        }
        const std::string text = getString(a);
        // A string that reads as the error text is left out instead of being stored in the target.
        if (text != kVariableErrorText) right += text;
    }
    // The second string is joined on for the plus operator (0) alone; with any other operator it
    // is ignored.
    if (((word >> 12) & 0x0F) == 0 && b != 0) {
        const std::string text = getString(b);
        if (text != kVariableErrorText) right += text;
    }
    // Expansion covers the new part, after both strings are joined; the text already in the target
    // is not expanded again.
    result += expandText(right);
    setString(target, result);
}
