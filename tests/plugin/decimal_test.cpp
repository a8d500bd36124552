// The last decimal digit and the rest of a number, by multiplication, against division.
#include "plugin/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(DecimalSplit, AgreesWithDivisionOverTheWholeRange) {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 0; n <= 100000; ++n) {
        numbers.push_back(n);
    }
    // A stride through every magnitude, and the top of the range.
    for (std::uint64_t n = 0; n <= 0xFFFFFFFFu; n += 65521) {
        numbers.push_back(static_cast<std::uint32_t>(n));
    }
    for (std::uint32_t n = 0xFFFFFFFFu - 1000; n != 0; ++n) {
        numbers.push_back(n);
    }
    for (const std::uint32_t n : numbers) {
        const DecimalSplit split = splitLastDigit(n);
        ASSERT_EQ(split.rest, n / 10u) << n;
        ASSERT_EQ(split.digit, n % 10u) << n;
    }
}

}  // namespace
