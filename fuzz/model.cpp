/*
 * Generates and mutates structured random input: barcodes, format strings, data-edit cases and
 * programming sequences. Random choices are drawn from the generator the caller passes in. A
 * barcode exists as a model of subfiles and elements, which the mutator edits; serialize turns the
 * model into code units with computed designators, and parse rebuilds a model from such units.
 * Format strings are built from three-character tokens, which the programming items reuse. Edit
 * cases and item lists have a flat byte form with a reader and a writer each, so they can be
 * stored and loaded again.
 */
#include "model.h"

#include <algorithm>
#include <cstring>

#include "config/validation.h"

namespace fuzz {

namespace {

// The index into this table is also the row index into Identifiers, so both must keep the same
// order. The count of seven is repeated in typeIndexOf and in the calls that pick a type, which
// have to change with it.
constexpr const char* KnownTypes[7] = {"TD", "RG", "MC", "IR", "VS", "OW", "VH"};

// Element identifiers of each known subfile type, in the order of its field codes.
constexpr const char* Identifiers[7] = {
    "TACTAATAVVALVAKVADTAFTAUNAANAENARNATNAUNAVTAGTPJTAZTAYVAOTAHTAWLAALAFVAMTAIBBCVBD",
    "RBBRAGRAMRBDRBERBIRBKRBLRBMVADVAKVALVAORBTRBUVPCFULVBCVATVAMBBCVBD",
    "MANMAAMAKMALMAIMAO",
    "RBCRBIRBKRBLRBMIEGVADVALVAKVBBVBCRAPRBTIFJRAMRADRAFRAGVATRAU",
    "ISNIINVAKVALVAOORIIANIPDIFIINCINPISCINCINP",
    "NAANABNACNADNAENAFNAGNAHNARNASNATNAUNAVNAMNANNAONAPNAQNAXNAYNBANBB",
    "VAAVABVACVADVAEVAFVAGVAHVAIVAJVAKVALVAMVANVAOVAPVAQVARVASVATVAUVAVVAWVAXVAYVAZVBAVBBVBC",
};

// Values of the kinds the formatting operations read: dates, distances and weights,
// displacements, jurisdictions, names, addresses, codes with descriptions.
const std::vector<std::string>& valuePool() {
    // Built on the first call and shared by later ones, which is why the function can hand out a
    // reference.
    static const std::vector<std::string> pool = {
        "",
        "0",
        "5",
        "05",
        "00000",
        "0012345",
        "123456",
        "1234567890",
        "123456789",
        "20240131",
        "01312024",
        "2024",
        "202401",
        "0131",
        "19991231",
        "00000000",
        "99999999",
        "12345KM",
        "12345MI",
        "0350",
        "350",
        "5.7",
        "5.7L",
        "5700CC",
        "350CI",
        "2500",
        "2500LB",
        "1134KG",
        "CA",
        "NY",
        "ON",
        "QC",
        "XX",
        "MX",
        "06",
        "36",
        "99",
        "SMITH,JOHN,ALBERT",
        "SMITH,JOHN",
        "SMITH",
        ",,",
        "DOE JANE",
        "12 MAIN ST,APT 4,ALBANY,NY,12207",
        "PO BOX 12",
        "1G1ZT53826F109149",
        "4T1BF1FK5CU123456",
        "   0012",
        "0001234",
        "1,234",
        "12.5",
        "-1",
        "+7",
        "A",
        "Z",
        "N",
        "Y",
        "T",
        "V",
        "S",
        "C",
        "2D",
        "4D",
        "SD",
        "PK",
        "TK",
        "BK",
        "GR",
        "RD",
        "WHI",
        "01",
        "02",
        "10",
        "11",
        "AB",
        "ABC",
        "1A",
        "@",
        "\x1e",
        "VAL",
        "NAA",
        "RBT",
        "VBC",
        "VAM",
        "TAF",
        "TAI",
    };
    return pool;
}

// Gives 0 to count - 1. The count must be positive, since zero would be a division by zero;
// callers with a possibly empty container check it first or add one.
int pick(Rng& rng, int count) {
    return static_cast<int>(rng() % static_cast<unsigned>(count));
}
// The draw is 0 to 99, so 0 percent never succeeds and 100 percent always does.
bool chance(Rng& rng, int percent) {
    return pick(rng, 100) < percent;
}

// Five in a hundred identifiers are three arbitrary capitals. The rest come from the table, mostly
// from the row of the given type and otherwise from a random row, so identifiers also turn up in
// subfiles they do not belong to. A typeIndex of -1 goes straight to a random row.
Units randomIdentifier(Rng& rng, int typeIndex) {
    if (chance(rng, 5)) {
        Units id(3);
        for (auto& u : id) {
            u = static_cast<std::uint16_t>('A' + pick(rng, 26));
        }
        return id;
    }
    const int t = typeIndex >= 0 && chance(rng, 85) ? typeIndex : pick(rng, 7);
    const char* ids = Identifiers[t];
    // Identifiers are packed without separators, three characters each, so a row's length must be
    // a multiple of three. In the RG row, k = 1 starts at character 3 and gives "RAG".
    const int k = pick(rng, static_cast<int>(std::strlen(ids) / 3));
    return units(std::string(ids + 3 * k, 3));
}

// Six in ten values come from the pool, two are short runs of digits and capitals, one is
// arbitrary units and one is a long run of a single character. Only the arbitrary kind filters out
// the separators. The others can contain one once a mutation has made it an ordinary character
// such as a comma, and the element then splits in two when the barcode is read.
Units randomValue(Rng& rng, std::uint16_t separator, std::uint16_t terminator) {
    const int kind = pick(rng, 10);
    Units value;
    if (kind < 6) {
        const auto& pool = valuePool();
        value = units(pool[static_cast<std::size_t>(pick(rng, static_cast<int>(pool.size())))]);
    } else if (kind < 8) {
        const int n = pick(rng, 14);
        for (int i = 0; i < n; ++i) {
            value.push_back(static_cast<std::uint16_t>(chance(rng, 70) ? '0' + pick(rng, 10)
                                                                       : 'A' + pick(rng, 26)));
        }
    } else if (kind < 9) {
        // Anything but the two characters that would end the element.
        const int n = pick(rng, 24);
        for (int i = 0; i < n; ++i) {
            std::uint16_t u = static_cast<std::uint16_t>(pick(rng, 256));
            if (chance(rng, 3)) {
                u = static_cast<std::uint16_t>(rng());
            }
            // Dropped units are not replaced, so the value may end up shorter than n.
            if (u != separator && u != terminator) {
                value.push_back(u);
            }
        }
    } else {
        // Long values reach the limits of the subfile scratch and of the output.
        const int n = 40 + pick(rng, 460);
        const std::uint16_t fill = static_cast<std::uint16_t>(chance(rng, 50) ? '0' : 'A');
        value.assign(static_cast<std::size_t>(n), fill);
    }
    return value;
}

// Identifier and value are joined with nothing between them; the value starts at index 3.
Units randomElement(Rng& rng, int typeIndex, std::uint16_t separator, std::uint16_t terminator) {
    Units element = randomIdentifier(rng, typeIndex);
    const Units value = randomValue(rng, separator, terminator);
    element.insert(element.end(), value.begin(), value.end());
    return element;
}

// Compares whole 16-bit units, so 0x0154 does not count as 'T' (0x54) although the low bytes
// agree. Returns -1 for an unknown type, which randomIdentifier accepts.
int typeIndexOf(const std::uint16_t type[2]) {
    for (int t = 0; t < 7; ++t) {
        if (type[0] == static_cast<unsigned char>(KnownTypes[t][0]) &&
            type[1] == static_cast<unsigned char>(KnownTypes[t][1])) {
            return t;
        }
    }
    return -1;
}

SubfileModel randomSubfile(Rng& rng, std::uint16_t separator, std::uint16_t terminator) {
    SubfileModel subfile;
    const int t = pick(rng, 7);
    if (chance(rng, 8)) {
        subfile.type[0] = static_cast<std::uint16_t>('A' + pick(rng, 26));
        subfile.type[1] = static_cast<std::uint16_t>('A' + pick(rng, 26));
    } else {
        subfile.type[0] = static_cast<unsigned char>(KnownTypes[t][0]);
        subfile.type[1] = static_cast<unsigned char>(KnownTypes[t][1]);
    }
    // One to eight elements. The type index is looked up from the stored type instead of reusing
    // t, because two random letters may form an unknown type or happen to form a known one.
    const int n = 1 + pick(rng, 8);
    for (int i = 0; i < n; ++i) {
        subfile.elements.push_back(
            randomElement(rng, typeIndexOf(subfile.type), separator, terminator));
    }
    return subfile;
}

// Appends exactly the given number of digits, padded with zeros, and clamps what does not fit:
// with four digits 39 becomes "0039", -461 becomes "0000" and 12000 becomes "9999". The fixed
// width keeps the header fields at the positions parse expects. Any width other than four gets the
// two-digit limit.
void putNumber(Units* out, long value, int digits) {
    value = std::clamp(value, 0L, digits == 4 ? 9999L : 99L);
    Units text(static_cast<std::size_t>(digits));
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>('0' + value % 10);
        value /= 10;
    }
    out->insert(out->end(), text.begin(), text.end());
}

// The caller must make sure that at + digits lies within the data. On failure, value holds what
// was read before the offending unit, so it is usable only when the result is true.
bool readNumber(const Units& data, std::size_t at, std::size_t digits, long* value) {
    *value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint16_t u = data[at + i];
        if (u < '0' || u > '9') {
            return false;
        }
        *value = *value * 10 + (u - '0');
    }
    return true;
}

// Writes the low byte only, in upper case: 0x8C gives "8C".
std::string hex2(unsigned value) {
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string{digits[(value >> 4) & 15], digits[value & 15]};
}

}  // namespace

// Iterating as unsigned char keeps bytes from 0x80 up from being sign-extended: 0xFF becomes
// 0x00FF, not 0xFFFF. Zero bytes are kept.
Units units(const std::string& bytes) {
    Units out;
    for (const unsigned char c : bytes) {
        out.push_back(c);
    }
    return out;
}

// ---- Barcodes ----

Units serialize(const BarcodeModel& barcode) {
    // The count field has two digits, so subfiles after the 99th are left out.
    const std::size_t count = std::min<std::size_t>(barcode.subfiles.size(), 99);
    Units out = {'@',
                 barcode.elementSeparator,
                 barcode.recordSeparator,
                 barcode.segmentTerminator,
                 'A',
                 'A',
                 'M',
                 'V',
                 'A'};
    Units iin = barcode.iin;
    // Forcing six and two units here keeps the fixed header at 19 units: 9 up to the end of
    // "AAMVA", then 6, 2 and 2 for the count. The offsets below and the indexes in parse rely on
    // it.
    iin.resize(6, '0');
    Units version = barcode.version;
    version.resize(2, '0');
    out.insert(out.end(), iin.begin(), iin.end());
    out.insert(out.end(), version.begin(), version.end());
    putNumber(&out, static_cast<long>(count), 2);

    Units bodies;
    // The first body follows the header and the designators, each of which takes 10 units: type 2,
    // offset 4, length 4. With two subfiles it starts at 39.
    long offset = static_cast<long>(19 + 10 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const SubfileModel& subfile = barcode.subfiles[i];
        Units body = {subfile.type[0], subfile.type[1]};
        // Separators go between elements only. A subfile without elements is just type and
        // terminator, 3 units, the shortest length parse accepts.
        for (std::size_t e = 0; e < subfile.elements.size(); ++e) {
            if (e != 0) {
                body.push_back(barcode.elementSeparator);
            }
            body.insert(body.end(), subfile.elements[e].begin(), subfile.elements[e].end());
        }
        body.push_back(barcode.segmentTerminator);
        out.push_back(subfile.type[0]);
        out.push_back(subfile.type[1]);
        // A lie changes only the printed number. With a body of 20 units at 39 and an offsetLie of
        // 2, the designator says 0041 while the next body is still counted from 59.
        putNumber(&out, offset + subfile.offsetLie, 4);
        putNumber(&out, static_cast<long>(body.size()) + subfile.lengthLie, 4);
        offset += static_cast<long>(body.size());
        bodies.insert(bodies.end(), body.begin(), body.end());
    }
    out.insert(out.end(), bodies.begin(), bodies.end());
    out.insert(out.end(), barcode.trailer.begin(), barcode.trailer.end());
    return out;
}

// Rebuilds a model from units laid out as serialize writes them. The caller's model is assigned
// only at the end, so a failed parse leaves it untouched. Offsets are used to find the bodies but
// not stored, so writing the model again places the bodies back to back, and units that no
// designator covers are lost unless they belong to the trailer.
bool parse(const Units& data, BarcodeModel* barcode) {
    // The size check comes first because the fixed header fields below are read without further
    // checks.
    if (data.size() < 19 || data[0] != '@') {
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        if (data[4 + static_cast<std::size_t>(i)] != static_cast<unsigned char>("AAMVA"[i])) {
            return false;
        }
    }
    long count = 0;
    // The second condition covers the whole designator table, so the loop can read its ten units
    // per entry freely. A count of zero is accepted and gives a model without subfiles.
    if (!readNumber(data, 17, 2, &count) ||
        19 + 10 * static_cast<std::size_t>(count) > data.size()) {
        return false;
    }
    BarcodeModel out;
    out.elementSeparator = data[1];
    out.recordSeparator = data[2];
    out.segmentTerminator = data[3];
    out.iin.assign(data.begin() + 9, data.begin() + 15);
    out.version.assign(data.begin() + 15, data.begin() + 17);
    std::size_t end = 19 + 10 * static_cast<std::size_t>(count);
    for (long i = 0; i < count; ++i) {
        const std::size_t at = 19 + 10 * static_cast<std::size_t>(i);
        long offset = 0;
        long length = 0;
        // The digits must be read before length and offset are tested. A length of at least 3
        // leaves room for type and terminator and keeps last from falling below first. Both
        // numbers are at most 9999, so the sum cannot overflow.
        if (!readNumber(data, at + 2, 4, &offset) || !readNumber(data, at + 6, 4, &length) ||
            length < 3 || static_cast<std::size_t>(offset + length) > data.size()) {
            return false;
        }
        SubfileModel subfile;
        subfile.type[0] = data[at];
        subfile.type[1] = data[at + 1];
        // The elements between the type and the terminator; a body that does not end with the
        // terminator gets one when it is written again.
        const std::size_t first = static_cast<std::size_t>(offset) + 2;
        // The final unit of the body is left out whatever it is. A body at offset 29 with length
        // 10 has its elements in units 31 to 37.
        const std::size_t last = static_cast<std::size_t>(offset + length) - 1;
        Units element;
        for (std::size_t k = first; k < last; ++k) {
            if (data[k] == out.elementSeparator) {
                subfile.elements.push_back(element);
                element.clear();
            } else {
                element.push_back(data[k]);
            }
        }
        // The last element has no separator after it and is added here. This also gives a body of
        // length 3 one empty element, which serializes to the same 3 units.
        subfile.elements.push_back(element);
        out.subfiles.push_back(subfile);
        // Tracks the furthest end, since designators need not list the bodies in order. It starts
        // at the end of the designator table, so with no subfiles the trailer begins there.
        end = std::max(end, static_cast<std::size_t>(offset + length));
    }
    out.trailer.assign(data.begin() + static_cast<std::ptrdiff_t>(end), data.end());
    // Keeps at most 64 units after the last body, so the model stays small when a long input
    // follows a short barcode.
    if (out.trailer.size() > 64) {
        out.trailer.resize(64);
    }
    *barcode = out;
    return true;
}

BarcodeModel randomBarcode(Rng& rng) {
    BarcodeModel barcode;
    // One to four subfiles. The separators are the model's defaults and are passed on so that
    // arbitrary values can avoid them.
    const int n = 1 + pick(rng, 4);
    for (int i = 0; i < n; ++i) {
        barcode.subfiles.push_back(
            randomSubfile(rng, barcode.elementSeparator, barcode.segmentTerminator));
    }
    return barcode;
}

// Applies one randomly chosen change to one subfile or to the barcode as a whole. A model without
// subfiles just gets a new one, because the code below needs a subfile to work on. Some choices
// can leave the model as it was, such as removing an element from a subfile that has none.
void mutateBarcode(BarcodeModel* b, Rng& rng) {
    auto& subfiles = b->subfiles;
    if (subfiles.empty()) {
        subfiles.push_back(randomSubfile(rng, b->elementSeparator, b->segmentTerminator));
        return;
    }
    SubfileModel& s =
        subfiles[static_cast<std::size_t>(pick(rng, static_cast<int>(subfiles.size())))];
    const int t = typeIndexOf(s.type);
    // Picks a random element on each call, adding one first if the subfile has none. Adding may
    // move the elements in memory, so a reference from an earlier call stays valid only if the
    // list was not empty.
    auto element = [&]() -> Units& {
        if (s.elements.empty()) {
            s.elements.push_back(randomElement(rng, t, b->elementSeparator, b->segmentTerminator));
        }
        return s.elements[static_cast<std::size_t>(pick(rng, static_cast<int>(s.elements.size())))];
    };
    switch (pick(rng, 16)) {
        case 0: {  // a new value for an element
            Units& e = element();
            // Keeps the identifier and replaces the rest. An element already shorter than three
            // units keeps what it has, and the new value then runs into the identifier's place.
            e.resize(std::min<std::size_t>(e.size(), 3));
            const Units v = randomValue(rng, b->elementSeparator, b->segmentTerminator);
            e.insert(e.end(), v.begin(), v.end());
            break;
        }
        case 1:
        case 2:  // one element more
            // The extra one in the range allows insertion after the last element and keeps the
            // count positive for an empty list.
            s.elements.insert(
                s.elements.begin() + pick(rng, static_cast<int>(s.elements.size()) + 1),
                randomElement(rng, t, b->elementSeparator, b->segmentTerminator));
            break;
        case 3:  // one element less
            if (!s.elements.empty()) {
                s.elements.erase(s.elements.begin() +
                                 pick(rng, static_cast<int>(s.elements.size())));
            }
            break;
        case 4: {  // the same identifier twice, or two elements swapped
            // This first call guarantees the list is not empty, so the two calls inside the swap
            // cannot add an element and invalidate each other's reference. They may pick the same
            // element, in which case nothing changes.
            const Units copy = element();
            if (chance(rng, 50)) {
                s.elements.push_back(copy);
            } else {
                std::swap(element(), element());
            }
            break;
        }
        case 5: {  // another subfile type, known or not
            if (chance(rng, 80)) {
                const int k = pick(rng, 7);
                s.type[0] = static_cast<unsigned char>(KnownTypes[k][0]);
                s.type[1] = static_cast<unsigned char>(KnownTypes[k][1]);
            } else {
                s.type[pick(rng, 2)] = static_cast<std::uint16_t>(pick(rng, 256));
            }
            break;
        }
        case 6:  // another subfile
            // The same limit as in serialize, which would not write a further subfile.
            if (subfiles.size() < 99) {
                subfiles.push_back(randomSubfile(rng, b->elementSeparator, b->segmentTerminator));
            }
            break;
        case 7:  // one subfile less, or one twice
            // Removal never takes the last subfile; with only one left, this case duplicates it
            // instead.
            if (chance(rng, 50) && subfiles.size() > 1) {
                subfiles.erase(subfiles.begin() + pick(rng, static_cast<int>(subfiles.size())));
            } else if (subfiles.size() < 99) {
                // The vector may reallocate here while copying its own element, which push_back
                // allows, but s must not be used afterwards.
                subfiles.push_back(s);
            }
            break;
        case 8: {  // separators: unusual, or equal to each other
            const std::uint16_t pool[] = {'\n', '\r', 0x1E, 0x1C, 0x1D, ',', 'A', 0, 0xFF, 0x100};
            std::uint16_t* which[] = {&b->elementSeparator, &b->segmentTerminator,
                                      &b->recordSeparator};
            *which[pick(rng, 3)] = pool[pick(rng, 10)];
            break;
        }
        case 9:  // header values
            // Requires iin to hold at least six units and version at least two, because serialize
            // pads them only in its own copies.
            b->iin[static_cast<std::size_t>(pick(rng, 6))] =
                static_cast<std::uint16_t>(pick(rng, 256));
            b->version[static_cast<std::size_t>(pick(rng, 2))] =
                static_cast<std::uint16_t>('0' + pick(rng, 10));
            break;
        case 10: {  // a designator that does not tell the truth
            // The new lie replaces an earlier one. The sum is clamped when written, so an offset
            // of 39 with a lie of -500 is printed as 0000.
            const int lies[] = {-2, -1, 1, 2, 500, -500, 5000};
            (chance(rng, 50) ? s.offsetLie : s.lengthLie) = lies[pick(rng, 7)];
            break;
        }
        case 11: {  // an identifier inside another element's value
            Units& e = element();
            const Units id = randomIdentifier(rng, t);
            e.insert(e.end(), id.begin(), id.end());
            break;
        }
        case 12: {  // a subfile right at the 500-unit limit
            // Must come before the count below, because it may add an element that has to be
            // included.
            Units& e = element();
            // Starts with the type and the terminator. Each element adds its size and one
            // separator, and the surplus separator is taken off afterwards. Elements of 10 and 20
            // units give 3 + 11 + 21 - 1 = 34, so a target of 500 adds 466 units. A body already
            // at or over the target is left alone.
            std::size_t body = 3;
            for (const Units& other : s.elements) {
                body += other.size() + 1;
            }
            body -= 1;
            const long target = 500 + pick(rng, 3) - 1;  // 499, 500 or 501
            const long grow = target - static_cast<long>(body);
            if (grow > 0) {
                e.insert(e.end(), static_cast<std::size_t>(grow), '7');
            }
            break;
        }
        case 13:  // bytes after the last subfile
            b->trailer.push_back(static_cast<std::uint16_t>(pick(rng, 256)));
            break;
        case 14:  // an element with no value, or only an identifier's first letters
            // Cuts to 0 to 3 units; an element shorter than the chosen size is filled up with zero
            // units instead.
            element().resize(static_cast<std::size_t>(pick(rng, 4)));
            break;
        default: {  // one code unit of a value
            Units& e = element();
            if (!e.empty()) {
                // Any position can be hit, including the identifier, and the new unit may be a
                // separator. One time in ten it can be a value above 0xFF.
                e[static_cast<std::size_t>(pick(rng, static_cast<int>(e.size())))] =
                    static_cast<std::uint16_t>(chance(rng, 90) ? pick(rng, 256) : rng());
            }
            break;
        }
    }
}

// ---- Formats ----

std::string randomToken(Rng& rng) {
    // A regular token is a letter and two hexadecimal digits. Of a hundred, 45 start with F, 20
    // with S, 7 with H and 20 with X; the other 8 are malformed. For F and X, 95 percent of the
    // codes lie below 0x8C and 0x2D, and the rest cover the range from there to 0xFF.
    const int kind = pick(rng, 100);
    if (kind < 45) {
        const unsigned code = chance(rng, 95) ? static_cast<unsigned>(pick(rng, 0x8C))
                                              : 0x8Cu + static_cast<unsigned>(pick(rng, 0x74));
        return "F" + hex2(code);
    }
    if (kind < 65) {
        const unsigned common[] = {0x09, 0x2C, 0x20, 0x0A, 0x0D, 0x00, 0x7F, 0x80, 0xFF};
        return "S" + hex2(chance(rng, 60) ? common[pick(rng, 9)]
                                          : static_cast<unsigned>(pick(rng, 0x80)));
    }
    if (kind < 72) {
        return "H" + hex2(static_cast<unsigned>(pick(rng, 5)));
    }
    if (kind < 92) {
        return "X" + hex2(chance(rng, 95) ? static_cast<unsigned>(pick(rng, 0x2D))
                                          : static_cast<unsigned>(0x2D + pick(rng, 0xD3)));
    }
    // Malformed: another letter, lower-case or signed value characters, a zero byte.
    const char* odd[] = {"f01", "Q01",       "F0",  "F 3", "F-1", "X+2", "S\x00\x39",
                         "FZZ", "H\x00\x00", "X2b", "F8c", "T01", "V01"};
    const int k = pick(rng, 13);
    // The S and H entries contain zero bytes, where strlen would stop, so their length is given as
    // 3. "F0" is the one entry of two characters; it shifts the tokens after it off the
    // three-character grid.
    return std::string(odd[k], odd[k][0] == 'S' || odd[k][0] == 'H' ? 3 : std::strlen(odd[k]));
}

// Draws field and option codes at random until IsValidFormat returns 1 for the pair. The limit of
// 64 attempts bounds the work, and a fixed pair is returned if none is found. The result is six
// characters, an F token followed by an X token.
std::string randomFieldWithOption(Rng& rng) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string field = hex2(static_cast<unsigned>(pick(rng, 0x8C)));
        const std::string option = hex2(static_cast<unsigned>(pick(rng, 0x2D)));
        if (IsValidFormat(field.c_str(), option.c_str()) == 1) {
            return "F" + field + "X" + option;
        }
    }
    return "F03X0F";
}

std::string randomConfigFile(Rng& rng) {
    // The flag character comes first, followed by up to 23 rounds of a token or a pair, some with
    // "S09" after them. With zero rounds the file is the flag alone.
    std::string file = chance(rng, 90) ? "1" : "0";
    const int n = pick(rng, 24);
    for (int i = 0; i < n; ++i) {
        file += chance(rng, 40) ? randomFieldWithOption(rng) : randomToken(rng);
        if (chance(rng, 40)) {
            file += "S09";
        }
    }
    return file;
}

std::string mutateConfigFile(const std::string& original, Rng& rng) {
    // The flag must exist, since the token count subtracts it and several cases index past it.
    std::string file = original.empty() ? std::string("1") : original;
    const std::size_t tokens = (file.size() - 1) / 3;
    // A position on the three-character grid behind the flag. A file of 8 characters has two whole
    // tokens, so at is 1, 4 or 7. It can equal the file size, which suits an insertion but is why
    // erasing and replacing check it first.
    const std::size_t at =
        1 + 3 * static_cast<std::size_t>(pick(rng, static_cast<int>(tokens) + 1));
    switch (pick(rng, 12)) {
        case 0: {  // the flag
            const char flags[] = {'0', '1', '1', '2', '9', 'A', '\0', ' '};
            file[0] = flags[pick(rng, 8)];
            break;
        }
        case 1:
        case 2:
            file.insert(std::min(at, file.size()), randomToken(rng));
            break;
        case 3:
        case 4:
            file.insert(std::min(at, file.size()), randomFieldWithOption(rng));
            break;
        case 5:  // a token less
            if (at < file.size()) {
                file.erase(at, 3);
            }
            break;
        case 6:  // a token replaced
            if (at < file.size()) {
                file.replace(at, 3, randomToken(rng));
            }
            break;
        case 7:  // a letter the loader drops
            file.insert(1, 1, chance(rng, 50) ? 'T' : 'V');
            break;
        case 8:  // a short last token, or a zero byte inside the format
            if (chance(rng, 50)) {
                file += std::string("F0X").substr(0, 1 + static_cast<std::size_t>(pick(rng, 2)));
            } else if (file.size() > 1) {
                // Index 0 is spared, so the flag stays. The size check above keeps the range
                // passed to pick from being zero.
                file[1 + static_cast<std::size_t>(pick(rng, static_cast<int>(file.size()) - 1))] =
                    '\0';
            }
            break;
        case 9: {  // a format at or past the length the store keeps
            // Targets run from 490 to 1009. The appended pieces are 6 or 3 characters long, so the
            // final resize may cut through a token; it also shortens a file that was already
            // longer.
            const std::size_t target = 490 + static_cast<std::size_t>(pick(rng, 520));
            while (file.size() < target) {
                file += chance(rng, 50) ? randomFieldWithOption(rng) : "S09";
            }
            file.resize(target);
            break;
        }
        case 10:  // the same tokens twice over
            // The limit keeps repeated doubling in check: a file of 599 characters grows to 1197
            // and is not doubled again.
            if (file.size() < 600) {
                file += file.substr(1);
            }
            break;
        default:  // a fresh format
            file = randomConfigFile(rng);
            break;
    }
    return file;
}

// ---- Data-edit cases ----

bool decodeEditCase(const std::uint8_t* data, std::size_t size, EditCase* out) {
    // Layout: byte 0 holds the flags, bytes 1 and 2 the file length with the low byte first, then
    // come the file and the barcode. A first byte of 0x32 means wide, with failAllocation 3; bits
    // 2 and 3 are ignored. Input under three bytes is refused and leaves out unchanged.
    if (size < 3) {
        return false;
    }
    EditCase edit;
    edit.noFile = (data[0] & 1) != 0;
    edit.wide = (data[0] & 2) != 0;
    edit.failAllocation = data[0] >> 4;
    // Limited to the bytes that are there, so any length field decodes; a large one takes
    // everything and leaves an empty barcode.
    const std::size_t fileLength = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    edit.file.assign(reinterpret_cast<const char*>(data + 3), fileLength);
    const std::uint8_t* barcode = data + 3 + fileLength;
    const std::size_t barcodeBytes = size - 3 - fileLength;
    if (edit.wide) {
        // Two bytes make one unit, low byte first. An odd byte at the end is dropped.
        for (std::size_t i = 0; i + 1 < barcodeBytes; i += 2) {
            edit.barcode.push_back(static_cast<std::uint16_t>(barcode[i] | (barcode[i + 1] << 8)));
        }
    } else {
        edit.barcode.assign(barcode, barcode + barcodeBytes);
    }
    *out = edit;
    return true;
}

// The counterpart of decodeEditCase. What the layout cannot hold is cut: file bytes past 65535,
// failAllocation above its low four bits and, unless wide is set, the high byte of each barcode
// unit, so 0x100 is stored as 0x00.
std::vector<std::uint8_t> encodeEditCase(const EditCase& edit) {
    std::vector<std::uint8_t> out;
    const std::size_t fileLength = std::min<std::size_t>(edit.file.size(), 0xFFFF);
    out.push_back(static_cast<std::uint8_t>((edit.noFile ? 1 : 0) | (edit.wide ? 2 : 0) |
                                            ((edit.failAllocation & 15) << 4)));
    out.push_back(static_cast<std::uint8_t>(fileLength & 0xFF));
    out.push_back(static_cast<std::uint8_t>(fileLength >> 8));
    out.insert(out.end(), edit.file.begin(),
               edit.file.begin() + static_cast<std::ptrdiff_t>(fileLength));
    for (const std::uint16_t u : edit.barcode) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        if (edit.wide) {
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    return out;
}

// ---- Programming sequences ----

std::vector<std::string> splitItems(const std::uint8_t* data, std::size_t size) {
    // Starts with one item, so there is always one more item than newlines: empty input gives one
    // empty item, and "A\n\nB" gives "A", an empty item and "B".
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            items.emplace_back();
        } else {
            items.back() += static_cast<char>(data[i]);
        }
    }
    return items;
}

// Reverses splitItems as long as no item contains a newline. An empty list and a list of one empty
// item both give an empty string, which splits into one empty item.
std::string joinItems(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) {
            out += '\n';
        }
        out += items[i];
    }
    return out;
}

std::string randomProgrammingItem(Rng& rng) {
    const int kind = pick(rng, 100);
    if (kind < 30) {
        const char* commands[] = {"#ACTIVATE#",  "#DEACTIVATE#", "#START#", "#END#",
                                  "#ACTIVATE#.", "#END#.",       "#START",  "#",
                                  "#activate#",  "#END#.."};
        // The first four entries are the exact commands and must stay in front, because 85 percent
        // of the draws are limited to them. The full range adds the variants with dots, missing
        // characters or lower case.
        return commands[pick(rng, chance(rng, 85) ? 4 : 10)];
    }
    if (kind < 60) {
        // Cutting the first three characters off a pair leaves its X token, here an option without
        // its field.
        std::string token =
            chance(rng, 30) ? randomFieldWithOption(rng).substr(3) : randomToken(rng);
        if (chance(rng, 10)) {
            token += chance(rng, 50) ? "." : "XYZ";
        }
        if (chance(rng, 5)) {
            // Cuts to 0 to 2 characters. Tokens have at least two, so this never pads.
            token.resize(static_cast<std::size_t>(pick(rng, 3)));
        }
        return token;
    }
    if (kind < 85) {
        std::string code = "[";
        // Usually up to 11 rounds; one time in twenty 160 to 169, for a very long item.
        const int n = chance(rng, 5) ? 160 + pick(rng, 10) : pick(rng, 12);
        for (int i = 0; i < n; ++i) {
            code += chance(rng, 40) ? randomFieldWithOption(rng) : randomToken(rng);
        }
        const char* ends[] = {"]", "].", "", "]..", "X]"};
        // The first two endings are used most of the time; the full set also leaves the bracket
        // open or adds characters around it.
        return code + ends[chance(rng, 85) ? pick(rng, 2) : pick(rng, 5)];
    }
    if (kind < 95) {
        // The marker is followed by a raw byte from 0 to 3, not a digit. A zero byte is kept
        // because the item is a std::string.
        return std::string(1, DataItem) + static_cast<char>(pick(rng, 4));
    }
    return std::string(1, RestartItem);
}

}  // namespace fuzz
