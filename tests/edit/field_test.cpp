// Field tokens: one handler call at a time on a data-edit state built here (the element search,
// the fixed lengths of INC and INP, the fallbacks, the output capacity), then whole data-edit
// calls through the simulated host (the default format, the refusals).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "aamva/catalogue.h"
#include "aamva/element.h"
#include "aamva/header.h"
#include "aamva/lookups.h"
#include "edit/edit_state.h"
#include "host.h"
#include "support/barcode.h"
#include "support/console_lines.h"
#include "support/module_fixture.h"

namespace {

using support::composeBarcode;
using support::SubfileText;

constexpr std::uint16_t Guard = 0xBEEF;
constexpr int Separator = -1;  // in a token list: append "|" between fields

class FieldToken : public ::testing::Test {
  protected:
    // Runs field tokens (and Separator) over `barcode` into an output of `capacity` units (by
    // default what the pipeline gives a barcode of this length) and returns the output text.
    std::string run(const std::string& barcode, const std::vector<int>& tokens,
                    std::uint32_t capacity = 0) {
        data = support::unitsFromBytes(barcode);
        EXPECT_EQ(IsHeaderValid(data.data()), 1);
        if (capacity == 0) {
            capacity = static_cast<std::uint32_t>((data.size() + 500) / 2);
        }
        out.assign(capacity + 8, Guard);
        resetState(capacity);
        for (int token : tokens) {
            if (token == Separator) {
                const std::uint16_t bar = '|';
                if (!outputAppend(&state, &bar, 1)) {
                    break;
                }
            } else {
                handleFieldToken(&state, static_cast<std::uint8_t>(token));
            }
            if (state.refusal != Refusal::None) {
                break;
            }
        }
        for (std::size_t i = capacity; i < out.size(); ++i) {
            EXPECT_EQ(out[i], Guard) << "written past the output buffer";
        }
        return support::text({out.begin(), out.begin() + state.outLength});
    }

    // A fresh call's state over `data` (its header checked), writing to `out`.
    void resetState(std::uint32_t capacity) {
        state = {};
        state.elementId = NoIdentifier;
        state.data = data.data();
        state.dataLength = static_cast<std::int32_t>(data.size());
        state.header = data.data();
        state.out = out.data();
        state.outCapacity = capacity;
        for (LocatedSubfile& subfile : state.subfiles) {
            subfile.answer = NotLocated;  // as the data edit starts each call
        }
    }

    std::vector<std::uint16_t> data;
    std::vector<std::uint16_t> out;
    EditState state = {};
};

const std::string Vehicle = composeBarcode(
    {{"RG", {"RBTABC123", "VAL2005"}}, {"VH", {"VAAXVAL1999", "VAL2005", "VAK", "VBCBLUE"}}});

TEST_F(FieldToken, AppendsTheElementItsCodeNames) {
    // F7A is VAL in VH (not the text inside VAA's value), F26 VAL in RG, F79 VAK (empty), F8B VBC.
    EXPECT_EQ(run(Vehicle, {0x7A, Separator, 0x26, Separator, 0x79, Separator, 0x8B}),
              "2005|2005||BLUE");
    EXPECT_EQ(state.fieldLength, 4);
    EXPECT_EQ(state.lastFieldCode, 0x8B);
    EXPECT_EQ(std::string(state.elementId, 3), "VBC");
    EXPECT_EQ(state.refusal, Refusal::None);
}

TEST_F(FieldToken, AbsentElementOrSubfileLeavesTheFieldEmpty) {
    // F7B VAM absent from VH; F01 TAA in the absent title subfile.
    EXPECT_EQ(run(Vehicle, {0x6F, Separator, 0x7B, Separator, 0x01}), "XVAL1999||");
    EXPECT_EQ(state.fieldLength, 0);
    // The last field code is that of the latest field token, empty or not.
    EXPECT_EQ(state.lastFieldCode, 0x01);
    EXPECT_EQ(std::string(state.elementId, 3), "TAA");
    EXPECT_EQ(state.refusal, Refusal::None);
}

// Codes 84 and 85 want a value of 10 units, 87 and 88 one of 9, whatever their order.
TEST_F(FieldToken, IncAndInpAreToldApartByLength) {
    const std::vector<std::string> nineFirst = {"INC123456789", "INP987654321", "INC1234567890",
                                                "INP9876543210"};
    const std::vector<std::string> tenFirst = {"INP9876543210", "INC1234567890", "INP987654321",
                                               "INC123456789"};
    for (const auto& elements : {nineFirst, tenFirst}) {
        const std::string barcode = composeBarcode({{"VS", elements}});
        EXPECT_EQ(run(barcode, {0x54, Separator, 0x55, Separator, 0x57, Separator, 0x58}),
                  "1234567890|9876543210|123456789|987654321");
    }
    // No INC of the required length: the field is empty.
    const std::string barcode = composeBarcode({{"VS", {"INC12345", "INC123456789012"}}});
    EXPECT_EQ(run(barcode, {0x54, Separator, 0x57}), "|");
    EXPECT_EQ(state.fieldLength, 0);
}

// A value that does not count is measured, not copied: a long one never reaches past a small
// output buffer.
TEST_F(FieldToken, IncOfTheWrongLengthIsNotCopied) {
    const std::string barcode =
        composeBarcode({{"VS", {"INC" + std::string(300, '7'), "INC1234567890"}}});
    EXPECT_EQ(run(barcode, {0x54}, 11), "1234567890");
    EXPECT_EQ(state.refusal, Refusal::None);
}

TEST_F(FieldToken, OdometerFallback) {
    struct Case {
        const char* name;
        std::vector<SubfileText> subfiles;
        int code;
        std::string field;
    } cases[] = {
        {"TAF absent from the title",
         {{"TD", {"TAA1"}}, {"VS", {"ORI123456 KM"}}},
         0x06,
         "000076712 MI"},
        {"TAF empty in the title",
         {{"TD", {"TAF", "TAA1"}}, {"VS", {"ORI123456 KM"}}},
         0x06,
         "000076712 MI"},
        {"TAI without a title subfile", {{"VS", {"ORI10 MI"}}}, 0x18, "000000016 KM"},
        {"TAI found in the title is not rebuilt",
         {{"TD", {"TAI10 MI"}}, {"VS", {"ORI1 MI"}}},
         0x18,
         "10 MI"},
        {"ORI is never rebuilt", {{"TD", {"TAI10 MI"}}, {"VS", {"ISN1"}}}, 0x50, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(composeBarcode(c.subfiles), {c.code}), c.field) << c.name;
        EXPECT_EQ(state.fieldLength, static_cast<std::int32_t>(c.field.size())) << c.name;
    }
}

TEST_F(FieldToken, OwnerNameFallback) {
    const std::string barcode =
        composeBarcode({{"OW", {"NAAAAA@BBB@CCC", "NACOWN", "NAEXX@YY", "NAF"}}});
    // F5A NAB, F5B NAC (its own), F5C NAD, F5E NAF (empty: rebuilt), F5F NAG, F60 NAH.
    EXPECT_EQ(run(barcode, {0x5A, Separator, 0x5B, Separator, 0x5C, Separator, 0x5E, Separator,
                            0x5F, Separator, 0x60}),
              "AAA|OWN|CCC|XX|YY|");
    // Without an owner subfile the parts stay empty.
    EXPECT_EQ(run(composeBarcode({{"VH", {"VAL1"}}}), {0x5A, Separator, 0x5E}), "|");
}

TEST_F(FieldToken, FieldsThatDoNotFitAreRefusedNotCut) {
    const std::string barcode = composeBarcode({{"TD", {"TAA1"}},
                                                {"VS", {"ORI123456 KM"}},
                                                {"OW", {"NAAAAAAA@BBB"}},
                                                {"VH", {"VAL2005"}}});
    struct Case {
        const char* name;
        std::vector<int> tokens;
        std::uint32_t fits;  // the smallest capacity that holds it, its terminating zero included
    } cases[] = {
        {"element", {0x7A, Separator, 0x7A}, 10},
        {"odometer", {0x7A, Separator, 0x06}, 18},
        {"name part", {0x7A, Separator, 0x5A}, 11},
    };
    for (const Case& c : cases) {
        run(barcode, c.tokens, c.fits);
        EXPECT_EQ(state.refusal, Refusal::None) << c.name;
        run(barcode, c.tokens, c.fits - 1);
        EXPECT_EQ(state.refusal, Refusal::Overflow) << c.name;
        EXPECT_EQ(state.outLength, 5) << c.name << ": nothing of the field that did not fit";
    }
}

// One field token as a straightforward reading of the rules: the subfile copied out of the data
// into a cleared scratch, then scanned from its start for every search, as the field's text
// (nullopt when refused).
std::optional<std::string> referenceField(const std::vector<std::uint16_t>& data,
                                          std::uint8_t code) {
    if (code > LastFieldCode) {
        return std::nullopt;
    }
    char type[2];
    char id[3];
    identifySubfile(code, type);
    elementIdentifier(code, id);
    std::vector<std::uint16_t> subfile(SubfileBufferUnits, 0);
    std::uint32_t length = 0;
    const int found = GetSubfile(data.data(), static_cast<std::int32_t>(data.size()), type,
                                 subfile.data(), &length);
    if (found == -1) {
        return std::nullopt;
    }
    std::vector<std::uint16_t> field;
    if (found == 0) {
        const std::uint32_t required = code == 84 || code == 85   ? 10
                                       : code == 87 || code == 88 ? 9
                                                                  : 0;
        for (std::int32_t at = findElement(subfile.data(), length, id, 1, 0); at != ElementNotFound;
             at = findElement(subfile.data(), length, id, 1, static_cast<std::uint32_t>(at) + 1)) {
            const std::uint32_t start = static_cast<std::uint32_t>(at) + 3;
            const std::uint32_t value = elementValueLength(subfile.data(), length, start);
            if (required == 0 || value == required) {
                field.assign(subfile.begin() + start, subfile.begin() + start + value);
                break;
            }
        }
    }
    if (field.empty()) {
        std::vector<std::uint16_t> out(600, 0);
        const std::string part(id, 3);
        if (part == "TAF" || part == "TAI") {
            std::uint32_t n = 0;
            EXPECT_EQ(
                populateOdometerReading(data.data(), id, static_cast<std::int32_t>(data.size()),
                                        out.data(), &n, 599),
                1);
            field.assign(out.begin(), out.begin() + n);
        } else if (part[0] == 'N' && part[1] == 'A' && std::strchr("BCDFGH", part[2]) != nullptr) {
            std::fill(subfile.begin(), subfile.end(), 0);
            std::uint32_t owner = 0;
            if (GetSubfile(data.data(), static_cast<std::int32_t>(data.size()), "OW",
                           subfile.data(), &owner) == 0) {
                std::int32_t n = static_cast<std::int32_t>(owner);
                EXPECT_EQ(populateNames(subfile.data(), id, out.data(), &n, 599), 1);
                field.assign(out.begin(), out.begin() + n);
            }
        }
    }
    return support::text(field);
}

// Barcodes of random subfiles of the known types (some twice, some damaged: too long, past the
// data, not terminated) holding elements of their own catalogue (now and then of another type's
// or one letter off), INC and INP of all lengths, empty values, separators and terminators inside
// values and random header separators; on each, a random run of field codes through one data-edit
// state gives, token by token, what the reference gives for that token alone.
TEST_F(FieldToken, LocatedSubfilesGiveWhatCopiedSubfilesGive) {
    tarvel::Host host;  // serves the refusal's console line and beep
    std::mt19937 random(6);
    const std::uint16_t separators[][2] = {{'\n', '\r'}, {'*', '#'}, {'A', 'B'}, {'\n', '\n'}};
    std::uint32_t fields = 0;
    std::uint32_t refusals = 0;
    for (int round = 0; round < 600; ++round) {
        const auto& pair = separators[random() % std::size(separators)];
        support::HeaderText header;
        header.elementSeparator = static_cast<char>(pair[0]);
        header.segmentTerminator = static_cast<char>(pair[1]);
        std::vector<SubfileText> subfiles;
        std::vector<std::uint8_t> held;  // the codes of the elements put in
        for (std::uint32_t n = 1 + random() % 6; n > 0; --n) {
            const std::uint32_t t = random() % KnownSubfileTypes;
            SubfileText subfile{std::string(subfile_types + 2 * t, 2), {}};
            for (std::uint32_t e = random() % (round % 20 == 0 ? 40 : 8); e > 0; --e) {
                std::uint32_t code = random() % (LastFieldCode + 1);
                char unused[2];
                // Now and then an element of another type's catalogue, or one letter off one of
                // this type's, which the type's own look-ups pass over unless it is one of theirs.
                const std::uint32_t kind = random() % 8;
                while (kind != 0 && identifySubfile(code, unused) != t) {
                    code = random() % (LastFieldCode + 1);
                }
                if (kind > 1) {
                    held.push_back(static_cast<std::uint8_t>(code));
                }
                char id[3];
                elementIdentifier(code, id);
                if (kind == 1) {
                    id[random() % 3] = static_cast<char>('A' + random() % 26);
                }
                std::string element(id, 3);
                // INC and INP mostly about the lengths that tell them apart.
                const bool fixed = element == "INC" || element == "INP";
                const std::uint32_t value =
                    fixed && random() % 4 != 0 ? 8 + random() % 4 : random() % 12;
                for (std::uint32_t k = 0; k < value; ++k) {
                    const std::uint32_t pick = random() % 40;
                    element += pick == 0   ? static_cast<char>(pair[0])
                               : pick == 1 ? static_cast<char>(pair[1])
                               : pick < 6  ? "INCNAP@"[random() % 7]
                                           : static_cast<char>('0' + random() % 10);
                }
                subfile.elements.push_back(element);
            }
            // Now and then what the fallbacks rebuild from: a full name in parts, a reading.
            if (t == 5 && random() % 2 == 0) {
                subfile.elements.push_back(random() % 2 ? "NAAAB@CD@EF" : "NAEG@@HIJ");
                for (std::uint8_t code = 90; code <= 96; ++code) {
                    held.push_back(code);
                }
            }
            if (t == 4 && random() % 2 == 0) {
                subfile.elements.push_back(random() % 2 ? "ORI123456 KM" : "ORI98 MI");
                held.push_back(0x06);  // TAF
                held.push_back(0x18);  // TAI
            }
            std::shuffle(subfile.elements.begin(), subfile.elements.end(), random);
            subfiles.push_back(subfile);
        }
        std::string barcode = composeBarcode(subfiles, header);
        // Damage a designator now and then: its length or its offset.
        if (round % 4 == 0) {
            const std::size_t at = 19 + 10 * (random() % subfiles.size());
            const char* lies[] = {"0501", "9999", "0001", "0000"};
            barcode.replace(at + 2 + 4 * (random() % 2), 4, lies[random() % std::size(lies)]);
        }
        data = support::unitsFromBytes(barcode);
        ASSERT_EQ(IsHeaderValid(data.data()), 1);
        const std::uint32_t capacity = 4000;
        out.assign(capacity, 0);
        resetState(capacity);
        for (std::uint32_t n = 1 + random() % 30; n > 0; --n) {
            const std::uint8_t code =
                !held.empty() && random() % 4 != 0
                    ? held[random() % held.size()]
                    : static_cast<std::uint8_t>(random() % (LastFieldCode + 3));
            const std::optional<std::string> expected = referenceField(data, code);
            const std::int32_t before = state.outLength;
            handleFieldToken(&state, code);
            const bool refused = state.refusal != Refusal::None;
            ASSERT_EQ(refused, !expected.has_value()) << "round " << round << ", code " << +code;
            if (refused) {
                ++refusals;
                break;
            }
            ASSERT_EQ(support::text({out.begin() + before, out.begin() + state.outLength}),
                      *expected)
                << "round " << round << ", code " << +code;
            fields += expected->empty() ? 0 : 1;
        }
    }
    // The barcodes do hold fields to find, and damage to refuse.
    EXPECT_GT(fields, 2000u);
    EXPECT_GT(refusals, 50u);
}

// Whole data-edit calls of the plug-in module.
class FieldTokensInDataEdit : public support::ModuleFixture {};

using support::EditLine;
std::string tabs(const std::vector<std::string>& fields) {
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        joined += (i == 0 ? "" : "\t") + fields[i];
    }
    return joined;
}

const std::vector<SubfileText> RegistrationSubfiles = {
    {"RG", {"RBTABC123", "VADVIN123", "VAKFORD", "VAL2005"}},
    {"VH", {"VADVIN123", "VAKFORD", "VAL2005", "VAPBLK", "VAQ4D"}}};
const std::string Registration = composeBarcode(RegistrationSubfiles);

TEST_F(FieldTokensInDataEdit, DefaultFormatGivesNineteenFields) {
    const std::string full = composeBarcode({
        {"TD", {"TAA1", "TAVABC", "VAL1999", "VAKHONDA"}},
        {"RG", {"RBTABC123", "VADVIN123", "VAKFORD", "VAL2005"}},
        {"MC", {"MAN1", "MAAACME", "MALMAIN ST", "MAITX"}},
        {"VS", {"VAKFORD", "INC123456789", "INC1234567890", "INP987654321", "INP9876543210"}},
        {"OW", {"NAADOE@JOHN@Q", "NAESMITH@ANN"}},
        {"VH", {"VADVIN123", "VAKFORD", "VAL2005", "VAPBLK", "VAQ4D"}},
    });
    struct Case {
        const char* name;
        std::string barcode;
        std::vector<std::string> fields;
    } cases[] = {
        {"registration and vehicle only",
         Registration,
         {"", "", "", "FORD", "2005", "VIN123", "", "", "", "", "", "", "", "", "FORD", "2005",
          "VIN123", "4D", "BLK"}},
        {"every subfile",
         full,
         {"1", "HONDA", "1999", "FORD", "2005", "VIN123", "ACME", "MAIN ST", "TX", "FORD",
          "1234567890", "9876543210", "DOE@JOHN@Q", "SMITH@ANN", "FORD", "2005", "VIN123", "4D",
          "BLK"}},
    };
    start(std::nullopt);  // no configuration file: the default format
    for (const Case& c : cases) {
        const tarvel::EditResult r = host.dataEdit(c.barcode);
        ASSERT_EQ(c.fields.size(), 19u);
        EXPECT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(support::text(r.data), tabs(c.fields)) << c.name;
        EXPECT_EQ(host.takeConsole(), EditLine) << c.name;
        EXPECT_TRUE(host.takeBeeps().empty()) << c.name;
    }
}

TEST_F(FieldTokensInDataEdit, FieldCodeAboveTheCatalogueRefusesWithTheErrorBeep) {
    for (const char* format : {"F7AS09F8C", "F8C", "FFF"}) {
        startWithFormat(format);
        const tarvel::EditResult r = host.dataEdit(Registration);
        EXPECT_EQ(r.result, -1) << format;
        EXPECT_TRUE(r.untouched) << format;
        EXPECT_EQ(host.takeConsole(), EditLine) << format;
        EXPECT_EQ(host.takeBeeps(), std::vector<std::string>{"error"}) << format;
        host.unload();
    }
    startWithFormat("F8B");
    EXPECT_EQ(host.dataEdit(Registration).result, 0);
}

TEST_F(FieldTokensInDataEdit, DamagedSubfileRefusesWhenAFieldNeedsIt) {
    // The RG entry one unit longer: its last unit is the first of VH's.
    std::vector<SubfileText> subfiles = RegistrationSubfiles;
    subfiles[0].lengthLie = 1;
    const std::string damaged = composeBarcode(subfiles);

    startWithFormat("F7AS09F26");
    tarvel::EditResult r = host.dataEdit(damaged);
    expectRefused(r, EditLine + DamagedSubfileText);
    host.unload();

    // A format that never looks into the damaged subfile is not concerned.
    startWithFormat("F7AS09F59");
    r = host.dataEdit(damaged);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(support::text(r.data), "2005\t");
    EXPECT_TRUE(host.takeBeeps().empty());
}

// A long element named twice outgrows the output buffer: refused, nothing written past it.
TEST_F(FieldTokensInDataEdit, FieldsThatOutgrowTheOutputAreRefused) {
    const std::string barcode = composeBarcode({{"VH", {"VAL" + std::string(400, '9')}}});
    startWithFormat("F7AF7A");
    const tarvel::EditResult r = host.dataEdit(barcode);
    expectRefused(r, EditLine + OutputOverflowLine + "\n");
    host.unload();

    startWithFormat("F7A");
    EXPECT_EQ(host.dataEdit(barcode).length, 400);
}

}  // namespace
