// Format options through the data-edit walk: which operation each option reaches, the field
// range they work on, empty fields, failed conversions, the improper option, and the any-subfile
// fetch with its rules for single elements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/store.h"
#include "edit/edit_state.h"
#include "host.h"
#include "plugin/plugin.h"
#include "support/barcode.h"
#include "support/console_lines.h"
#include "support/formats.h"
#include "support/linked_plugin.h"

namespace {

using support::composeBarcode;
using support::SubfileText;

using support::EditLine;
using support::hex2;
using support::ImproperOption;
const std::string OverflowLine = std::string(OutputOverflowLine) + "\n";

std::string F(unsigned code) {
    return "F" + hex2(code);
}
std::string X(unsigned option) {
    return "X" + hex2(option);
}

// The plug-in's sources linked into the test, started by a simulated host, with the format set
// directly.
class OptionDispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(support::startLinkedPlugin(host), 0);
        host.takeConsole();
        host.takeBeeps();
    }

    void TearDown() override {
        EXPECT_EQ(host.heapInUse(), 0u) << "heap not given back";
        EXPECT_TRUE(host.takeViolations().empty()) << "the host saw a rule broken";
    }

    void setFormat(const std::string& format) {
        ASSERT_LT(format.size(), FormatStringSize);
        std::memset(Format_String, 0, FormatStringSize);
        std::memcpy(Format_String, format.data(), format.size());
        Format_Index = static_cast<std::uint32_t>(format.size());
        compileFormat();
    }

    // The edited text of an accepted barcode; `console` receives what the call wrote after its
    // entry line.
    std::string edit(const std::string& format, const std::string& barcode,
                     std::string* console = nullptr) {
        setFormat(format);
        const tarvel::EditResult r = host.dataEdit(barcode);
        EXPECT_EQ(r.result, 0) << format;
        std::string written = host.takeConsole();
        EXPECT_EQ(written.compare(0, EditLine.size(), EditLine), 0) << written;
        written.erase(0, EditLine.size());
        if (console != nullptr) {
            *console = written;
        } else {
            EXPECT_EQ(written, "") << format;
        }
        return support::text(r.data);
    }

    tarvel::Host host;
};

// ---- Which operation each option reaches ----

struct OptionCase {
    unsigned option;
    const char* type;  // the element's subfile
    unsigned fieldCode;
    const char* element;  // identifier and value
    std::string expected;
};

TEST_F(OptionDispatch, EveryOptionReachesItsOperation) {
    const std::string micronesia = "Federated States of Micronesia";
    const OptionCase cases[] = {
        {0, "VH", 0x7C, "VANL", "Liquefied Petroleum Gas (Butane & Propane) Gases"},
        {0, "VS", 0x51, "IANUS64", micronesia},
        {1, "VS", 0x51, "IANUS17", "USIL"},
        {2, "VS", 0x51, "IANUSIL", "US17"},
        {3, "VH", 0x75, "VAG20150704", "07042015"},
        {4, "VH", 0x75, "VAG20150704", "07-04-2015"},
        {5, "VH", 0x75, "VAG20150704", "07/04/2015"},
        {6, "VH", 0x75, "VAG20150704", "070415"},
        {7, "VH", 0x75, "VAG20150704", "07-04-15"},
        {8, "VH", 0x75, "VAG20150704", "07/04/15"},
        {9, "VH", 0x75, "VAG20150704", "04072015"},
        {10, "VH", 0x75, "VAG20150704", "04-07-2015"},
        {11, "VH", 0x75, "VAG20150704", "04/07/2015"},
        {12, "VH", 0x75, "VAG20150704", "040715"},
        {13, "VH", 0x75, "VAG20150704", "04-07-15"},
        {14, "VH", 0x75, "VAG20150704", "15"},
        {15, "VH", 0x75, "VAG20150704", "04"},
        {16, "VH", 0x75, "VAG20150704", "JUL"},
        {17, "OW", 0x59, "NAAAB@CD@@E", "ABCDE"},
        {18, "VS", 0x50, "ORI123456 KM", "000076712 MI"},
        {19, "VH", 0x83, "VAU000120", "120"},
        {20, "VS", 0x50, "ORI012345 MI", "000019867 KM"},
        {21, "VH", 0x79, "VAK12", "0012"},
        {22, "VH", 0x82, "VAT4500 KG", "009921 LB"},
        {23, "VH", 0x82, "VAT10000 LB", "004536 KG"},
        {23, "VH", 0x82, "VAT LB", "000000 KG"},  // the shortest field that converts
        {24, "VH", 0x83, "VAUA1-B2", "12"},
        {25, "VH", 0x73, "VAE   AB", "AB"},
        {26, "VH", 0x84, "VAV4500 KG", "009921"},
        {26, "VH", 0x84, "VAV1200 LB", "1200"},  // no conversion, digits all the same
        {27, "VH", 0x84, "VAV4500 KG", "9921"},
        {28, "VH", 0x84, "VAV10000 LB", "004536"},
        {29, "VH", 0x84, "VAV10000 LB", "4536"},
        {30, "VH", 0x85, "VAW5700", "348"},
        {31, "VH", 0x85, "VAW1998", "2"},
        {32, "VH", 0x75, "VAG20150704", "07"},
        {33, "VH", 0x75, "VAG20150704", "2015"},
        {34, "VS", 0x51, "IANA1@A2@CITY@USIL@12345", "A1@A2"},
        {35, "VS", 0x51, "IANA1@A2@CITY@USIL@12345", "CITY"},
        {36, "VS", 0x51, "IANA1@A2@CITY@USIL@12345", "Illinois"},
        {37, "VS", 0x51, "IANA1@A2@CITY@USIL@12345", "USIL"},
        {38, "VS", 0x51, "IANA1@A2@CITY@USIL@12345", "US17"},
        {39, "VS", 0x51, "IANA1@A2@CITY@USIL@12345", "12345"},
        {40, "VS", 0x52, "IPDABC", "AB"},
        {41, "VS", 0x52, "IPD0X", "X"},
        // The first unit goes and the rest moves up.
        {41, "VS", 0x52, "IPDABC", "BC"},
        {42, "VH", 0x75, "VAG20150704", "04/07/15"},
    };
    for (const OptionCase& c : cases) {
        const std::string barcode = composeBarcode({{c.type, {c.element}}});
        // The separators show that the option's result stands where the field stood.
        const std::string format = "S5B" + F(c.fieldCode) + X(c.option) + "S5D";
        EXPECT_EQ(edit(format, barcode), "[" + c.expected + "]")
            << "option " << c.option << " on " << c.element;
    }
}

// ---- The field an option works on ----

const std::string Registration = composeBarcode({
    {"TD", {"TAA1", "VAL05"}},
    {"RG", {"RBTABC123", "VAKFORD", "VAL5", "VBC5"}},
    {"VH", {"VAKFORD", "VAL2005", "VBC05"}},
});

TEST_F(OptionDispatch, OptionsOnTheFieldRange) {
    struct Case {
        const char* name;
        std::string format;
        std::string expected;
    } cases[] = {
        // VAK of TD is absent: the options after it do nothing.
        {"absent field", "S2D" + F(0x04) + X(0x15) + "S2D" + F(0x04) + X(0x28) + "S2D", "---"},
        // After a separator the range has the same length, shifted to end with the separator.
        {"after S, last unit", F(0x25) + "S2D" + X(0x28), "FORD"},
        {"after S, first unit", F(0x25) + "S2D" + X(0x29), "FRD-"},
        {"before any field", X(0x13) + X(0x2B) + X(0x00) + "S2D", "-"},
        // The separator ends the field's identifier: no fetch, no description.
        {"after S, fetch", F(0x04) + "S2D" + X(0x2B), "-"},
        // The second fetch of an element takes it from where the first found it.
        {"fetched twice", F(0x04) + X(0x2B) + "S09" + F(0x04) + X(0x2B), "FORD\tFORD"},
        // One-unit fields removed by dropping a unit.
        {"X28 on one unit", "S2D" + F(0x26) + X(0x28) + "S2D", "--"},
        {"X29 on one unit", "S2D" + F(0x26) + X(0x29) + "S2D", "--"},
        // A conversion that cannot run removes the field.
        {"failed conversion", "S2D" + F(0x26) + X(0x12) + "S2D" + F(0x03) + X(0x17) + "S2D", "---"},
        // A header item is a field too.
        {"header item", "H00" + X(0x28), "AAMV"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edit(c.format, Registration), c.expected) << c.name;
    }
}

TEST_F(OptionDispatch, ImproperOptionKeepsTheTextAndEmptiesTheField) {
    std::string console;
    EXPECT_EQ(edit(F(0x25) + X(0x2D) + X(0x13) + X(0x28), Registration, &console), "FORD");
    EXPECT_EQ(console, ImproperOption);
    EXPECT_EQ(edit(F(0x25) + X(0xFF), Registration, &console), "FORD");
    EXPECT_EQ(console, ImproperOption);
    // On an empty field it says nothing.
    EXPECT_EQ(edit(F(0x04) + X(0x2D) + "S2D", Registration, &console), "-");
    EXPECT_EQ(console, "");
}

// ---- Options 2B and 2C ----

struct FetchCase {
    const char* name;
    std::vector<SubfileText> subfiles;
    unsigned fieldCode;
    unsigned option;
    std::string expected;
};

TEST_F(OptionDispatch, FetchRulesOfSingleElements) {
    const FetchCase cases[] = {
        // VAL: MC registrant keeps the last two digits, the others widen two to four.
        {"IR VAL 2005", {{"IR", {"RBCX", "VAL2005"}}}, 0x3E, 0x2C, "05"},
        {"IR VAL of three units", {{"IR", {"VAL200"}}}, 0x3E, 0x2C, "20"},
        {"IR VAL of one unit stays", {{"IR", {"VAL5"}}}, 0x3E, 0x2C, "5"},
        {"IR VAL fetched", {{"IR", {"RBCX"}}, {"VH", {"VAL2005"}}}, 0x3E, 0x2C, "05"},
        {"TD VAL 05", {{"TD", {"VAL05"}}}, 0x03, 0x2C, "2005"},
        {"TD VAL 26", {{"TD", {"VAL26"}}}, 0x03, 0x2C, "2026"},
        {"TD VAL 27", {{"TD", {"VAL27"}}}, 0x03, 0x2C, "1927"},
        {"TD VAL 2005", {{"TD", {"VAL2005"}}}, 0x03, 0x2C, "2005"},
        {"TD VAL fetched", {{"TD", {"TAA1"}}, {"RG", {"VAL99"}}}, 0x03, 0x2C, "1999"},
        {"TD VAL under 43", {{"TD", {"VAL05"}}}, 0x03, 0x2B, "05"},
        // VBC: the vehicle subfile's loses its leading unit, the others gain a zero.
        {"VH VBC 05", {{"VH", {"VBC05"}}}, 0x8B, 0x2C, "5"},
        {"VH VBC 5", {{"VH", {"VBC5"}}}, 0x8B, 0x2C, "5"},
        {"RG VBC 5", {{"RG", {"VBC5"}}}, 0x2C, 0x2C, "05"},
        {"RG VBC 05", {{"RG", {"VBC05"}}}, 0x2C, 0x2C, "05"},
        {"RG VBC fetched", {{"RG", {"RBTX"}}, {"VH", {"VBC7"}}}, 0x2C, 0x2C, "07"},
        {"VH VBC under 43", {{"VH", {"VBC05"}}}, 0x8B, 0x2B, "05"},
        // RBT: registration's is padded to 8 when fetched, the others cut to 4 when fetched.
        {"RG RBT found", {{"RG", {"RBTABC123"}}}, 0x28, 0x2C, "ABC123"},
        {"RG RBT fetched", {{"RG", {"VAKX"}}, {"IR", {"RBTABC123"}}}, 0x28, 0x2C, "ABC123  "},
        {"RG RBT fetched, 43", {{"RG", {"VAKX"}}, {"IR", {"RBTABC123"}}}, 0x28, 0x2B, "ABC123"},
        {"IR RBT fetched", {{"RG", {"RBTABC123"}}, {"IR", {"VAKX"}}}, 0x43, 0x2B, "ABC1"},
        {"IR RBT found", {{"RG", {"RBTXYZ789"}}, {"IR", {"RBTABC123"}}}, 0x43, 0x2B, "ABC123"},
        {"IR RBT fetched, short", {{"RG", {"RBTAB"}}, {"IR", {"VAKX"}}}, 0x43, 0x2B, "AB"},
        // VAM: the vehicle subfile's is never brought in, the others are.
        {"VH VAM not fetched", {{"TD", {"VAMX1"}}, {"VH", {"VAKX"}}}, 0x7B, 0x2B, ""},
        {"VH VAM found", {{"VH", {"VAMX1"}}}, 0x7B, 0x2B, "X1"},
        {"TD VAM fetched", {{"TD", {"TAA1"}}, {"VH", {"VAMX1"}}}, 0x17, 0x2B, "X1"},
        // The first occurrence in data order wins.
        {"first in the data",
         {{"TD", {"TAA1"}}, {"RG", {"VAKFIRST"}}, {"VH", {"VAKSECOND"}}},
         0x04,
         0x2B,
         "FIRST"},
        // Elements outside the any-subfile list are not fetched.
        {"not fetchable", {{"TD", {"TAA1", "VAAX"}}, {"VH", {"VAKX"}}}, 0x6F, 0x2B, ""},
        {"nowhere", {{"TD", {"TAA1"}}}, 0x04, 0x2B, ""},
    };
    for (const FetchCase& c : cases) {
        const std::string format = "S5B" + F(c.fieldCode) + X(c.option) + "S5D";
        EXPECT_EQ(edit(format, composeBarcode(c.subfiles)), "[" + c.expected + "]") << c.name;
    }
}

// ---- The output buffer ----

TEST_F(OptionDispatch, AnOptionThatWouldOverflowTheOutputRefusesTheBarcode) {
    const std::string longMake(200, 'M');
    const std::string barcode =
        composeBarcode({{"TD", {"TAA1"}}, {"VH", {"VAK" + longMake, "VANL"}}});
    // The output holds (length + 500) bytes. Header items fill it to within 35 units of its end,
    // too little for the description or the fetched VAK.
    const std::size_t capacity = (barcode.size() + 500) / 2;
    std::string fill = F(0x79);
    std::size_t used = longMake.size();
    while (used + 5 < capacity - 30) {
        fill += "H00";
        used += 5;
    }
    // Three 105-unit fields and a 12-unit reading fill the output to its last unit; the reading
    // converted is one unit longer.
    const std::string fullOdometer =
        composeBarcode({{"TD", {"TAA" + std::string(105, 'A'), "TAF999999999 MI"}}});
    struct Case {
        const char* name;
        std::string format;
        const std::string& barcode;
    } cases[] = {
        {"description", fill + F(0x7C) + X(0x00), barcode},
        {"fetch", fill + F(0x04) + X(0x2B), barcode},
        {"conversion one unit longer", F(0x01) + F(0x01) + F(0x01) + F(0x06) + X(0x14),
         fullOdometer},
    };
    for (const Case& c : cases) {
        setFormat(c.format);
        const tarvel::EditResult r = host.dataEdit(c.barcode);
        EXPECT_EQ(r.result, -1) << c.name;
        EXPECT_TRUE(r.untouched) << c.name;
        EXPECT_EQ(host.takeConsole(), EditLine + std::string(OverflowLine)) << c.name;
        EXPECT_EQ(host.takeBeeps(), std::vector<std::string>{"error"}) << c.name;
    }
    // Without the filling the same options fit.
    EXPECT_EQ(edit(F(0x7C) + X(0x00) + "S2D" + F(0x04) + X(0x2B), barcode),
              "Liquefied Petroleum Gas (Butane & Propane) Gases-" + longMake);
}

// Near the end of the output an option is held to the length its result really has, not to the
// longest it could have: a description that fits is taken, one that does not refuses.
TEST_F(OptionDispatch, NearTheEndOfTheOutputAnOptionTakesItsRealLength) {
    const std::string barcode = composeBarcode({{"VH", {"VAK" + std::string(300, 'M'), "VBBAU"}}});
    const std::size_t usable = (barcode.size() + 500) / 2 - 1;  // the terminating zero aside
    // The format fills the output with the make, dashes and "AU" up to `room` units before its end.
    auto formatLeaving = [&](std::size_t room) {
        std::string format = F(0x79);
        for (std::size_t used = 300 + 2; used + room < usable; ++used) {
            format += "S2D";
        }
        return format + F(0x8A) + X(0x00);
    };
    for (std::size_t room : {8u, 9u, 20u}) {  // "Automobile" is 10 units, 8 more than "AU"
        setFormat(formatLeaving(room));
        const tarvel::EditResult r = host.dataEdit(barcode);
        ASSERT_EQ(r.result, 0) << room;
        EXPECT_EQ(support::text(r.data).substr(r.data.size() - 10), "Automobile") << room;
        host.takeConsole();
    }
    setFormat(formatLeaving(7));
    const tarvel::EditResult r = host.dataEdit(barcode);
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.untouched);
    EXPECT_EQ(host.takeConsole(), EditLine + std::string(OverflowLine));
    EXPECT_EQ(host.takeBeeps(), std::vector<std::string>{"error"});
}

}  // namespace
