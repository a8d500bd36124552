// The code tables as they are described: fixed-width records padded with NUL. The plug-in packs
// them for flash; the tests hold these to check that every look-up still gives what the
// described tables give.
#pragma once

#include <cstddef>

namespace described {

// clang-format off

// A fuel code and its text (VAN).
struct LetterCodeRecord {
    // One char with no terminator behind it. describedFuel in packed_tables_test.cpp compares it
    // with the single unit of a one-unit field, so case counts: 'a' does not find the record for
    // 'A'.
    char code;
    char text[50];
};
// 1 + 50 bytes: both members are made of char, which needs no alignment, so no padding comes
// between records. A member of a wider type would break this and stop the build.
static_assert(sizeof(LetterCodeRecord) == 51);
// The records are not in code order: O stands after S. A look-up therefore has to scan from the
// start and may not search by halves. The bound is written out, so an extra record stops the
// build, while a dropped one would leave an all-NUL record at the end that a field holding one NUL
// would match. The longest text, for L, has 48 characters and leaves room for its NUL in the 50.
inline constexpr LetterCodeRecord van_fulltext_array[11] = {
    {'A', "Gasohol"},
    {'C', "Compressed Natural Gas"},
    {'D', "Diesel"},
    {'E', "Electric"},
    {'G', "Gasoline"},
    {'H', "Hybrid"},
    {'K', "Kerosene"},
    {'L', "Liquefied Petroleum Gas (Butane & Propane) Gases"},
    {'N', "Liquefied Natural Gas"},
    {'S', "Steam"},
    {'O', "Other"},
};

// A vehicle (VBB) or body (VAO) code and its text.
struct CodePairRecord {
    // Two characters and no NUL, so the text follows directly. Compare the two one by one; read as
    // a C string, the code would run on into the text. This is also why the tables spell codes as
    // {'A', 'U'}: the literal "AU" has three characters with its terminator and does not fit.
    char code[2];
    char text[50];
};
// 2 + 50 bytes, again char members only and so without padding.
static_assert(sizeof(CodePairRecord) == 52);
// Each code occurs once here, so the order of the records does not affect a look-up. The tests
// compare the texts letter for letter with what fullTextDescription gives, so a text changed here
// alone makes them fail.
inline constexpr CodePairRecord vbb_fulltext_array[31] = {
    {{'A', 'U'}, "Automobile"},
    {{'B', 'U'}, "Bus"},
    {{'B', 'V'}, "Van-pool bus for 7-15 occupants"},
    {{'C', 'G'}, "Converter gear"},
    {{'C', 'H'}, "Motor Coach / DPU Vehicle"},
    {{'D', 'B'}, "Double Bottom"},
    {{'D', 'L'}, "Dollies"},
    {{'D', 'T'}, "Dump Truck"},
    {{'F', 'T'}, "Full Trailer"},
    {{'G', 'N'}, "Gooseneck"},
    {{'L', 'M'}, "Limo / Public Livery"},
    {{'M', 'B'}, "Modular Building Section"},
    {{'M', 'C'}, "Motorcycle"},
    {{'M', 'H'}, "Mobile Home"},
    {{'M', 'S'}, "Modular Section"},
    {{'M', 'T'}, "Mobil Home Toter"},
    {{'O', 'T'}, "Other Vehicle"},
    {{'P', 'U'}, "Power Unit"},
    {{'R', 'T'}, "Road Truck"},
    {{'S', 'B'}, "School Bus"},
    {{'S', 'Q'}, "School Pupil van or wagon for up to 9 occupants"},
    {{'S', 'T'}, "Semi-tailer"},
    {{'T', 'A'}, "Truck with any trailer"},
    {{'T', 'C'}, "Truck combination"},
    {{'T', 'K'}, "Single-unit truck"},
    {{'T', 'L'}, "Full trailer"},
    {{'T', 'R'}, "Tractor"},
    {{'T', 'S'}, "Truck with any semi-trailer"},
    {{'T', 'T'}, "Truck transfer"},
    {{'T', 'U'}, "Truck"},
    {{'U', 'N'}, "Undercarriage"},
};

// The order of the records counts here, because two codes occur twice and the first match wins. ST
// gives "Single-unit truck", and the later "Stake or rack" is never reached; FB has the same text
// both times. Sorting the table or moving one of the ST records would change the expected result.
// Some codes also stand in the vehicle table with another text, such as UN, "Unknown" here and
// "Undercarriage" there, so the element must choose the table before the code is looked up.
inline constexpr CodePairRecord vao_fulltext_array[70] = {
    {{'A', 'M'}, "Ambulance"},
    {{'C', 'H'}, "Coach"},
    {{'C', 'V'}, "Convertible"},
    {{'C', 'P'}, "Coupe"},
    {{'H', 'T'}, "Hardtop"},
    {{'2', 'T'}, "Hardtop, 2-door"},
    {{'4', 'T'}, "Hardtop, 4-door"},
    {{'H', 'B'}, "Hatchback/Fastback"},
    {{'2', 'H'}, "Hatchback, 2-door"},
    {{'4', 'H'}, "Hatchback, 4-door"},
    {{'H', 'R'}, "Hearse"},
    {{'L', 'M'}, "Limousine"},
    {{'O', 'P'}, "Open body"},
    {{'R', 'H'}, "Retractable hardtop"},
    {{'R', 'D'}, "Roadster"},
    {{'S', 'D'}, "Sedan"},
    {{'2', 'D'}, "Sedan, 2-door"},
    {{'4', 'D'}, "Sedan, 4-door"},
    {{'S', 'W'}, "Station wagon"},
    {{'T', 'O'}, "Touring car"},
    {{'M', 'K'}, "Mini-bike"},
    {{'M', 'Y'}, "Minicycle"},
    {{'M', 'D'}, "Moped"},
    {{'M', 'B'}, "Motorbike"},
    {{'M', 'C'}, "Motorcycle"},
    {{'M', 'S'}, "Motorscooter"},
    {{'M', 'V'}, "Multi-wheel"},
    {{'A', 'R'}, "Armored"},
    {{'B', 'R'}, "Beverage rack"},
    {{'L', 'L'}, "Carryall"},
    {{'C', 'B'}, "Chassis"},
    {{'C', 'C'}, "Chassis and cab"},
    {{'C', 'M'}, "Concrete mixer"},
    {{'D', 'P'}, "Dump"},
    {{'F', 'B'}, "Flat-bed or platform"},
    {{'F', 'R'}, "Flatrack"},
    {{'P', 'N'}, "Panel"},
    {{'P', 'K'}, "Pickup"},
    {{'P', 'M'}, "Pickup with camper mounted on the bed"},
    {{'S', 'T'}, "Single-unit truck"},
    {{'T', 'T'}, "Truck tractor"},
    {{'A', 'C'}, "Auto carrier"},
    {{'D', 'Y'}, "Auxiliary dolly"},
    {{'B', 'T'}, "Boat*"},
    {{'C', 'L'}, "Cable reel"},
    {{'C', 'T'}, "Camping*"},
    {{'C', 'G'}, "Converter gear"},
    {{'F', 'T'}, "Fire truck"},
    {{'F', 'B'}, "Flat-bed or platform"},
    {{'T', 'L'}, "Full trailer*"},
    {{'G', 'A'}, "Gondola"},
    {{'G', 'N'}, "Grain"},
    {{'H', 'O'}, "Hopper"},
    {{'H', 'E'}, "Horse"},
    {{'H', 'S'}, "House trailer (mobile home)"},
    {{'L', 'S'}, "Livestock"},
    {{'L', 'P'}, "Logging, pipe or pole"},
    {{'L', 'B'}, "Lowbed or lowboy"},
    {{'R', 'F'}, "Refrigerated van (reefer)"},
    {{'S', 'E'}, "Semi-trailer*"},
    {{'S', 'R'}, "Service"},
    {{'1', 'W'}, "Single wheel"},
    {{'S', 'N'}, "Snowmobile"},
    {{'S', 'T'}, "Stake or rack"},
    {{'T', 'N'}, "Tanker"},
    {{'T', 'E'}, "Tent trailer"},
    {{'U', 'T'}, "Utility"},
    {{'A', 'T'}, "All terrain vehicles"},
    {{'B', 'U'}, "Bus"},
    {{'U', 'N'}, "Unknown"},
};

// A jurisdiction's code and name; all NUL keeps a number unassigned.
struct JurisdictionRecord {
    // Two characters without a NUL. Both being NUL is the mark of an unassigned number, which a
    // search must skip, or a field with two NULs in this place would match it.
    char code[2];
    char name[30];
};
// 2 + 30 bytes. A name may use all 30 and then has no NUL behind it, as "Federated States of
// Micronesia" does, so readers must bound their search for the end by the size of the member.
static_assert(sizeof(JurisdictionRecord) == 32);

// Builds a record from two literals at compile time. Plain initialization would not do for every
// name: a literal of 30 characters has 31 with its terminator, and C++ refuses that for a
// char[30]. The type of the code parameter accepts only an array of three, that is two letters and
// the NUL, so a code literal of another length does not compile. N is deduced from the name and
// counts its terminator.
template <std::size_t N>
constexpr JurisdictionRecord record(const char (&code)[3], const char (&name)[N]) {
    // N - 1 is the length without the terminator: 30 characters give N = 31 and pass, 31
    // characters give N = 32 and stop the build instead of being cut.
    static_assert(N - 1 <= sizeof(JurisdictionRecord::name), "name longer than its record");
    // Clears the whole record first, so the bytes behind a short name are NUL: "Ohio" fills 4 and
    // leaves 26 as padding. The end of the name is found by that padding.
    JurisdictionRecord r{};
    // Only the two letters are taken; the terminator of the literal, code[2], has no place in the
    // record.
    r.code[0] = code[0];
    r.code[1] = code[1];
    // Stopping at i + 1 < N leaves the terminator out. For "Guam", N is 5 and the indices 0 to 3
    // are copied. With a name of 30 characters, copying the terminator too would write past the
    // member.
    for (std::size_t i = 0; i + 1 < N; ++i) {
        r.name[i] = name[i];
    }
    return r;
}

// Holds the place of a number that has no jurisdiction, so that the records after it keep their
// numbers.
inline constexpr JurisdictionRecord Unassigned{};

// A record's number is its index plus 1, so CA08 is the record at index 7, Ontario. Inserting or
// removing a record renumbers those behind it. OT is the only code that stands in all three
// country tables; the search goes through Canada first, so this OT, number 13, answers for the
// others too.
inline constexpr JurisdictionRecord CA_codes_array[13] = {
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

// Numbered like the Canadian table: MX19 is index 18, Nuevo Leon. The code at number 15 is MX
// itself, so MX15 becomes "MXMX" in lettered form. Apart from OT, no code here is found in the
// other two tables, which lets a search by code alone, without the country prefix, give a single
// answer.
inline constexpr JurisdictionRecord MX_codes_array[33] = {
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

// The numbers have gaps, and each gap needs its Unassigned record. US17 is index 16, Illinois;
// without the empty record at 3, Illinois would move to 16 and US17 would give Indiana. The bound
// would not report such a loss, since an array with too few initializers is filled up with all-NUL
// records, which look just like unassigned ones. The last assigned record, OT at 80, is found only
// by its number: a search for its letters stops at Canada's.
inline constexpr JurisdictionRecord US_codes_array[80] = {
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

// clang-format on

}  // namespace described
