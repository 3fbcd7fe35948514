#pragma once
// The arithmetic of the variable operation, shared by its handler and its tests.
#include <cstdint>

// The value of pi that angles and sines use: ten decimal places, as the games expect.
inline constexpr double kVariablePi = 3.1415926535;

// The right-hand value of calculation operator op (0 +, 1 -, 2 x, 3 /, 4 mod, 5 AND, 6 random) from
// a and b, limited to +-2,000,000,000. A zero divisor is taken as 1 and written back into b (the
// angle then sees it); operators 7-15 give 0.
int32_t variableCalculation(int op, int32_t a, int32_t* b);
// The new value of a target t under assignment operator op with right-hand value r (a and b for the
// angle); false for operators 12-15, which write nothing.
bool variableAssignment(int op, int32_t t, int32_t r, int32_t a, int32_t b, int32_t* out);
// The real-number mode: the right-hand value is computed in double precision.
bool variableAssignmentReal(int calcOp, int assignOp, int32_t t, int32_t a, int32_t b, int32_t* out);
// 1000 x the sine (or cosine) of an angle in tenths of a degree, truncated toward zero.
int32_t variableTrig(double tenths, bool sine);
