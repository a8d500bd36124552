// Jurisdiction names and codes of the United States, Canada and Mexico.
#include "format/jurisdiction.h"

#include <cstddef>
#include <iterator>

#include "format/packed_texts.h"

namespace {

// A jurisdiction's name is at most this many characters.
constexpr std::size_t LongestName = 30;

// Canada, by jurisdiction number, as written; packed below.
constexpr CodedText CA_records[] = {
    {"AB", "Alberta"},               // 1
    {"BC", "British Columbia"},      // 2
    {"MB", "Manitoba"},              // 3
    {"NB", "New Brunswick"},         // 4
    {"NF", "Newfoundland"},          // 5
    {"NT", "Northwest Territory"},   // 6
    {"NS", "Nova Scotia"},           // 7
    {"ON", "Ontario"},               // 8
    {"PE", "Prince Edward Island"},  // 9
    {"QC", "Quebec"},                // 10
    {"SK", "Saskatchewan"},          // 11
    {"YT", "Yukon Territory"},       // 12
    {"OT", "Other Jurisdictions"},   // 13
};
// A record's place in the table is its jurisdiction number, so a row added or dropped in the
// middle renumbers those after it; the count is pinned to catch that.
static_assert(std::size(CA_records) == 13 && codesFit(CA_records, 2));
// getStateDesc takes no capacity and writes a name straight over the field. This bound is what
// lets a caller know how much room to leave, and the max(30, length) promised for
// addressFormatting rests on it.
static_assert(longestText(CA_records) <= LongestName);

// Mexico, by jurisdiction number, as written; packed below.
constexpr CodedText MX_records[] = {
    {"AG", "Aguascalientes"},         // 1
    {"BA", "Baja California Norte"},  // 2
    {"BJ", "Baja California Sur"},    // 3
    {"CM", "Campeche"},               // 4
    {"CI", "Chiapas"},                // 5
    {"CH", "Chihuahua"},              // 6
    {"CU", "Coahuila de Zaragoza"},   // 7
    {"CL", "Colima"},                 // 8
    {"DF", "Distrito Federal"},       // 9
    {"DO", "Durango"},                // 10
    {"GT", "Guanajuato"},             // 11
    {"GR", "Guerrero"},               // 12
    {"HL", "Hidalgo"},                // 13
    {"JL", "Jalisco"},                // 14
    {"MX", "Mexico"},                 // 15
    {"MC", "Michoacan de Ocampo"},    // 16
    {"MR", "Morelos"},                // 17
    {"NA", "Nayarit"},                // 18
    {"NL", "Nuevo Leon"},             // 19
    {"OA", "Oaxaca"},                 // 20
    {"PB", "Puebla"},                 // 21
    {"QU", "Queretaro de Arteaga"},   // 22
    {"QR", "Quintana Roo"},           // 23
    {"SL", "San Luis Potosi"},        // 24
    {"SI", "Sinaloa"},                // 25
    {"SO", "Sonora"},                 // 26
    {"TB", "Tabasco"},                // 27
    {"TA", "Tamaulipas"},             // 28
    {"TL", "Tlaxcala"},               // 29
    {"VC", "Veracruz-Llave"},         // 30
    {"YU", "Yucatan"},                // 31
    {"ZA", "Zacatecas"},              // 32
    {"OT", "Other Jurisdictions"},    // 33
};
// Row order matters here as it does for Canada: "MX15" is read as the fifteenth row, "MX".
static_assert(std::size(MX_records) == 33 && codesFit(MX_records, 2));
static_assert(longestText(MX_records) <= LongestName);

// The United States, by jurisdiction number, as written; an empty record keeps its number
// unassigned. Packed below.
constexpr CodedText US_records[] = {
    {"AL", "Alabama"},                         // 1
    {"AK", "Alaska"},                          // 2
    {"", ""},                                  // 3
    {"AZ", "Arizona"},                         // 4
    {"AR", "Arkansas"},                        // 5
    {"CA", "California"},                      // 6
    {"", ""},                                  // 7
    {"CO", "Colorado"},                        // 8
    {"CT", "Connecticut"},                     // 9
    {"DE", "Delaware"},                        // 10
    {"DC", "District of Columbia"},            // 11
    {"FL", "Florida"},                         // 12
    {"GA", "Georgia"},                         // 13
    {"", ""},                                  // 14
    {"HI", "Hawaii"},                          // 15
    {"ID", "Idaho"},                           // 16
    {"IL", "Illinois"},                        // 17
    {"IN", "Indiana"},                         // 18
    {"IA", "Iowa"},                            // 19
    {"KS", "Kansas"},                          // 20
    {"KY", "Kentucky"},                        // 21
    {"LA", "Louisiana"},                       // 22
    {"ME", "Maine"},                           // 23
    {"MD", "Maryland"},                        // 24
    {"MA", "Massachusetts"},                   // 25
    {"MI", "Michigan"},                        // 26
    {"MN", "Minnesota"},                       // 27
    {"MS", "Mississippi"},                     // 28
    {"MO", "Missouri"},                        // 29
    {"MT", "Montana"},                         // 30
    {"NE", "Nebraska"},                        // 31
    {"NV", "Nevada"},                          // 32
    {"NH", "New Hampshire"},                   // 33
    {"NJ", "New Jersey"},                      // 34
    {"NM", "New Mexico"},                      // 35
    {"NY", "New York"},                        // 36
    {"NC", "North Carolina"},                  // 37
    {"ND", "North Dakota"},                    // 38
    {"OH", "Ohio"},                            // 39
    {"OK", "Oklahoma"},                        // 40
    {"OR", "Oregon"},                          // 41
    {"PA", "Pennsylvania"},                    // 42
    {"", ""},                                  // 43
    {"RI", "Rhode Island"},                    // 44
    {"SC", "South Carolina"},                  // 45
    {"SD", "South Dakota"},                    // 46
    {"TN", "Tennessee"},                       // 47
    {"TX", "Texas"},                           // 48
    {"UT", "Utah"},                            // 49
    {"VT", "Vermont"},                         // 50
    {"VA", "Virginia"},                        // 51
    {"", ""},                                  // 52
    {"WA", "Washington"},                      // 53
    {"WV", "West Virginia"},                   // 54
    {"WI", "Wisconsin"},                       // 55
    {"WY", "Wyoming"},                         // 56
    {"DS", "The U.S. Department of State"},    // 57
    {"", ""},                                  // 58
    {"", ""},                                  // 59
    {"AS", "American Samoa"},                  // 60
    {"", ""},                                  // 61
    {"", ""},                                  // 62
    {"", ""},                                  // 63
    {"FM", "Federated States of Micronesia"},  // 64
    {"", ""},                                  // 65
    {"GU", "Guam"},                            // 66
    {"", ""},                                  // 67
    {"", ""},                                  // 68
    {"MP", "Northern Mariana Islands"},        // 69
    {"PW", "Palau"},                           // 70
    {"", ""},                                  // 71
    {"PR", "Puerto Rico"},                     // 72
    {"", ""},                                  // 73
    {"UM", "U.S. Minor Outlying Islands"},     // 74
    {"MH", "Marshall Islands"},                // 75
    {"", ""},                                  // 76
    {"", ""},                                  // 77
    {"VI", "Virgin Islands of the U.S."},      // 78
    {"WK", "Wake Island"},                     // 79
    {"OT", "Other Jurisdictions"},             // 80
};
// The count takes in the empty records, as they hold the places of their numbers. Keep any table
// below 100 rows, since a number is read and written as exactly two digits.
static_assert(std::size(US_records) == 80 && codesFit(US_records, 2));
// The longest name, "Federated States of Micronesia", takes all 30 characters, so there is no
// slack.
static_assert(longestText(US_records) <= LongestName);

// The three tables' texts encoded together, so that they share their pairs.
constexpr auto jurisdiction_rows = joinRows(CA_records, MX_records, US_records);
// The order of the tables in the joined rows fixes the first-row constants below: Canada starts at
// row 0, Mexico at 13 and the United States at 46. Reordering the join means changing those
// constants with it.
constexpr auto jurisdiction_encoding =
    encodeTexts<poolSize(jurisdiction_rows.rows)>(jurisdiction_rows.rows);
static_assert(jurisdiction_encoding.plain);
// One pair table serves all three countries, so each Country below carries the same pairs pointer
// beside its own pool.
constexpr auto jurisdiction_pairs = pairsOf<jurisdiction_encoding.pairCount>(jurisdiction_encoding);
// Canada's jurisdictions by number: codes and names.
constexpr std::size_t CA_first = 0;
// The second template argument is the difference of encodedBefore taken at the row after the
// table's last and at its first, here rows 13 and 0.
constexpr auto CA_codes_array =
    packTexts<2, encodedBefore(jurisdiction_encoding, CA_first + std::size(CA_records)) -
                     encodedBefore(jurisdiction_encoding, CA_first)>(
        CA_records, jurisdiction_encoding, CA_first);
// Mexico's jurisdictions by number: codes and names.
constexpr std::size_t MX_first = std::size(CA_records);
// Mexico covers joined rows 13 up to, but not including, 46.
constexpr auto MX_codes_array =
    packTexts<2, encodedBefore(jurisdiction_encoding, MX_first + std::size(MX_records)) -
                     encodedBefore(jurisdiction_encoding, MX_first)>(
        MX_records, jurisdiction_encoding, MX_first);
// The United States' jurisdictions by number: codes and names.
constexpr std::size_t US_first = std::size(CA_records) + std::size(MX_records);
// The United States covers joined rows 46 up to, but not including, 126.
constexpr auto US_codes_array =
    packTexts<2, encodedBefore(jurisdiction_encoding, US_first + std::size(US_records)) -
                     encodedBefore(jurisdiction_encoding, US_first)>(
        US_records, jurisdiction_encoding, US_first);

// Counts the records whose code does not begin with NUL, for the compile-time check that follows.
template <std::size_t N>
constexpr std::size_t assignedRecords(const CodedText (&table)[N]) {
    std::size_t count = 0;
    for (const CodedText& r : table) {
        count += r.code[0] == '\0' ? 0 : 1;
    }
    return count;
}
// A second check beside the row counts: 17 of the 80 United States rows are empty, leaving 63.
// Blanking a record by mistake, or filling an unassigned number, keeps the row count but fails
// here.
static_assert(assignedRecords(CA_records) == 13 && assignedRecords(MX_records) == 33 &&
              assignedRecords(US_records) == 63);

// One country's packed table.
struct Country {
    // Compared with the first two characters of a value; it has no terminating NUL.
    char prefix[2];
    // Row k holds the code of jurisdiction number k + 1; an unassigned number has an empty code.
    const char (*codes)[2];
    const std::uint8_t* lengths;
    const std::uint8_t (*pairs)[2];
    const std::uint8_t* pool;
    // Counts rows, empty ones included, so it is also the highest number the country accepts.
    std::uint32_t count;
};

// Keeps pointers into the table and copies nothing, so the table must outlive the Country. The
// packed tables are constants at namespace scope and do.
template <typename Table>
constexpr Country country(char p1, char p2, const Table& table) {
    return {{p1, p2},     table.code,
            table.length, jurisdiction_pairs.pair,
            table.pool,   static_cast<std::uint32_t>(std::size(table.code))};
}

// The countries in the order their codes are searched: a code that stands in several tables
// ("OT") is always taken from the first.
constexpr Country countries[3] = {
    country('C', 'A', CA_codes_array),
    country('M', 'X', MX_codes_array),
    country('U', 'S', US_codes_array),
};

bool isUnassigned(const char* code) {
    return code[0] == '\0' && code[1] == '\0';
}

// Two characters of country prefix followed by a two-letter code or a two-digit number, such as
// "USCA" or "US06".
constexpr std::uint32_t JurisdictionValueLength = 4;

// Keeps only the low byte of a unit, so all comparisons below are made on 8-bit characters.
char low8(CodeUnit unit) {
    return static_cast<char>(unit & 0xFF);
}

// Accepts ASCII digits only, which keeps each digit's value within 0 to 9 when '0' is subtracted.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns null for a prefix that is none of the three; the match is case-sensitive.
const Country* countryOf(char p1, char p2) {
    for (const Country& country : countries) {
        if (country.prefix[0] == p1 && country.prefix[1] == p2) {
            return &country;
        }
    }
    return nullptr;
}

}  // namespace

// Rewrites a four-character value by mode: 1 gives the name, 2 the prefix and letter code, 3 the
// prefix and number. Either form is accepted as input, so both "USCA" and "US06" become
// "California", "USCA" or "US06". Numbers are first turned into letter codes, and one search then
// serves both forms.
void getStateDesc(CodeUnit* field, std::uint32_t* length, std::uint32_t mode) {
    // A shorter field would not hold the four units read next. It is left as it is, length
    // included, and so is a field given an unknown mode.
    if (*length < JurisdictionValueLength || mode < 1 || mode > 3) {
        return;
    }
    const char p1 = low8(field[0]);
    const char p2 = low8(field[1]);
    char code[2] = {low8(field[2]), low8(field[3])};

    // A numbered value of a known country names its record by number.
    if (isDigit(code[0]) && isDigit(code[1])) {
        // With an unknown prefix the digits stay in place as the code; no table has a code made of
        // digits, so the search finds nothing and the field is left alone.
        if (const Country* country = countryOf(p1, p2)) {
            *length = JurisdictionValueLength;
            // The length has already been cut to four, so a longer numbered value loses its tail
            // even when its number turns out to be unusable.
            const std::uint32_t n = 10u * static_cast<std::uint32_t>(code[0] - '0') +
                                    static_cast<std::uint32_t>(code[1] - '0');
            // The order of the tests matters: "US00" and "CA14" must be turned away before n - 1
            // is used as an index. "US03" is in range but unassigned.
            if (n < 1 || n > country->count || isUnassigned(country->codes[n - 1])) {
                return;
            }
            // "US06" becomes the code "CA" here and goes on as if it had been written with
            // letters.
            code[0] = country->codes[n - 1][0];
            code[1] = country->codes[n - 1][1];
        }
    }

    // The search goes through all the countries in table order; the value's own prefix plays no
    // part in it.
    const Country* found = nullptr;
    std::uint32_t number = 0;
    for (const Country& country : countries) {
        for (std::uint32_t k = 0; k < country.count; ++k) {
            const char* r = country.codes[k];
            // Without the last test, a value whose third and fourth characters are NUL would match
            // the first empty record.
            if (r[0] == code[0] && r[1] == code[1] && !isUnassigned(r)) {
                found = &country;
                // Numbers count from 1 while rows count from 0.
                number = k + 1;
                break;
            }
        }
        // The inner break leaves only one country's rows; this one stops the later countries from
        // replacing the first match.
        if (found != nullptr) {
            break;
        }
    }
    // An unknown code leaves the field's text untouched, because clearing starts only after a
    // match.
    if (found == nullptr) {
        return;
    }

    // Clears the whole old value, so nothing of a longer one remains behind the new text. The
    // prefix and code were copied out beforehand, which is why this can come first.
    for (std::uint32_t i = 0; i < *length; ++i) {
        field[i] = 0;
    }
    if (mode == 1) {
        // The length is passed along for the writer to set, and the number is turned back into a
        // row index.
        writePackedText(field, length, found->lengths, found->pairs, found->pool, number - 1);
        return;
    }
    // The prefix has to be written again, since the loop above cleared it.
    field[0] = static_cast<unsigned char>(p1);
    field[1] = static_cast<unsigned char>(p2);
    if (mode == 2) {
        field[2] = static_cast<unsigned char>(code[0]);
        field[3] = static_cast<unsigned char>(code[1]);
    } else {
        // Two digits with a leading zero: 6 gives "06" and 56 gives "56". The largest table has 80
        // rows, so the tens digit stays a single character.
        field[2] = static_cast<CodeUnit>('0' + number / 10);
        field[3] = static_cast<CodeUnit>('0' + number % 10);
    }
    *length = JurisdictionValueLength;
}
