#pragma once
// The comparison of a number branch, shared by the plain and the compiled branch: operator 0 ">",
// 1 ">=", 2 "=", 3 "<=", 4 "<", 5 "!=", 6 "all bits of right set in left"; any other is false.
#include <cstdint>

inline bool compareNumbers(int32_t left, int32_t right, int op) {
    switch (op) {
        case 0:
            return left > right;
        case 1:
            return left >= right;
        case 2:
            return left == right;
        case 3:
            return left <= right;
        case 4:
            return left < right;
        case 5:
            return left != right;
        case 6:
            return (left & right) == right;
        default:
            return false;
    }
}
