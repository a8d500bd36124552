// Vehicle barcodes for the fuzz targets, mutated an element at a time, the directory kept true.
#include "models/barcode_model.h"

#include <algorithm>
#include <string>

#include "aamva/catalogue.h"
#include "aamva/header.h"

namespace fuzz {

namespace {

// Values of the kinds the formatting operations read: dates, distances and weights,
// displacements, jurisdictions, names, addresses, codes with descriptions.
constexpr const char* ValuePool[] = {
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
constexpr int ValuePoolSize = static_cast<int>(sizeof ValuePool / sizeof ValuePool[0]);
constexpr int KnownTypes = static_cast<int>(KnownSubfileTypes);

// subfile_types packs the codes as pairs of characters, so type 3 sits at 6 and 7. Going through
// unsigned char keeps a character above 0x7F from being sign-extended into another 16-bit unit.
Units knownType(int t) {
    return {static_cast<unsigned char>(subfile_types[2 * t]),
            static_cast<unsigned char>(subfile_types[2 * t + 1])};
}

// The position of the subfile's type among the known ones, -1 for another type.
int typeIndexOf(const SubfileModel& subfile) {
    for (int t = 0; t < KnownTypes; ++t) {
        if (subfile.type == knownType(t)) {
            return t;
        }
    }
    return -1;
}

std::uint16_t randomLetter(Rng& rng) {
    return static_cast<std::uint16_t>('A' + pick(rng, 26));
}

// Mostly an identifier of the subfile's own type, now and then another type's or none at all.
Units randomIdentifier(Rng& rng, int typeIndex) {
    // One time in twenty the identifier is three random letters, whatever the subfile's type.
    if (chance(rng, 5)) {
        return {randomLetter(rng), randomLetter(rng), randomLetter(rng)};
    }
    // An unknown type (-1) fails the first test and takes the identifier from any known type. A
    // known type keeps its own 85% of the time, and the even pick among all types can land on it
    // again.
    const int t = typeIndex >= 0 && chance(rng, 85) ? typeIndex : pick(rng, KnownTypes);
    const IdentifierArray& ids = identifier_arrays[t];
    // The identifiers lie end to end without terminators: number 4 starts at 4 * IdentifierLength,
    // and its length has to be given explicitly below. pick() divides by the count, so an empty
    // identifier array must not reach this line.
    const char* id = ids.identifiers + IdentifierLength * pick(rng, static_cast<int>(ids.count));
    return unitsFromBytes(std::string(id, IdentifierLength));
}

// Six values in ten come from the pool, two are short runs of digits and letters, one is arbitrary
// units and one is a long run of a single character.
Units randomValue(Rng& rng, const vell::BarcodeHeader<Units>& header) {
    const int kind = pick(rng, 10);
    Units value;
    if (kind < 6) {
        value = unitsFromBytes(ValuePool[pick(rng, ValuePoolSize)]);
    } else if (kind < 8) {
        // 0 to 13 characters, so an empty value is possible here too.
        const int n = pick(rng, 14);
        for (int i = 0; i < n; ++i) {
            value.push_back(chance(rng, 70) ? static_cast<std::uint16_t>('0' + pick(rng, 10))
                                            : randomLetter(rng));
        }
    } else if (kind < 9) {
        // Anything but the two characters that would end the element.
        const int n = pick(rng, 24);
        for (int i = 0; i < n; ++i) {
            std::uint16_t u = static_cast<std::uint16_t>(pick(rng, 256));
            // Three times in a hundred the unit takes 16 bits of the generator instead of 8, which
            // reaches code units no byte can hold.
            if (chance(rng, 3)) {
                u = static_cast<std::uint16_t>(rng());
            }
            // A separator or terminator drawn by chance is left out, not drawn again, so the value
            // can be shorter than n.
            if (u != header.elementSeparator && u != header.segmentTerminator) {
                value.push_back(u);
            }
        }
    } else {
        // Long values reach the limits of the subfile scratch and of the output.
        const int n = 40 + pick(rng, 460);
        value.assign(static_cast<std::size_t>(n), chance(rng, 50) ? '0' : 'A');
    }
    return value;
}

Units randomElement(Rng& rng, int typeIndex, const vell::BarcodeHeader<Units>& header) {
    Units element = randomIdentifier(rng, typeIndex);
    const Units value = randomValue(rng, header);
    element.insert(element.end(), value.begin(), value.end());
    return element;
}

// The type is settled before the elements because their identifiers are chosen by it. Known types
// are drawn from the first seven of the table only, so the table must hold at least that many;
// otherType() reaches the rest.
SubfileModel randomSubfile(Rng& rng, const vell::BarcodeHeader<Units>& header) {
    SubfileModel subfile;
    subfile.type =
        chance(rng, 8) ? Units{randomLetter(rng), randomLetter(rng)} : knownType(pick(rng, 7));
    const int n = 1 + pick(rng, 8);
    for (int i = 0; i < n; ++i) {
        subfile.elements.push_back(randomElement(rng, typeIndexOf(subfile), header));
    }
    return subfile;
}

// Reads a fixed-width decimal field, e.g. "0031" as 31. The caller must make sure that at + digits
// lies within the data. On false, *value may hold the digits read before the bad one.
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

// ---- Mutations ----

// What a mutation works on: the barcode and one of its subfiles.
struct Target {
    // Both are references, and subfile points into barcode.subfiles: adding or removing a subfile
    // can leave it dangling, so a mutation that does so must not use it afterwards.
    BarcodeModel& barcode;
    SubfileModel& subfile;
    Rng& rng;

    int typeIndex() const { return typeIndexOf(subfile); }
    Units newElement() { return randomElement(rng, typeIndex(), barcode.header); }
    // One of the subfile's elements, made first when it has none.
    Units& element() {
        // pick() cannot choose among zero elements. The reference returned holds only until the
        // element list grows or shrinks.
        if (subfile.elements.empty()) {
            subfile.elements.push_back(newElement());
        }
        return subfile.elements[static_cast<std::size_t>(
            pick(rng, static_cast<int>(subfile.elements.size())))];
    }
};

void newValue(Target& t) {
    Units& e = t.element();
    // Keeps the identifier and drops the old value. An element already shorter than an identifier
    // stays as it is and gets the new value straight after its few letters.
    e.resize(std::min<std::size_t>(e.size(), IdentifierLength));
    const Units v = randomValue(t.rng, t.barcode.header);
    e.insert(e.end(), v.begin(), v.end());
}

void elementMore(Target& t) {
    auto& elements = t.subfile.elements;
    // The position runs from 0 to the size itself, where the insertion appends.
    const int at = pick(t.rng, static_cast<int>(elements.size()) + 1);
    elements.insert(elements.begin() + at, t.newElement());
}

void elementLess(Target& t) {
    auto& elements = t.subfile.elements;
    if (!elements.empty()) {
        elements.erase(elements.begin() + pick(t.rng, static_cast<int>(elements.size())));
    }
}

void repeatOrSwap(Target& t) {
    // Taking a copy first also makes sure that the list has an element. Without that, the second
    // element() call in the swap could add one and invalidate the reference returned by the first.
    const Units copy = t.element();
    if (chance(t.rng, 50)) {
        t.subfile.elements.push_back(copy);
    } else {
        // Both calls may pick the same element, in which case nothing changes.
        std::swap(t.element(), t.element());
    }
}

// Changes the type but not the elements, so the subfile then carries identifiers that belong to
// another type. One time in five a single unit of the type is overwritten instead.
void otherType(Target& t) {
    if (chance(t.rng, 80)) {
        t.subfile.type = knownType(pick(t.rng, KnownTypes));
    } else {
        t.subfile.type[static_cast<std::size_t>(pick(t.rng, 2))] =
            static_cast<std::uint16_t>(pick(t.rng, 256));
    }
}

void subfileMore(Target& t) {
    if (t.barcode.subfiles.size() < vell::MaxBarcodeSubfiles) {
        t.barcode.subfiles.push_back(randomSubfile(t.rng, t.barcode.header));
    }
}

void subfileLessOrTwice(Target& t) {
    auto& subfiles = t.barcode.subfiles;
    // The last remaining subfile is not removed: with one subfile, the removing half falls through
    // to the copying branch. At the maximum count, the copying branch does nothing.
    if (chance(t.rng, 50) && subfiles.size() > 1) {
        subfiles.erase(subfiles.begin() + pick(t.rng, static_cast<int>(subfiles.size())));
    } else if (subfiles.size() < vell::MaxBarcodeSubfiles) {
        subfiles.push_back(t.subfile);
    }
}

// Elements are left as they are when a separator changes. With 'A' as the element separator, the
// text "VAL2005" reads back through parse() as "V" and "L2005".
void separators(Target& t) {
    const std::uint16_t pool[] = {'\n', '\r', 0x1E, 0x1C, 0x1D, ',', 'A', 0, 0xFF, 0x100};
    auto& h = t.barcode.header;
    std::uint16_t* which[] = {&h.elementSeparator, &h.segmentTerminator, &h.recordSeparator};
    *which[pick(t.rng, 3)] = pool[pick(t.rng, 10)];
}

// Needs six units in iin and two in version, the numbers parse() fills in. The version stays made
// of digits if it was, while the iin can receive any unit below 256.
void headerValues(Target& t) {
    auto& h = t.barcode.header;
    h.iin[static_cast<std::size_t>(pick(t.rng, 6))] = static_cast<std::uint16_t>(pick(t.rng, 256));
    h.version[static_cast<std::size_t>(pick(t.rng, 2))] =
        static_cast<std::uint16_t>('0' + pick(t.rng, 10));
}

// Makes one of the two designator numbers wrong by a little, which tests boundaries, or by
// hundreds or thousands, which points far outside a short barcode.
void lyingDesignator(Target& t) {
    const long lies[] = {-2, -1, 1, 2, 500, -500, 5000};
    (chance(t.rng, 50) ? t.subfile.offsetLie : t.subfile.lengthLie) = lies[pick(t.rng, 7)];
}

void identifierInValue(Target& t) {
    Units& e = t.element();
    const Units id = randomIdentifier(t.rng, t.typeIndex());
    e.insert(e.end(), id.begin(), id.end());
}

void subfileAtTheLimit(Target& t) {
    // element() comes before the measurement because it may add an element, which would change the
    // body's length.
    Units& e = t.element();
    const long body = static_cast<long>(vell::subfileBody(t.subfile, t.barcode.header).size());
    const long target =
        static_cast<long>(SubfileBufferUnits) + pick(t.rng, 3) - 1;  // 499, 500 or 501
    // Fills up with '7' to the exact target: a body of 120 units and a target of 500 add 380. A
    // body already at or over the target is left alone.
    if (target > body) {
        e.insert(e.end(), static_cast<std::size_t>(target - body), '7');
    }
}

void trailingUnit(Target& t) {
    t.barcode.trailer.push_back(static_cast<std::uint16_t>(pick(t.rng, 256)));
}

void cutElement(Target& t) {
    // Leaves 0 to 3 units. An element shorter than the chosen length is padded with zero units
    // instead of cut.
    t.element().resize(static_cast<std::size_t>(pick(t.rng, 4)));
}

void oneUnit(Target& t) {
    Units& e = t.element();
    // cutElement() can leave an element with no units, and pick() cannot choose a position in it.
    if (!e.empty()) {
        e[static_cast<std::size_t>(pick(t.rng, static_cast<int>(e.size())))] =
            static_cast<std::uint16_t>(chance(t.rng, 90) ? pick(t.rng, 256) : t.rng());
    }
}

// The weights add up to 16, so "one element more" comes up 2 times in 16 and each other entry once
// in 16.
constexpr Weighted<void (*)(Target&)> BarcodeMutations[] = {
    {"a new value for an element", 1, newValue},
    {"one element more", 2, elementMore},
    {"one element less", 1, elementLess},
    {"the same identifier twice, or two elements swapped", 1, repeatOrSwap},
    {"another subfile type, known or not", 1, otherType},
    {"another subfile", 1, subfileMore},
    {"one subfile less, or one twice", 1, subfileLessOrTwice},
    {"separators unusual, or equal to each other", 1, separators},
    {"header values", 1, headerValues},
    {"a designator that does not tell the truth", 1, lyingDesignator},
    {"an identifier inside another element's value", 1, identifierInValue},
    {"a subfile right at the 500-unit limit", 1, subfileAtTheLimit},
    {"a unit after the last subfile", 1, trailingUnit},
    {"an element with no value, or only an identifier's first letters", 1, cutElement},
    {"one code unit of a value", 1, oneUnit},
};

}  // namespace

Units serialize(const BarcodeModel& barcode) {
    return vell::assembleBarcode(barcode.header, barcode.subfiles, barcode.trailer);
}

bool parse(const Units& data, BarcodeModel* barcode) {
    const std::size_t header = vell::BarcodeHeaderLength;
    const std::size_t designator = vell::BarcodeDesignatorLength;
    // The size is tested first, since the tests after it index into the header.
    if (data.size() < header || data[0] != '@' ||
        !std::equal(data.begin() + 4, data.begin() + 9, FileType)) {
        return false;
    }
    long count = 0;
    // The count is two digits, so at most 99 designators. The whole directory must lie inside the
    // data before the loop reads any of it.
    if (!readNumber(data, 17, 2, &count) ||
        header + designator * static_cast<std::size_t>(count) > data.size()) {
        return false;
    }
    // Built aside and copied to *barcode only at the end, so a false return leaves the caller's
    // model untouched.
    BarcodeModel out;
    out.header.elementSeparator = data[1];
    out.header.recordSeparator = data[2];
    out.header.segmentTerminator = data[3];
    out.header.iin.assign(data.begin() + 9, data.begin() + 15);
    out.header.version.assign(data.begin() + 15, data.begin() + 17);
    // Starts at the end of the directory, so that with no subfiles the trailer is whatever follows
    // it.
    std::size_t end = header + designator * static_cast<std::size_t>(count);
    for (long i = 0; i < count; ++i) {
        const std::size_t at = header + designator * static_cast<std::size_t>(i);
        long offset = 0;
        long length = 0;
        // A designator is two units of type, four digits of offset and four of length. The
        // shortest subfile is its type and a terminator, hence 3. Offset and length serve to find
        // the units here and are not kept in the model.
        if (!readNumber(data, at + 2, 4, &offset) || !readNumber(data, at + 6, 4, &length) ||
            length < 3 || static_cast<std::size_t>(offset + length) > data.size()) {
            return false;
        }
        SubfileModel subfile;
        subfile.type = {data[at], data[at + 1]};
        // The elements between the type and the terminator; a body that does not end with the
        // terminator gets one when it is written again.
        const std::size_t first = static_cast<std::size_t>(offset) + 2;
        // For offset 31 and length 10 the type is at 31 and 32, the elements at 33 to 39, and the
        // terminator at 40. With length 3, first equals last and the loop does not run.
        const std::size_t last = static_cast<std::size_t>(offset + length) - 1;
        Units element;
        for (std::size_t k = first; k < last; ++k) {
            if (data[k] == out.header.elementSeparator) {
                subfile.elements.push_back(element);
                element.clear();
            } else {
                element.push_back(data[k]);
            }
        }
        // No separator ends the last element, so it is added here, even when empty: n separators
        // give n + 1 elements.
        subfile.elements.push_back(element);
        out.subfiles.push_back(subfile);
        // Subfiles may be listed in any order, so the trailer begins after the one that ends
        // furthest on.
        end = std::max(end, static_cast<std::size_t>(offset + length));
    }
    out.trailer.assign(data.begin() + static_cast<std::ptrdiff_t>(end), data.end());
    // Caps the trailer at 64 units, so reading back and writing again can shorten a barcode with a
    // long tail.
    if (out.trailer.size() > 64) {
        out.trailer.resize(64);
    }
    *barcode = out;
    return true;
}

BarcodeModel randomBarcode(Rng& rng) {
    BarcodeModel barcode;
    // One to four subfiles, under the default header.
    const int n = 1 + pick(rng, 4);
    for (int i = 0; i < n; ++i) {
        barcode.subfiles.push_back(randomSubfile(rng, barcode.header));
    }
    return barcode;
}

void mutateBarcode(BarcodeModel* barcode, Rng& rng) {
    // A barcode that parse() read with a count of "00" has no subfile to pick, so getting one is
    // its whole mutation.
    if (barcode->subfiles.empty()) {
        barcode->subfiles.push_back(randomSubfile(rng, barcode->header));
        return;
    }
    // The mutations that add or remove subfiles do not touch this one after that.
    SubfileModel& subfile = barcode->subfiles[static_cast<std::size_t>(
        pick(rng, static_cast<int>(barcode->subfiles.size())))];
    Target target{*barcode, subfile, rng};
    pickWeighted(rng, BarcodeMutations).apply(target);
}

}  // namespace fuzz
