// Date layouts of the date options: month first or day first, with or without separators, a
// four- or two-digit year, one part alone, or the month's name.
#include "format/date.h"

namespace {

// Fifteen three-letter month texts back to back: the twelve months, then PER, IND and UNK.
constexpr CodeUnit Month_Desc[45] = {
    'J', 'A', 'N', 'F', 'E', 'B', 'M', 'A', 'R', 'A', 'P', 'R', 'M', 'A', 'Y',
    'J', 'U', 'N', 'J', 'U', 'L', 'A', 'U', 'G', 'S', 'E', 'P', 'O', 'C', 'T',
    'N', 'O', 'V', 'D', 'E', 'C', 'P', 'E', 'R', 'I', 'N', 'D', 'U', 'N', 'K',
};
static_assert(sizeof Month_Desc / sizeof Month_Desc[0] == 45);

// Texts by number, from 1.
constexpr std::uint32_t TextPER = 13;  // month digits 77
constexpr std::uint32_t TextIND = 14;  // month digits 88
constexpr std::uint32_t TextUNK = 15;  // anything else that is not a month

// A layout names the date parts by their place in the eight-unit value (0-3 the year, 4-5 the
// month, 6-7 the day); any other character is written as it stands.
struct DateLayout {
    std::uint8_t option;
    char layout[11];
};

constexpr DateLayout date_layouts[] = {
    {3, "45670123"},    {4, "45-67-0123"}, {5, "45/67/0123"}, {6, "456723"},
    {7, "45-67-23"},    {8, "45/67/23"},   {9, "67450123"},   {10, "67-45-0123"},
    {11, "67/45/0123"}, {12, "674523"},    {13, "67-45-23"},  {14, "23"},
    {15, "67"},         {32, "45"},        {33, "0123"},      {42, "67/45/23"},
};

constexpr std::uint32_t MonthNameOption = 16;

const char* layoutOf(std::uint32_t option) {
    for (const DateLayout& entry : date_layouts) {
        if (entry.option == option) {
            return entry.layout;
        }
    }
    return nullptr;
}

std::uint32_t monthText(const CodeUnit* month) {
    const std::int32_t m = 10 * (static_cast<std::int32_t>(month[0]) - 48) +
                           (static_cast<std::int32_t>(month[1]) - 48);
    if (m >= 1 && m <= 12) {
        return static_cast<std::uint32_t>(m);
    }
    if (m == 77) {
        return TextPER;
    }
    if (m == 88) {
        return TextIND;
    }
    return TextUNK;
}

}  // namespace

void dateFormat(CodeUnit* field, std::uint32_t* length, std::uint32_t option) {
    const char* layout = layoutOf(option);
    if (layout == nullptr && option != MonthNameOption) {
        return;
    }
    const std::uint32_t n = *length;

    // The layout overlaps the value, so the parts are taken first. A part the value is too short
    // to hold reads as nines.
    CodeUnit parts[8];
    for (std::uint32_t i = 0; i < 8; ++i) {
        const std::uint32_t partEnd = i < 4 ? 4 : (i < 6 ? 6 : 8);
        parts[i] = n >= partEnd ? field[i] : static_cast<CodeUnit>('9');
    }

    for (std::uint32_t i = 0; i < n; ++i) {
        field[i] = 0;
    }

    if (layout == nullptr) {
        const CodeUnit* text = Month_Desc + 3 * (monthText(parts + 4) - 1);
        for (std::uint32_t i = 0; i < 3; ++i) {
            field[i] = text[i];
        }
        *length = 3;
        return;
    }

    std::uint32_t out = 0;
    for (; layout[out] != '\0'; ++out) {
        const char c = layout[out];
        field[out] = (c >= '0' && c <= '7') ? parts[c - '0'] : static_cast<CodeUnit>(c);
    }
    *length = out;
}
