// Full-text descriptions of coded values: fuel, body and vehicle codes, vehicle status, new or
// used, the kind of transmission, and jurisdiction codes written out as names.
#include "format/description.h"

#include <cstddef>
#include <cstring>

#include "aamva/header.h"
#include "format/jurisdiction.h"
#include "plugin/host.h"

namespace {

constexpr std::size_t IdLength = 3;
constexpr std::size_t TextWidth = 50;

// Elements that hold a jurisdiction code, written out as the jurisdiction's name.
constexpr char state_formatting_array[7][IdLength] = {
    {'R', 'B', 'L'}, {'N', 'A', 'U'}, {'M', 'A', 'I'}, {'I', 'A', 'N'},
    {'T', 'P', 'J'}, {'N', 'A', 'P'}, {'T', 'A', 'C'},
};
static_assert(sizeof state_formatting_array == 7 * 3);

// New or used (TAW) and the kind of transmission (VAC): each text begins with its code letter.
struct LetterRecord {
    char id[IdLength];
    char entry[2][10];
};
static_assert(sizeof(LetterRecord) == 23);
constexpr LetterRecord tac_vaw_fulltext_array[2] = {
    {{'T', 'A', 'W'}, {"New", "Used"}},
    {{'V', 'A', 'C'}, {"Automatic", "Manual"}},
};
static_assert(sizeof tac_vaw_fulltext_array == 2 * 23);

// Vehicle status, by number from 1.
constexpr char vas_fulltext_array[4][25] = {
    "Stolen",
    "Sold out of State",
    "Donated",
    "Repossessed",
};
static_assert(sizeof vas_fulltext_array == 4 * 25);

// Fuel, by its one-letter code.
struct LetterCodeRecord {
    char code;
    char text[TextWidth];
};
static_assert(sizeof(LetterCodeRecord) == 51);
constexpr LetterCodeRecord van_fulltext_array[11] = {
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
static_assert(sizeof van_fulltext_array == 11 * 51);

// Vehicle (VBB) and body (VAO) types, by their two-character codes; the first record of a code
// that stands twice wins.
struct CodePairRecord {
    char code[2];
    char text[TextWidth];
};
static_assert(sizeof(CodePairRecord) == 52);
constexpr CodePairRecord vbb_fulltext_array[31] = {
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
static_assert(sizeof vbb_fulltext_array == 31 * 52);

constexpr CodePairRecord vao_fulltext_array[70] = {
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
static_assert(sizeof vao_fulltext_array == 70 * 52);

constexpr char DataCorrupted[] = "Data corrupted.";

bool sameId(const char* id, const char* other) {
    return std::memcmp(id, other, IdLength) == 0;
}

// Writes a slot's text, up to its first NUL, over the field.
void writeText(CodeUnit* field, std::uint32_t* length, const char* text, std::size_t width) {
    std::uint32_t n = 0;
    for (; n < width && text[n] != '\0'; ++n) {
        field[n] = static_cast<unsigned char>(text[n]);
    }
    *length = n;
}

bool matchesCodePair(const CodeUnit* field, const CodePairRecord& record) {
    return field[0] == static_cast<unsigned char>(record.code[0]) &&
           field[1] == static_cast<unsigned char>(record.code[1]);
}

template <std::size_t N>
void describeCodePair(CodeUnit* field, std::uint32_t* length, const CodePairRecord (&table)[N]) {
    if (*length != 2) {
        return;
    }
    for (const CodePairRecord& record : table) {
        if (matchesCodePair(field, record)) {
            writeText(field, length, record.text, TextWidth);
            return;
        }
    }
}

}  // namespace

void fullTextDescription(CodeUnit* field, std::uint32_t* length, const char* id) {
    for (const char* state : state_formatting_array) {
        if (sameId(id, state)) {
            getStateDesc(field, length, 1);
            return;
        }
    }

    for (const LetterRecord& record : tac_vaw_fulltext_array) {
        if (!sameId(id, record.id)) {
            continue;
        }
        if (*length == 0) {
            return;
        }
        for (const char* entry : record.entry) {
            if (field[0] == static_cast<unsigned char>(entry[0])) {
                writeText(field, length, entry, sizeof record.entry[0]);
                return;
            }
        }
        return;
    }

    if (sameId(id, "VAS")) {
        const std::int32_t n = ShortArray2Int(field, *length);
        if (n >= 1 && n <= 4) {
            writeText(field, length, vas_fulltext_array[n - 1], sizeof vas_fulltext_array[0]);
        } else {
            consoleText(DataCorrupted);
        }
        return;
    }

    if (sameId(id, "VAN")) {
        if (*length == 1) {
            for (const LetterCodeRecord& record : van_fulltext_array) {
                if (field[0] == static_cast<unsigned char>(record.code)) {
                    writeText(field, length, record.text, TextWidth);
                    return;
                }
            }
        }
        consoleText(DataCorrupted);
        return;
    }

    if (sameId(id, "VBB")) {
        describeCodePair(field, length, vbb_fulltext_array);
    } else if (sameId(id, "VAO")) {
        describeCodePair(field, length, vao_fulltext_array);
    }
}
