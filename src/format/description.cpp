// Full-text descriptions of coded values: fuel, body and vehicle codes, vehicle status, new or
// used, the kind of transmission, and jurisdiction codes written out as names.
#include "format/description.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "aamva/catalogue.h"
#include "aamva/header.h"
#include "format/jurisdiction.h"
#include "format/packed_texts.h"
#include "plugin/console_texts.h"
#include "plugin/host_services.h"

namespace {

constexpr std::size_t IdLength = 3;
// The room the caller leaves for a description: the longest text may be no longer.
constexpr std::size_t LongestDescription = 48;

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

// Fuel (VAN), by its one-letter code, as written; packed below.
constexpr CodedText van_records[] = {
    {"A", "Gasohol"},
    {"C", "Compressed Natural Gas"},
    {"D", "Diesel"},
    {"E", "Electric"},
    {"G", "Gasoline"},
    {"H", "Hybrid"},
    {"K", "Kerosene"},
    {"L", "Liquefied Petroleum Gas (Butane & Propane) Gases"},
    {"N", "Liquefied Natural Gas"},
    {"S", "Steam"},
    {"O", "Other"},
};
static_assert(std::size(van_records) == 11 && codesFit(van_records, 1));
static_assert(longestText(van_records) <= LongestDescription);

// Vehicle types (VBB), by their two-character codes, as written; packed below.
constexpr CodedText vbb_records[] = {
    {"AU", "Automobile"},
    {"BU", "Bus"},
    {"BV", "Van-pool bus for 7-15 occupants"},
    {"CG", "Converter gear"},
    {"CH", "Motor Coach / DPU Vehicle"},
    {"DB", "Double Bottom"},
    {"DL", "Dollies"},
    {"DT", "Dump Truck"},
    {"FT", "Full Trailer"},
    {"GN", "Gooseneck"},
    {"LM", "Limo / Public Livery"},
    {"MB", "Modular Building Section"},
    {"MC", "Motorcycle"},
    {"MH", "Mobile Home"},
    {"MS", "Modular Section"},
    {"MT", "Mobil Home Toter"},
    {"OT", "Other Vehicle"},
    {"PU", "Power Unit"},
    {"RT", "Road Truck"},
    {"SB", "School Bus"},
    {"SQ", "School Pupil van or wagon for up to 9 occupants"},
    {"ST", "Semi-tailer"},
    {"TA", "Truck with any trailer"},
    {"TC", "Truck combination"},
    {"TK", "Single-unit truck"},
    {"TL", "Full trailer"},
    {"TR", "Tractor"},
    {"TS", "Truck with any semi-trailer"},
    {"TT", "Truck transfer"},
    {"TU", "Truck"},
    {"UN", "Undercarriage"},
};
static_assert(std::size(vbb_records) == 31 && codesFit(vbb_records, 2));
static_assert(longestText(vbb_records) <= LongestDescription);

// Body types (VAO), by their two-character codes, as written; the first record of a code that
// stands twice wins. Packed below.
constexpr CodedText vao_records[] = {
    {"AM", "Ambulance"},
    {"CH", "Coach"},
    {"CV", "Convertible"},
    {"CP", "Coupe"},
    {"HT", "Hardtop"},
    {"2T", "Hardtop, 2-door"},
    {"4T", "Hardtop, 4-door"},
    {"HB", "Hatchback/Fastback"},
    {"2H", "Hatchback, 2-door"},
    {"4H", "Hatchback, 4-door"},
    {"HR", "Hearse"},
    {"LM", "Limousine"},
    {"OP", "Open body"},
    {"RH", "Retractable hardtop"},
    {"RD", "Roadster"},
    {"SD", "Sedan"},
    {"2D", "Sedan, 2-door"},
    {"4D", "Sedan, 4-door"},
    {"SW", "Station wagon"},
    {"TO", "Touring car"},
    {"MK", "Mini-bike"},
    {"MY", "Minicycle"},
    {"MD", "Moped"},
    {"MB", "Motorbike"},
    {"MC", "Motorcycle"},
    {"MS", "Motorscooter"},
    {"MV", "Multi-wheel"},
    {"AR", "Armored"},
    {"BR", "Beverage rack"},
    {"LL", "Carryall"},
    {"CB", "Chassis"},
    {"CC", "Chassis and cab"},
    {"CM", "Concrete mixer"},
    {"DP", "Dump"},
    {"FB", "Flat-bed or platform"},
    {"FR", "Flatrack"},
    {"PN", "Panel"},
    {"PK", "Pickup"},
    {"PM", "Pickup with camper mounted on the bed"},
    {"ST", "Single-unit truck"},
    {"TT", "Truck tractor"},
    {"AC", "Auto carrier"},
    {"DY", "Auxiliary dolly"},
    {"BT", "Boat*"},
    {"CL", "Cable reel"},
    {"CT", "Camping*"},
    {"CG", "Converter gear"},
    {"FT", "Fire truck"},
    {"FB", "Flat-bed or platform"},
    {"TL", "Full trailer*"},
    {"GA", "Gondola"},
    {"GN", "Grain"},
    {"HO", "Hopper"},
    {"HE", "Horse"},
    {"HS", "House trailer (mobile home)"},
    {"LS", "Livestock"},
    {"LP", "Logging, pipe or pole"},
    {"LB", "Lowbed or lowboy"},
    {"RF", "Refrigerated van (reefer)"},
    {"SE", "Semi-trailer*"},
    {"SR", "Service"},
    {"1W", "Single wheel"},
    {"SN", "Snowmobile"},
    {"ST", "Stake or rack"},
    {"TN", "Tanker"},
    {"TE", "Tent trailer"},
    {"UT", "Utility"},
    {"AT", "All terrain vehicles"},
    {"BU", "Bus"},
    {"UN", "Unknown"},
};
static_assert(std::size(vao_records) == 70 && codesFit(vao_records, 2));
static_assert(longestText(vao_records) <= LongestDescription);

// The three tables' texts encoded together, so that they share their pairs.
constexpr auto description_rows = joinRows(van_records, vbb_records, vao_records);
constexpr auto description_encoding =
    encodeTexts<poolSize(description_rows.rows)>(description_rows.rows);
static_assert(description_encoding.plain);
constexpr auto description_pairs = pairsOf<description_encoding.pairCount>(description_encoding);
// Fuel (VAN), by its one-letter code.
constexpr std::size_t van_first = 0;
constexpr auto van_fulltext_array =
    packTexts<1, encodedBefore(description_encoding, van_first + std::size(van_records)) -
                     encodedBefore(description_encoding, van_first)>(
        van_records, description_encoding, van_first);
// Vehicle types (VBB), by their two-character codes.
constexpr std::size_t vbb_first = std::size(van_records);
constexpr auto vbb_fulltext_array =
    packTexts<2, encodedBefore(description_encoding, vbb_first + std::size(vbb_records)) -
                     encodedBefore(description_encoding, vbb_first)>(
        vbb_records, description_encoding, vbb_first);
// Body types (VAO), by their two-character codes.
constexpr std::size_t vao_first = std::size(van_records) + std::size(vbb_records);
constexpr auto vao_fulltext_array =
    packTexts<2, encodedBefore(description_encoding, vao_first + std::size(vao_records)) -
                     encodedBefore(description_encoding, vao_first)>(
        vao_records, description_encoding, vao_first);

constexpr char DataCorrupted[] = "Data corrupted.";

// Writes a slot's text, up to its first NUL, over the field.
void writeText(CodeUnit* field, std::uint32_t* length, const char* text, std::size_t width) {
    std::uint32_t n = 0;
    for (; n < width && text[n] != '\0'; ++n) {
        field[n] = static_cast<unsigned char>(text[n]);
    }
    *length = n;
}

// A two-unit field becomes the text of the first record with its code; any other is left.
void describeCodePair(CodeUnit* field, std::uint32_t* length, const char (*codes)[2],
                      std::size_t rows, const std::uint8_t* lengths, const std::uint8_t (*pairs)[2],
                      const std::uint8_t* pool) {
    if (*length != 2) {
        return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        if (field[0] == static_cast<unsigned char>(codes[r][0]) &&
            field[1] == static_cast<unsigned char>(codes[r][1])) {
            writePackedText(field, length, lengths, pairs, pool, r);
            return;
        }
    }
}

template <typename Table>
void describeCodePair(CodeUnit* field, std::uint32_t* length, const Table& table) {
    describeCodePair(field, length, table.code, std::size(table.code), table.length,
                     description_pairs.pair, table.pool);
}

}  // namespace

void fullTextDescription(CodeUnit* field, std::uint32_t* length, const char* id) {
    for (const char* state : state_formatting_array) {
        if (sameIdentifier(id, state)) {
            getStateDesc(field, length, 1);
            return;
        }
    }

    for (const LetterRecord& record : tac_vaw_fulltext_array) {
        if (!sameIdentifier(id, record.id)) {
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

    if (sameIdentifier(id, "VAS")) {
        const std::int32_t n = ShortArray2Int(field, *length);
        if (n >= 1 && n <= 4) {
            writeText(field, length, vas_fulltext_array[n - 1], sizeof vas_fulltext_array[0]);
        } else {
            consoleText<DataCorrupted>();
        }
        return;
    }

    if (sameIdentifier(id, "VAN")) {
        if (*length == 1) {
            for (std::size_t r = 0; r < std::size(van_fulltext_array.code); ++r) {
                if (field[0] == static_cast<unsigned char>(van_fulltext_array.code[r][0])) {
                    writePackedText(field, length, van_fulltext_array.length,
                                    description_pairs.pair, van_fulltext_array.pool, r);
                    return;
                }
            }
        }
        consoleText<DataCorrupted>();
        return;
    }

    if (sameIdentifier(id, "VBB")) {
        describeCodePair(field, length, vbb_fulltext_array);
    } else if (sameIdentifier(id, "VAO")) {
        describeCodePair(field, length, vao_fulltext_array);
    }
}
