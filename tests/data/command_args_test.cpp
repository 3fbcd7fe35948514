// The argument list of event commands: values stay right across the switch from the storage inside
// the command to storage of its own, through copies, moves and inserts.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "data/command_args.h"

namespace {

std::vector<std::int32_t> counting(std::size_t n, std::int32_t from = 1) {
    std::vector<std::int32_t> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(from + static_cast<std::int32_t>(i));
    return v;
}

// Sizes on both sides of the inline capacity.
const std::size_t kSizes[] = {0, 1, CommandArgs::kInline, CommandArgs::kInline + 1, 40};

TEST(CommandArgsTest, CopiesAndMovesKeepTheValuesAtEverySize) {
    for (std::size_t n : kSizes) {
        const std::vector<std::int32_t> expected = counting(n);
        CommandArgs original = expected;
        ASSERT_TRUE(original == expected) << n;
        CommandArgs copy = original;
        copy.resize(n + 1, 99);  // the copy owns its values
        EXPECT_TRUE(original == expected) << n;
        CommandArgs moved = std::move(copy);
        EXPECT_EQ(moved.size(), n + 1) << n;
        EXPECT_EQ(moved.back(), 99) << n;
        EXPECT_TRUE(std::vector<std::int32_t>(moved.begin(), moved.end() - 1) == expected) << n;
        // Assignment over a list of the other kind of storage, both ways.
        CommandArgs target = counting(n == 0 ? 40 : 1, 500);
        target = original;
        EXPECT_TRUE(target == expected) << n;
        target = std::move(moved);
        EXPECT_EQ(target.size(), n + 1) << n;
        target = CommandArgs{7};
        EXPECT_TRUE(target == std::vector<std::int32_t>{7}) << n;
    }
}

TEST(CommandArgsTest, GrowingEditsMatchAVector) {
    for (std::size_t n : kSizes) {
        std::vector<std::int32_t> reference = counting(n);
        CommandArgs args = reference;
        for (std::int32_t i = 0; i < 10; ++i) {
            args.push_back(100 + i);
            reference.push_back(100 + i);
        }
        args.insert(args.begin(), -5);
        reference.insert(reference.begin(), -5);
        // Values taken from the list itself, inserted in its middle while it grows.
        const std::vector<std::int32_t> head(reference.begin(), reference.begin() + 3);
        args.insert(args.begin() + 2, args.begin(), args.begin() + 3);
        reference.insert(reference.begin() + 2, head.begin(), head.end());
        EXPECT_TRUE(args == reference) << n;
        args.assign(3, 4);
        EXPECT_TRUE(args == (std::vector<std::int32_t>{4, 4, 4})) << n;
        args.resize(0);
        EXPECT_TRUE(args.empty()) << n;
    }
}

TEST(CommandArgsTest, EqualityComparesValuesNotStorage) {
    const CommandArgs small{1, 2, 3};
    CommandArgs big = counting(40);
    big.resize(3);
    big[0] = 1;
    big[1] = 2;
    big[2] = 3;
    EXPECT_TRUE(small == big);
    EXPECT_FALSE(small == (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(small == (std::vector<std::int32_t>{1, 2, 4}));
    EXPECT_TRUE((std::vector<std::int32_t>{1, 2, 3}) == small);
}

}  // namespace
