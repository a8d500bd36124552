// Jurisdiction names and codes of the United States, Canada and Mexico, and the parts of an
// "@"-separated address.
#include "format/jurisdiction.h"

#include <cstddef>

namespace {

// One jurisdiction: its two-letter code and its name, padded with NUL (a 30-character name has
// no terminator). A record of all NUL keeps its number unassigned.
struct JurisdictionRecord {
    char code[2];
    char name[30];
};
constexpr std::size_t RecordSize = 32;
static_assert(sizeof(JurisdictionRecord) == RecordSize);

template <std::size_t N>
constexpr JurisdictionRecord record(const char (&code)[3], const char (&name)[N]) {
    static_assert(N - 1 <= sizeof(JurisdictionRecord::name), "name longer than its record");
    JurisdictionRecord r{};
    r.code[0] = code[0];
    r.code[1] = code[1];
    for (std::size_t i = 0; i + 1 < N; ++i) {
        r.name[i] = name[i];
    }
    return r;
}

constexpr JurisdictionRecord Unassigned{};

constexpr bool isUnassigned(const JurisdictionRecord& r) {
    return r.code[0] == '\0' && r.code[1] == '\0';
}

template <std::size_t N>
constexpr std::size_t assignedRecords(const JurisdictionRecord (&table)[N]) {
    std::size_t count = 0;
    for (const JurisdictionRecord& r : table) {
        count += isUnassigned(r) ? 0 : 1;
    }
    return count;
}

// Canada, by jurisdiction number.
constexpr JurisdictionRecord CA_codes_array[13] = {
    record("AB", "Alberta"),               // 1
    record("BC", "British Columbia"),      // 2
    record("MB", "Manitoba"),              // 3
    record("NB", "New Brunswick"),         // 4
    record("NF", "Newfoundland"),          // 5
    record("NT", "Northwest Territory"),   // 6
    record("NS", "Nova Scotia"),           // 7
    record("ON", "Ontario"),               // 8
    record("PE", "Prince Edward Island"),  // 9
    record("QC", "Quebec"),                // 10
    record("SK", "Saskatchewan"),          // 11
    record("YT", "Yukon Territory"),       // 12
    record("OT", "Other Jurisdictions"),   // 13
};
static_assert(sizeof CA_codes_array == 13 * RecordSize);
static_assert(assignedRecords(CA_codes_array) == 13);

// Mexico, by jurisdiction number.
constexpr JurisdictionRecord MX_codes_array[33] = {
    record("AG", "Aguascalientes"),         // 1
    record("BA", "Baja California Norte"),  // 2
    record("BJ", "Baja California Sur"),    // 3
    record("CM", "Campeche"),               // 4
    record("CI", "Chiapas"),                // 5
    record("CH", "Chihuahua"),              // 6
    record("CU", "Coahuila de Zaragoza"),   // 7
    record("CL", "Colima"),                 // 8
    record("DF", "Distrito Federal"),       // 9
    record("DO", "Durango"),                // 10
    record("GT", "Guanajuato"),             // 11
    record("GR", "Guerrero"),               // 12
    record("HL", "Hidalgo"),                // 13
    record("JL", "Jalisco"),                // 14
    record("MX", "Mexico"),                 // 15
    record("MC", "Michoacan de Ocampo"),    // 16
    record("MR", "Morelos"),                // 17
    record("NA", "Nayarit"),                // 18
    record("NL", "Nuevo Leon"),             // 19
    record("OA", "Oaxaca"),                 // 20
    record("PB", "Puebla"),                 // 21
    record("QU", "Queretaro de Arteaga"),   // 22
    record("QR", "Quintana Roo"),           // 23
    record("SL", "San Luis Potosi"),        // 24
    record("SI", "Sinaloa"),                // 25
    record("SO", "Sonora"),                 // 26
    record("TB", "Tabasco"),                // 27
    record("TA", "Tamaulipas"),             // 28
    record("TL", "Tlaxcala"),               // 29
    record("VC", "Veracruz-Llave"),         // 30
    record("YU", "Yucatan"),                // 31
    record("ZA", "Zacatecas"),              // 32
    record("OT", "Other Jurisdictions"),    // 33
};
static_assert(sizeof MX_codes_array == 33 * RecordSize);
static_assert(assignedRecords(MX_codes_array) == 33);

// United States, by jurisdiction number.
constexpr JurisdictionRecord US_codes_array[80] = {
    record("AL", "Alabama"),                         // 1
    record("AK", "Alaska"),                          // 2
    Unassigned,                                      // 3
    record("AZ", "Arizona"),                         // 4
    record("AR", "Arkansas"),                        // 5
    record("CA", "California"),                      // 6
    Unassigned,                                      // 7
    record("CO", "Colorado"),                        // 8
    record("CT", "Connecticut"),                     // 9
    record("DE", "Delaware"),                        // 10
    record("DC", "District of Columbia"),            // 11
    record("FL", "Florida"),                         // 12
    record("GA", "Georgia"),                         // 13
    Unassigned,                                      // 14
    record("HI", "Hawaii"),                          // 15
    record("ID", "Idaho"),                           // 16
    record("IL", "Illinois"),                        // 17
    record("IN", "Indiana"),                         // 18
    record("IA", "Iowa"),                            // 19
    record("KS", "Kansas"),                          // 20
    record("KY", "Kentucky"),                        // 21
    record("LA", "Louisiana"),                       // 22
    record("ME", "Maine"),                           // 23
    record("MD", "Maryland"),                        // 24
    record("MA", "Massachusetts"),                   // 25
    record("MI", "Michigan"),                        // 26
    record("MN", "Minnesota"),                       // 27
    record("MS", "Mississippi"),                     // 28
    record("MO", "Missouri"),                        // 29
    record("MT", "Montana"),                         // 30
    record("NE", "Nebraska"),                        // 31
    record("NV", "Nevada"),                          // 32
    record("NH", "New Hampshire"),                   // 33
    record("NJ", "New Jersey"),                      // 34
    record("NM", "New Mexico"),                      // 35
    record("NY", "New York"),                        // 36
    record("NC", "North Carolina"),                  // 37
    record("ND", "North Dakota"),                    // 38
    record("OH", "Ohio"),                            // 39
    record("OK", "Oklahoma"),                        // 40
    record("OR", "Oregon"),                          // 41
    record("PA", "Pennsylvania"),                    // 42
    Unassigned,                                      // 43
    record("RI", "Rhode Island"),                    // 44
    record("SC", "South Carolina"),                  // 45
    record("SD", "South Dakota"),                    // 46
    record("TN", "Tennessee"),                       // 47
    record("TX", "Texas"),                           // 48
    record("UT", "Utah"),                            // 49
    record("VT", "Vermont"),                         // 50
    record("VA", "Virginia"),                        // 51
    Unassigned,                                      // 52
    record("WA", "Washington"),                      // 53
    record("WV", "West Virginia"),                   // 54
    record("WI", "Wisconsin"),                       // 55
    record("WY", "Wyoming"),                         // 56
    record("DS", "The U.S. Department of State"),    // 57
    Unassigned,                                      // 58
    Unassigned,                                      // 59
    record("AS", "American Samoa"),                  // 60
    Unassigned,                                      // 61
    Unassigned,                                      // 62
    Unassigned,                                      // 63
    record("FM", "Federated States of Micronesia"),  // 64
    Unassigned,                                      // 65
    record("GU", "Guam"),                            // 66
    Unassigned,                                      // 67
    Unassigned,                                      // 68
    record("MP", "Northern Mariana Islands"),        // 69
    record("PW", "Palau"),                           // 70
    Unassigned,                                      // 71
    record("PR", "Puerto Rico"),                     // 72
    Unassigned,                                      // 73
    record("UM", "U.S. Minor Outlying Islands"),     // 74
    record("MH", "Marshall Islands"),                // 75
    Unassigned,                                      // 76
    Unassigned,                                      // 77
    record("VI", "Virgin Islands of the U.S."),      // 78
    record("WK", "Wake Island"),                     // 79
    record("OT", "Other Jurisdictions"),             // 80
};
static_assert(sizeof US_codes_array == 80 * RecordSize);
static_assert(assignedRecords(US_codes_array) == 63);

// The countries in the order their codes are searched: a code that stands in several tables
// ("OT") is always taken from the first.
struct Country {
    char prefix[2];
    const JurisdictionRecord* records;
    std::uint32_t count;
};
constexpr Country countries[3] = {
    {{'C', 'A'}, CA_codes_array, 13},
    {{'M', 'X'}, MX_codes_array, 33},
    {{'U', 'S'}, US_codes_array, 80},
};

constexpr std::uint32_t JurisdictionValueLength = 4;

char low8(CodeUnit unit) {
    return static_cast<char>(unit & 0xFF);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const Country* countryOf(char p1, char p2) {
    for (const Country& country : countries) {
        if (country.prefix[0] == p1 && country.prefix[1] == p2) {
            return &country;
        }
    }
    return nullptr;
}

// Address values are handled as 8-bit text of at most this many characters.
constexpr std::uint32_t AddressCharacters = 99;
constexpr std::uint32_t NameOption = 36;  // options 36, 37, 38: getStateDesc modes 1, 2, 3

}  // namespace

void getStateDesc(CodeUnit* field, std::uint32_t* length, std::uint32_t mode) {
    if (*length < JurisdictionValueLength || mode < 1 || mode > 3) {
        return;
    }
    const char p1 = low8(field[0]);
    const char p2 = low8(field[1]);
    char code[2] = {low8(field[2]), low8(field[3])};

    // A numbered value of a known country names its record by number.
    if (isDigit(code[0]) && isDigit(code[1])) {
        if (const Country* country = countryOf(p1, p2)) {
            *length = JurisdictionValueLength;
            const std::uint32_t n = 10u * static_cast<std::uint32_t>(code[0] - '0') +
                                    static_cast<std::uint32_t>(code[1] - '0');
            if (n < 1 || n > country->count || isUnassigned(country->records[n - 1])) {
                return;
            }
            code[0] = country->records[n - 1].code[0];
            code[1] = country->records[n - 1].code[1];
        }
    }

    const JurisdictionRecord* found = nullptr;
    std::uint32_t number = 0;
    for (const Country& country : countries) {
        for (std::uint32_t k = 0; k < country.count && found == nullptr; ++k) {
            const JurisdictionRecord& r = country.records[k];
            if (!isUnassigned(r) && r.code[0] == code[0] && r.code[1] == code[1]) {
                found = &r;
                number = k + 1;
            }
        }
        if (found != nullptr) {
            break;
        }
    }
    if (found == nullptr) {
        return;
    }

    for (std::uint32_t i = 0; i < *length; ++i) {
        field[i] = 0;
    }
    if (mode == 1) {
        std::uint32_t n = 0;
        for (; n < sizeof found->name && found->name[n] != '\0'; ++n) {
            field[n] = static_cast<unsigned char>(found->name[n]);
        }
        *length = n;
        return;
    }
    field[0] = static_cast<unsigned char>(p1);
    field[1] = static_cast<unsigned char>(p2);
    if (mode == 2) {
        field[2] = static_cast<unsigned char>(code[0]);
        field[3] = static_cast<unsigned char>(code[1]);
    } else {
        field[2] = static_cast<CodeUnit>('0' + number / 10);
        field[3] = static_cast<CodeUnit>('0' + number % 10);
    }
    *length = JurisdictionValueLength;
}

void addressFormatting(CodeUnit* field, std::uint32_t* length, std::uint32_t option) {
    if (option < 34 || option > 39) {
        return;
    }
    // The value as 8-bit text; it ends at a NUL, and a longer value counts as its first 99
    // characters.
    char text[AddressCharacters + 1];
    const std::uint32_t limit = *length < AddressCharacters ? *length : AddressCharacters;
    std::uint32_t end = 0;
    for (; end < limit && low8(field[end]) != '\0'; ++end) {
        text[end] = low8(field[end]);
    }
    text[end] = '\0';

    // Where the first four "@" stand; parts 1 to 5 lie between them.
    std::uint32_t at[4] = {};
    std::uint32_t delimiters = 0;
    for (std::uint32_t i = 0; i < end && delimiters < 4; ++i) {
        if (text[i] == '@') {
            at[delimiters++] = i;
        }
    }

    if (option == 34) {
        // Parts 1 and 2 with the "@" between them, or part 1 alone when part 2 is empty. A value
        // without a second "@" is taken whole, less a trailing "@" (or "@@").
        std::uint32_t keep = delimiters >= 2 ? at[1] + 1 : end;
        if (keep > 0 && text[keep - 1] == '@') {
            --keep;
            if (keep > 0 && text[keep - 1] == '@') {
                --keep;
            }
        }
        *length = keep;
        return;
    }

    // Options 35 to 39 take the part after the (option 35: second, 36 to 38: third, 39: fourth)
    // "@"; a value with fewer "@" has no such part and yields an empty field.
    const std::uint32_t needed = option == 35 ? 2 : (option == 39 ? 4 : 3);
    if (delimiters < needed) {
        *length = 0;
        return;
    }
    const std::uint32_t start = at[needed - 1] + 1;
    // Part 5 runs to the end of the value, "@" included; the others end at the next "@".
    const std::uint32_t stop = (option != 39 && delimiters > needed) ? at[needed] : end;
    std::uint32_t n = 0;
    for (std::uint32_t i = start; i < stop; ++i) {
        field[n++] = static_cast<unsigned char>(text[i]);
    }
    *length = n;
    if (option >= NameOption && option <= NameOption + 2 && n > 0) {
        getStateDesc(field, length, option - NameOption + 1);
    }
}
