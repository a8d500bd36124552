// The data-edit entry point: its gates, the version barcode, the AAMVA checks, header and
// separator tokens, the write-back and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/store.h"
#include "edit/edit_state.h"
#include "plugin/plugin.h"
#include "support/barcode.h"
#include "support/console_lines.h"
#include "support/linked_plugin.h"
#include "support/module_fixture.h"

namespace {

using support::composeBarcode;
using support::text;

using support::EditLine;
constexpr char VersionBarcode[] = "@#$VellAAMVAVersion$#@.";

// A registration barcode with the registration and vehicle subfiles.
const std::string Registration =
    composeBarcode({{"RG", {"RBTABC123", "VAL2005"}}, {"VH", {"VAL2005", "VAKFORD"}}});

class DataEdit : public support::ModuleFixture {};

TEST_F(DataEdit, DisabledPluginRefusesEverySilently) {
    for (const char* flag : {"0", "5", "x"}) {
        start(std::string(flag) + "H00");
        for (const std::string& barcode : {Registration, std::string(VersionBarcode)}) {
            const tarvel::EditResult r = host.dataEdit(barcode);
            EXPECT_EQ(r.result, -1) << flag;
            EXPECT_TRUE(r.untouched) << flag;
            EXPECT_EQ(host.takeConsole(), EditLine + support::EditNotEnabled);
            EXPECT_TRUE(host.takeBeeps().empty());
        }
        host.unload();
    }
}

TEST_F(DataEdit, VersionBarcodeIsAnsweredBeforeAnyCheck) {
    startWithFormat("H00");
    const tarvel::EditResult r = host.dataEdit(std::string(VersionBarcode));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.length, 36);
    EXPECT_EQ(text(r.data), "Morvantic for QVD Version :  1. 4. 0");
    EXPECT_EQ(host.takeConsole(), EditLine);
}

TEST_F(DataEdit, NearVersionBarcodesAreOrdinaryBarcodes) {
    startWithFormat("H00");
    const std::string exact = VersionBarcode;
    for (const std::string& barcode : {std::string("@#$VellAAMVAversion$#@."), exact.substr(0, 22),
                                       exact + ".", exact.substr(0, 22) + "X"}) {
        const tarvel::EditResult r = host.dataEdit(barcode);
        EXPECT_EQ(r.result, -1) << barcode;
        EXPECT_TRUE(r.untouched);
        EXPECT_EQ(host.takeConsole(), std::string(EditLine) + "Non AAMVA compliant barcode.");
    }
}

TEST_F(DataEdit, AamvaChecksRefuseWithTheirTexts) {
    startWithFormat("H00");
    const std::string corrupted = "Non AAMVA compliant barcode - Barcode data corrupted.";
    struct Case {
        const char* name;
        std::string barcode;
        std::string console;
    } cases[] = {
        {"no compliance indicator", "#" + Registration.substr(1),
         "Compliance indicator not met.Non AAMVA compliant barcode."},
        {"empty record", "", "Compliance indicator not met.Non AAMVA compliant barcode."},
        {"header alone", Registration.substr(0, 19), corrupted},
        // 19 + 10 x 2 units: the directory would end exactly at the end of the data.
        {"directory only", Registration.substr(0, 39), corrupted},
        {"no known subfile type", composeBarcode({{"XX", {"ABC1"}}, {"YY", {"DEF2"}}}),
         "Non AAMVA compliant barcode - No subfiles found."},
        {"no directory entries",
         "@\n\x1e\rAAMVA63600001"
         "00XXXX",
         "Non AAMVA compliant barcode - No subfiles found."},
    };
    for (const Case& c : cases) {
        const tarvel::EditResult r = host.dataEdit(c.barcode);
        EXPECT_EQ(r.result, -1) << c.name;
        EXPECT_TRUE(r.untouched) << c.name;
        EXPECT_EQ(host.takeConsole(), EditLine + c.console) << c.name;
        EXPECT_TRUE(host.takeBeeps().empty()) << c.name;
    }
    // One unit more than the directory passes the length check.
    const tarvel::EditResult r = host.dataEdit(Registration.substr(0, 40));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(text(r.data), "AAMVA");
}

TEST_F(DataEdit, EmptyFormatLeavesTheRecordAsItCame) {
    start("1");
    tarvel::EditResult r = host.dataEdit(Registration);
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.untouched);
    // The AAMVA checks still come first.
    r = host.dataEdit(std::string("not a vehicle barcode"));
    EXPECT_EQ(r.result, -1);
}

TEST_F(DataEdit, HeaderAndSeparatorTokens) {
    const std::string barcode = composeBarcode(
        {{"TD", {"TAA1"}}, {"ZZ", {"X"}}, {"RG", {"RBT1"}}, {"VH", {"VAL2005"}}}, {"636012", "07"});
    struct Case {
        const char* format;
        std::string output;
        std::string console;
    } cases[] = {
        {"H00S09H01S09H02S09H03", "AAMVA\t636012\t07\tTD,RG,VH", ""},
        {"H03S2CH00", "TD,RG,VH,AAMVA", ""},
        {"S00S41", std::string("\0A", 2), ""},
        {"H04S2DQ00S2D", "--", "Morvantic_QVD - Unknown format."},
        {"S80S7F", "\x7f", "\r\n Morvantic_QVD - Improper Separator field code\r\n"},
        // A short last token reads zeros for its missing characters.
        {"S2DH0", "-AAMVA", ""},
        // Tokens that emit nothing give an empty record.
        {"H05", "", ""},
        // A format that fills its buffer: the last token starts at its last character.
        {"", std::string(166, '-'), ""},
    };
    std::string full;
    for (int k = 0; k < 166; ++k) {
        full += "S2D";
    }
    full += "H";
    cases[std::size(cases) - 1].format = full.c_str();
    for (const Case& c : cases) {
        startWithFormat(c.format);
        const tarvel::EditResult r = host.dataEdit(barcode);
        EXPECT_EQ(r.result, 0) << c.format;
        EXPECT_EQ(r.length, static_cast<std::int32_t>(c.output.size())) << c.format;
        EXPECT_EQ(text(r.data), c.output) << c.format;
        EXPECT_EQ(host.takeConsole(), EditLine + c.console) << c.format;
        host.unload();
    }
}

// A format whose output outgrows (length + 500) bytes is refused; nothing is written past it.
TEST_F(DataEdit, OutputThatWouldNotFitIsRefused) {
    std::vector<support::SubfileText> subfiles(20, {"VH", {"VAL1"}});
    const std::string barcode = composeBarcode(subfiles);
    std::string format;
    for (int i = 0; i < 166; ++i) {
        format += "H03";
    }
    startWithFormat(format);
    const tarvel::EditResult r = host.dataEdit(barcode);
    expectRefused(r, EditLine + OutputOverflowLine + "\n");

    // The same barcode with a format that fits.
    host.unload();
    startWithFormat("H03");
    EXPECT_EQ(host.dataEdit(barcode).length, 20 * 3 - 1);
}

// An output that fills its buffer up to the unit before the terminating zero, a separator last,
// is written; one separator more is refused.
TEST_F(DataEdit, SeparatorFillingTheOutputToItsLastUnit) {
    std::vector<support::SubfileText> subfiles(20, {"VH", {"VAL1"}});
    const std::string barcode = composeBarcode(subfiles);
    const std::size_t capacity = (barcode.size() + 500) / 2;  // code units, the zero's included
    std::string census = "VH";
    for (std::size_t i = 1; i < subfiles.size(); ++i) {
        census += ",VH";
    }
    std::string format;
    std::string output;
    for (int i = 0; i < 7; ++i) {
        format += "H03";
        output += census;
    }
    ASSERT_LT(output.size() + 1, capacity);
    while (output.size() + 1 < capacity) {
        format += "S2D";
        output += "-";
    }
    startWithFormat(format);
    const tarvel::EditResult r = host.dataEdit(barcode);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(text(r.data), output);
    EXPECT_EQ(host.takeConsole(), EditLine);

    host.unload();
    startWithFormat(format + "S2D");
    expectRefused(host.dataEdit(barcode), EditLine + OutputOverflowLine + "\n");
}

// The census list is held to its own length near the end of the output, not to three units for
// every designator.
TEST_F(DataEdit, CensusListNearTheEndOfTheOutput) {
    std::vector<support::SubfileText> subfiles = {{"VH", {"VAA" + std::string(300, 'x')}}};
    subfiles.resize(41, {"XX", {"ABC1"}});
    const std::string barcode = composeBarcode(subfiles);
    std::string format = "F6FF6F";  // 600 units, too few left for 3 units a designator
    for (std::size_t n = 600; n + 2 < (barcode.size() + 500) / 2 - 1; ++n) {
        format += "S2D";
    }
    startWithFormat(format + "H03");
    const tarvel::EditResult r = host.dataEdit(barcode);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(text(r.data).substr(r.data.size() - 3), "-VH");
    EXPECT_EQ(r.length, static_cast<std::int32_t>((barcode.size() + 500) / 2 - 1));
}

// ---- A data area of the test's own ----

// The plug-in's sources linked in and handed a data area that the test fills and reads in full:
// what lies past the data, and what the call leaves behind its new text.
class DataEditInPlace : public ::testing::Test {
  protected:
    // Starts with `format`, then edits the first `length` units of `area` in place.
    std::int32_t edit(const std::string& format, std::vector<std::uint16_t>& area,
                      std::int32_t length) {
        host.writeFile(support::ConfigFile, "1" + format);
        EXPECT_EQ(support::startLinkedPlugin(host), 0);
        host.takeConsole();
        record = {0, area.data(), length};
        return TarvelPluginDataEdit(&record);
    }

    void TearDown() override { EXPECT_EQ(host.heapInUse(), 0u) << "heap not given back"; }

    tarvel::Host host;
    BarcodeRecord record{};
};

// The whole (length + 500) bytes behind the new text are cleared, and nothing past them is
// touched.
TEST_F(DataEditInPlace, WriteBackClearsTheDataAreaBehindTheText) {
    const std::size_t n = Registration.size();
    const std::size_t guaranteed = n + 500;  // in bytes
    std::vector<std::uint16_t> area(guaranteed / 2 + 8, 0xCAFE);
    std::copy(Registration.begin(), Registration.end(), area.begin());
    ASSERT_EQ(edit("H00", area, static_cast<std::int32_t>(n)), 0);
    ASSERT_EQ(record.length, 5);
    EXPECT_EQ(text({area.begin(), area.begin() + 5}), "AAMVA");
    const auto* bytes = reinterpret_cast<const unsigned char*>(area.data());
    for (std::size_t i = 2 * 5; i < guaranteed; ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
    for (std::size_t i = guaranteed; i < 2 * area.size(); ++i) {
        ASSERT_EQ(bytes[i], i % 2 == 0 ? 0xFE : 0xCA) << "byte " << i;
    }
}

// A subfile whose last unit would be the first unit past the data is damaged, whatever lies
// there (here the segment terminator itself).
TEST_F(DataEditInPlace, SubfileEndingOnePastTheDataIsDamaged) {
    const std::string barcode =
        std::string("@\n\x1e\rAAMVA6360350101") + "VH00290010" + "VHVAKFORD";
    ASSERT_EQ(barcode.size(), 38u);
    std::vector<std::uint16_t> area = support::unitsFromBytes(barcode + "\r");
    area.resize(barcode.size() + 500);
    const std::vector<std::uint16_t> before = area;
    EXPECT_EQ(edit("F79", area, 38), -1);
    EXPECT_EQ(record.length, 38);
    EXPECT_EQ(area, before);
    EXPECT_EQ(host.takeConsole(), std::string(EditLine) + DamagedSubfileText);
    EXPECT_EQ(host.takeBeeps(), std::vector<std::string>{"error"});
}

// Each allocation of a call failing in turn: the call is refused, the heap is balanced.
TEST_F(DataEdit, AllocationFailureAtEachAllocation) {
    startWithFormat("H00");
    for (int failing = 1; failing <= 2; ++failing) {
        host.faults.failAllocation = failing;
        const tarvel::EditResult r = host.dataEdit(Registration);
        EXPECT_EQ(r.result, -1) << failing;
        EXPECT_TRUE(r.untouched) << failing;
        EXPECT_EQ(host.takeConsole(), EditLine + support::InsufficientMemory) << failing;
        EXPECT_EQ(host.heapInUse(), 0u) << failing;
    }
    host.faults.failAllocation = 0;
    EXPECT_EQ(host.dataEdit(Registration).result, 0);
}

// A host without heap growth: blocks come from the old services and all go back to them.
TEST_F(DataEdit, OldFirmwareHeap) {
    host.faults.growHeapBeforeOldFirmware = 0;
    startWithFormat("H00");
    for (int call = 0; call < 3; ++call) {
        const tarvel::EditResult r = host.dataEdit(Registration);
        EXPECT_EQ(text(r.data), "AAMVA");
        EXPECT_EQ(host.liveAllocations(), 0u);
    }
}

// Heap growth lost in the middle of a call: the block grown before the switch is released as a
// grown block (a service-14 free of it would be a violation), later blocks through service 14,
// and no call leaves more behind than the one before.
TEST(DataEditHeap, GrowthLostInTheMiddleOfACall) {
    tarvel::Host host;
    host.writeFile(support::ConfigFile, "1H00");
    host.faults.growHeapBeforeOldFirmware = 1;  // the census grows, the output buffer cannot
    ASSERT_TRUE(host.load());
    std::size_t heldAfterFirst = 0;
    for (int call = 0; call < 3; ++call) {
        const tarvel::EditResult r = host.dataEdit(Registration);
        EXPECT_EQ(text(r.data), "AAMVA");
        EXPECT_EQ(host.liveAllocations(), 0u);
        if (call == 0) {
            heldAfterFirst = host.heapInUse();
        }
        EXPECT_EQ(host.heapInUse(), heldAfterFirst);
    }
    EXPECT_TRUE(host.takeViolations().empty());
}

}  // namespace
