// Distance, weight and displacement conversions, and the character clean-ups of a field. Every
// operation works in place: the number is read straight from the field before anything is
// written, so no copy of the field (which may be long) is ever needed.
#include "format/numeric.h"

#include "aamva/catalogue.h"
#include "plugin/decimal.h"
#include "plugin/unit_copy.h"
#include "plugin/unit_moves.h"

namespace {

// A conversion factor as an exact decimal fraction: numerator / 10^decimals. The products are
// worked out exactly in integers, so the plug-in needs no floating-point library on the target,
// and a result that lies exactly halfway is always rounded up.
struct Factor {
    std::uint32_t numerator;
    std::uint32_t decimals;
};

struct Conversion {
    char unit[2];  // the unit the field must end with
    Factor factor;
    char suffix[3];       // written after the converted number
    std::uint32_t width;  // of the converted field, unless its digits need more
};

constexpr Conversion conversions[4] = {
    {{'K', 'M'}, {621371192, 9}, {' ', 'M', 'I'}, 12},  // 0.621371192 miles per kilometre
    {{'M', 'I'}, {1609344, 6}, {' ', 'K', 'M'}, 12},    // 1.609344 kilometres per mile
    {{'K', 'G'}, {220462262, 8}, {' ', 'L', 'B'}, 9},   // 2.20462262 pounds per kilogram
    {{'L', 'B'}, {45359237, 8}, {' ', 'K', 'G'}, 9},    // 0.45359237 kilograms per pound
};
constexpr Factor CubicInchesPerCubicCentimetre = {610237441, 10};  // 0.0610237441
constexpr Factor LitresPerCubicCentimetre = {1, 3};                // 0.001

constexpr std::uint32_t SuffixLength = 3;
// Numbers above this get one digit position more than they had.
constexpr std::uint32_t WideningThreshold = 650000;
// The most digits a 32-bit number has.
constexpr std::uint32_t MaxDigits = sizeof ConvertedNumber::digits / sizeof(CodeUnit);
static_assert(MaxDigits == 10);

struct PaddingWidth {
    char id[4];  // three letters and a NUL
    std::uint32_t width;
};

// Padded widths of the elements that have one, searched in this order.
constexpr PaddingWidth formatting_mapping_array[10] = {
    {"RAM", 9}, {"RBU", 20}, {"IEG", 9},  {"MAN", 12}, {"VAK", 4},
    {"RAP", 2}, {"VBC", 2},  {"RAD", 10}, {"VAT", 9},  {"RAU", 10},
};
static_assert(sizeof formatting_mapping_array == 10 * 8);

bool isDigit(CodeUnit unit) {
    return unit >= '0' && unit <= '9';
}

// The field's digits, wherever they stand, read as one decimal number; 32-bit arithmetic wraps.
std::uint32_t readDigits(const CodeUnit* field, std::uint32_t count, std::uint32_t* digits) {
    std::uint32_t value = 0;
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (isDigit(field[i])) {
            value = value * 10u + (field[i] - '0');
            ++n;
        }
    }
    if (digits != nullptr) {
        *digits = n;
    }
    return value;
}

// x / 10 in 16-bit steps of 32-bit arithmetic, so that no 64-bit division routine is needed on
// the target.
std::uint64_t divideByTen(std::uint64_t x) {
    std::uint64_t quotient = 0;
    std::uint32_t remainder = 0;
    for (int shift = 48; shift >= 0; shift -= 16) {
        const std::uint32_t part =
            remainder << 16 | static_cast<std::uint32_t>(x >> shift & 0xFFFFu);
        const DecimalSplit split = splitLastDigit(part);
        quotient = quotient << 16 | split.rest;
        remainder = split.digit;
    }
    return quotient;
}

// value * factor rounded half up to a 32-bit number; a result beyond 32 bits saturates.
std::uint32_t scale(std::uint32_t value, Factor factor) {
    // Below 2^63: a 32-bit value times a numerator below 2^31.
    std::uint64_t product = static_cast<std::uint64_t>(value) * factor.numerator;
    // Divided by 10^decimals a digit at a time; the last digit rounds half up.
    for (std::uint32_t i = 1; i < factor.decimals; ++i) {
        product = divideByTen(product);
    }
    product = divideByTen(product + 5);
    return product > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(product);
}

// Writes `value`'s decimal digits into `digits` (at most MaxDigits, most significant first) and
// returns how many; 0 is the one digit "0".
std::uint32_t decimalDigits(std::uint32_t value, CodeUnit* digits) {
    CodeUnit reversed[MaxDigits];
    std::uint32_t n = 0;
    do {
        const DecimalSplit split = splitLastDigit(value);
        reversed[n++] = static_cast<CodeUnit>('0' + split.digit);
        value = split.rest;
    } while (value != 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        digits[i] = reversed[n - 1 - i];
    }
    return n;
}

bool sameLetter(CodeUnit unit, char upper) {
    return unit == static_cast<unsigned char>(upper) ||
           unit == static_cast<unsigned char>(upper - 'A' + 'a');
}

bool isNotDigit(CodeUnit unit) {
    return !isDigit(unit);
}
bool isDelimiter(CodeUnit unit) {
    return unit == '@';
}

// Removes every unit for which `drop` holds, keeping the order of the rest.
void removeUnits(CodeUnit* field, std::uint32_t* length, bool (*drop)(CodeUnit)) {
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < *length; ++i) {
        if (!drop(field[i])) {
            field[kept++] = field[i];
        }
    }
    *length = kept;
}

}  // namespace

std::int32_t workOutConversion(const CodeUnit* field, std::uint32_t length, std::uint32_t count,
                               std::uint32_t mode, ConvertedNumber* converted) {
    if (count > length || mode > 3) {
        return -1;
    }
    const Conversion& conversion = conversions[mode];
    if (length < 2 || !sameLetter(field[length - 2], conversion.unit[0]) ||
        !sameLetter(field[length - 1], conversion.unit[1])) {
        return 0;
    }
    std::uint32_t digitCount = 0;
    const std::uint32_t value = readDigits(field, count, &digitCount);
    if (value > WideningThreshold) {
        ++digitCount;
    }
    const std::uint32_t resultDigits =
        decimalDigits(scale(value, conversion.factor), converted->digits);
    // A result never loses its leading digits: the digit count grows to hold all of them.
    if (resultDigits > digitCount) {
        digitCount = resultDigits;
    }
    // Zero-padded to the width's digit positions, or to the digit count when that is wider.
    const std::uint32_t numberWidth =
        digitCount + SuffixLength > conversion.width ? digitCount : conversion.width - SuffixLength;
    converted->digitCount = resultDigits;
    converted->zeros = numberWidth - resultDigits;
    converted->mode = mode;
    converted->length = numberWidth + SuffixLength;
    return 1;
}

void writeConversion(const ConvertedNumber& converted, CodeUnit* field) {
    for (std::uint32_t i = 0; i < converted.zeros; ++i) {
        field[i] = '0';
    }
    CodeUnit* at = field + converted.zeros;
    copyUnits(at, converted.digits, converted.digitCount);
    at += converted.digitCount;
    const char* suffix = conversions[converted.mode].suffix;
    for (std::uint32_t i = 0; i < SuffixLength; ++i) {
        at[i] = static_cast<unsigned char>(suffix[i]);
    }
}

std::int32_t stdConversions(CodeUnit* field, std::uint32_t* length, std::uint32_t count,
                            std::uint32_t mode) {
    ConvertedNumber converted;
    const std::int32_t answer = workOutConversion(field, *length, count, mode, &converted);
    if (answer != 1) {
        return answer;
    }
    writeConversion(converted, field);
    *length = converted.length;
    return 0;
}

void CC_Conv(CodeUnit* field, std::uint32_t* length, char unit) {
    if (unit != 'L' && unit != 'I') {
        return;
    }
    const std::uint32_t value = readDigits(field, *length, nullptr);
    const Factor factor = unit == 'L' ? LitresPerCubicCentimetre : CubicInchesPerCubicCentimetre;
    *length = decimalDigits(scale(value, factor), field);
}

void numbersOnly(CodeUnit* field, std::uint32_t* length) {
    removeUnits(field, length, isNotDigit);
}

void dropLeadValue(CodeUnit* field, std::uint32_t* length, char fill) {
    const CodeUnit fillUnit = static_cast<unsigned char>(fill);
    std::uint32_t lead = 0;
    while (lead < *length && field[lead] == fillUnit) {
        ++lead;
    }
    moveUnitsDown(field, field + lead, *length - lead);
    *length -= lead;
}

void removeDelimiters(CodeUnit* field, std::uint32_t* length) {
    removeUnits(field, length, isDelimiter);
}

void addPadding(CodeUnit* field, std::uint32_t* length, const char* elementId) {
    std::uint32_t width = 0;
    for (const PaddingWidth& entry : formatting_mapping_array) {
        if (sameIdentifier(entry.id, elementId)) {
            width = entry.width;
            break;
        }
    }
    if (*length >= width) {
        return;
    }
    const std::uint32_t zeros = width - *length;
    moveUnitsUp(field + zeros, field, *length);
    for (std::uint32_t i = 0; i < zeros; ++i) {
        field[i] = '0';
    }
    *length = width;
}
