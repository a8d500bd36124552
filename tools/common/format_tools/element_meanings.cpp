// What each element identifier and subfile type holds, in plain words.
#include "element_meanings.h"

namespace tools {
namespace {

// Finds plain words for element identifiers and subfile types in two constant tables. Both lookups
// walk their table from the top, compare the whole key and return the words of the first row that
// matches, or an empty view when none does. The views point at string literals, so they stay valid
// for as long as the program runs, and callers may keep them without copying.
struct Meaning {
    // Matched in full and by case: VAD is found, while vad and VA are not.
    std::string_view id;
    // Set in the middle of a sentence, as in "registration (RG) element RAG, registration expiry
    // date", so a phrase has no full stop and no capital except in an abbreviation or name.
    std::string_view words;
};

// Every identifier the field codes name, once: an identifier means the same in each subfile it
// stands in. Kept in identifier order.
constexpr Meaning ElementMeanings[] = {
    {"BBC", "owner's business name"},
    {"FUL", "fuel type as registered"},
    {"IAN", "inspection station address (street@line 2@city@jurisdiction@ZIP)"},
    {"IEG", "IRP account number"},
    {"IFI", "inspection facility number"},
    {"IFJ", "IRP fleet expiry date"},
    {"IIN", "inspector identification number"},
    {"INC", "inspection certificate number"},
    {"INP", "inspection sticker number"},
    {"IPD", "inspection period and decal code"},
    {"ISC", "inspection type code"},
    {"ISN", "inspection station number"},
    {"LAA", "first lienholder's name"},
    {"LAF", "first lienholder's address"},
    {"MAA", "motor carrier's name"},
    {"MAI", "motor carrier's jurisdiction"},
    {"MAK", "motor carrier's street address"},
    {"MAL", "motor carrier's city"},
    {"MAN", "motor carrier identification number (USDOT)"},
    {"MAO", "motor carrier's ZIP or postal code"},
    {"NAA", "first owner's full name (last@first@middle)"},
    {"NAB", "first owner's last name"},
    {"NAC", "first owner's first name"},
    {"NAD", "first owner's middle name"},
    {"NAE", "second owner's full name (last@first@middle)"},
    {"NAF", "second owner's last name"},
    {"NAG", "second owner's first name"},
    {"NAH", "second owner's middle name"},
    {"NAM", "owner's mailing street address"},
    {"NAN", "owner's mailing address, second line"},
    {"NAO", "owner's mailing city"},
    {"NAP", "owner's mailing jurisdiction"},
    {"NAQ", "owner's mailing ZIP or postal code"},
    {"NAR", "owner's residence street address"},
    {"NAS", "owner's residence address, second line"},
    {"NAT", "owner's residence city"},
    {"NAU", "owner's residence jurisdiction"},
    {"NAV", "owner's residence ZIP or postal code"},
    {"NAX", "first owner's driver licence number"},
    {"NAY", "second owner's driver licence number"},
    {"NBA", "first owner's customer number"},
    {"NBB", "second owner's customer number"},
    {"ORI", "odometer reading at inspection"},
    {"RAD", "IRP fleet number"},
    {"RAF", "registration effective date"},
    {"RAG", "registration expiry date"},
    {"RAM", "registration plate number"},
    {"RAP", "registration period in months"},
    {"RAU", "IRP unit number"},
    {"RBB", "registration issue date"},
    {"RBC", "IRP registrant's name"},
    {"RBD", "first registrant's name"},
    {"RBE", "second registrant's name"},
    {"RBI", "registrant's street address"},
    {"RBK", "registrant's city"},
    {"RBL", "registrant's jurisdiction"},
    {"RBM", "registrant's ZIP or postal code"},
    {"RBT", "registration decal year"},
    {"RBU", "registration window decal number"},
    {"TAA", "title number"},
    {"TAC", "title issuing jurisdiction"},
    {"TAF", "odometer reading at transfer"},
    {"TAG", "title brand"},
    {"TAH", "odometer disclosure date"},
    {"TAI", "odometer reading on the previous title"},
    {"TAU", "vehicle purchase date"},
    {"TAV", "title issue date"},
    {"TAW", "new or used vehicle indicator"},
    {"TAY", "title type"},
    {"TAZ", "previous title number"},
    {"TPJ", "previous title jurisdiction"},
    {"VAA", "vehicle series"},
    {"VAB", "vehicle trim"},
    {"VAC", "transmission type"},
    {"VAD", "vehicle identification number (VIN)"},
    {"VAE", "number of cylinders"},
    {"VAF", "number of doors"},
    {"VAG", "vehicle manufacture date"},
    {"VAH", "vehicle shipping weight"},
    {"VAI", "vehicle first sale date"},
    {"VAJ", "vehicle import date"},
    {"VAK", "vehicle make"},
    {"VAL", "vehicle model year"},
    {"VAM", "vehicle model"},
    {"VAN", "fuel type"},
    {"VAO", "body style"},
    {"VAP", "vehicle main colour"},
    {"VAQ", "engine horsepower"},
    {"VAR", "vehicle second colour"},
    {"VAS", "vehicle status"},
    {"VAT", "vehicle unladen weight"},
    {"VAU", "number of seats"},
    {"VAV", "gross vehicle weight"},
    {"VAW", "engine displacement"},
    {"VAX", "vehicle length"},
    {"VAY", "vehicle width"},
    {"VAZ", "vehicle height"},
    {"VBA", "number of wheels"},
    {"VBB", "vehicle type"},
    {"VBC", "number of axles"},
    {"VBD", "vehicle weight class"},
    {"VPC", "registration plate type"},
};

// Keyed by the two letters of a subfile type, where Meaning has three-character identifiers.
struct SubfileWords {
    std::string_view type;
    std::string_view words;
};

// The order of rows does not affect the lookup, as a type stands here once. If the field codes
// gain a subfile type, it needs a row too, or the explanation of its fields shows nothing before
// the type in brackets.
constexpr SubfileWords SubfileNames[] = {
    {"TD", "title"},          {"RG", "registration"},   {"MC", "motor cab card"},
    {"IR", "IRP registrant"}, {"VS", "vehicle safety"}, {"OW", "vehicle owner"},
    {"VH", "vehicle"},
};

}  // namespace

// The search does not rely on the identifier order of the table, so a row out of place would still
// be found; of two rows with the same identifier the upper one would win. An empty `id` matches no
// row.
std::string_view elementMeaning(std::string_view id) {
    for (const Meaning& m : ElementMeanings) {
        // Compares lengths and characters, not addresses, so an identifier put together at run
        // time matches its literal.
        if (m.id == id) {
            return m.words;
        }
    }
    // Not treated as an error: fieldWords would then end its sentence after the comma, which is
    // how an identifier without a row shows up.
    return {};
}

// Works like elementMeaning on the shorter table: VH runs to the last row and gives "vehicle",
// while VX passes that row too and gives the empty view.
std::string_view subfileName(std::string_view type) {
    for (const SubfileWords& s : SubfileNames) {
        if (s.type == type) {
            return s.words;
        }
    }
    return {};
}

}  // namespace tools
