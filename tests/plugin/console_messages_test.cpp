// Every console message of the plug-in, as the console receives it: each case drives a freshly
// started plug-in to one message and compares everything the console got with the bytes written
// out here. The same table runs on the native module and on the deployable file on the emulated
// ARM926, so that the texts as either build stores them come out the same.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "support/barcode.h"
#include "support/config_file.h"
#include "support/deployable.h"

namespace {

using support::composeBarcode;
using support::SubfileText;

// A case without drive steps expects this banner at the head of its console. A driven case never
// lists it, because start-up's output is discarded before the drive steps run.
const std::string Banner =
    "/******************************/\r\n"
    "     Morvantic for QVD Plug-in\r\n"
    "/******************************/\r\n";
// Every data edit case expects this line first, even when the plug-in is disabled or refuses the
// barcode. A case that expects nothing after it checks that the edit printed no message of its
// own.
const std::string EditLine = "Morvantic_QVD - TarvelPluginDataEdit\r\n";

// What every programming call writes first: the barcode up to its zero byte, and its length.
std::string menuLines(const std::string& barcode) {
    // The text and the length deliberately differ when the barcode holds a zero byte: "#ST\0ART#"
    // built with 8 bytes gives "Menu Data is: #ST" but "Length: 8". Without a zero byte find
    // returns npos and substr keeps the whole string, so an empty barcode gives empty text and
    // length 0.
    return "\r\n Morvantic_QVD plugin - TarvelPluginProcessingBarcode\r\n"
           "Menu Data is: " +
           barcode.substr(0, barcode.find('\0')) + "\r\nLength: " + std::to_string(barcode.size()) +
           "\n\r\n";
}

// VAL2005 stands in both subfiles. The list stays separate from the composed barcode so that
// cases() can copy it and damage one subfile before composing.
const std::vector<SubfileText> RegistrationSubfiles = {{"RG", {"RBTABC123", "VAL2005"}},
                                                       {"VH", {"VAL2005", "VAKFORD"}}};
// Must stay below RegistrationSubfiles: objects at namespace scope in one source file are
// initialised from top to bottom, and this one reads the list while being built.
const std::string Registration = composeBarcode(RegistrationSubfiles);

// Steps on a host: faults before start-up, or the calls whose console is compared.
using Steps = std::function<void(tarvel::Host&)>;

Steps edit(const std::string& barcode) {
    // The barcode is captured by copy. Most callers pass a temporary, and the steps run long after
    // cases() has returned, when a reference would dangle.
    return [barcode](tarvel::Host& host) { host.dataEdit(barcode); };
}

Steps menu(const std::vector<std::string>& barcodes) {
    // Captured by copy for the same reason as in edit. The barcodes go to one host in order, so a
    // later one meets the mode an earlier one left: after "#START#" the token "F8C" is judged as a
    // token, not refused for being outside programming mode.
    return [barcodes](tarvel::Host& host) {
        for (const std::string& barcode : barcodes) {
            host.programmingBarcode(barcode);
        }
    };
}

// Builds token runs long enough to pass a limit. 167 times "F01" is 501 characters, 503 with the
// brackets; 166 times "H03" is 498, 499 with the leading flag digit of the configuration file.
// Zero times gives an empty string.
std::string repeated(const std::string& token, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += token;
    }
    return out;
}

struct Case {
    const char* name;
    std::optional<std::string> file;  // the configuration file at start-up; none when empty
    Steps before;                     // faults set before start-up; may be empty
    Steps drive;                      // the calls compared; empty: start-up's own lines
    // The exact bytes expected: all of start-up's output when drive is empty, otherwise only what
    // the drive steps printed.
    std::string console;
};

// The table is built anew on each call, so both builds get the same cases and neither can alter
// the other's.
std::vector<Case> cases() {
    // A copy, so that the false length below reaches only the damaged subfile case and not the
    // cases using Registration.
    std::vector<SubfileText> damaged = RegistrationSubfiles;
    damaged[0].lengthLie = 1;  // its last unit is the first of the next subfile's
    // Twenty VH subfiles, paired below with a configuration of 166 header tokens, make the
    // formatted text outgrow the output buffer while the barcode itself stays well formed.
    const std::string wide = composeBarcode(std::vector<SubfileText>(20, {"VH", {"VAL1"}}));
    const std::string manyTokens = "[" + repeated("F01", 167) + "]";
    std::string notAamva = Registration;
    // The first character stays intact, so the compliance indicator still passes and only the file
    // type check can refuse the barcode. The case that replaces the first character with '#'
    // covers the other check and its longer message.
    notAamva[8] = 'B';  // the file type's last letter
    return {
        // ---- Start-up and the version entry ----
        {"start-up reads the flag", "1F01", nullptr, nullptr,
         Banner + "\r\nMorvantic_QVD - init_plugin Is_Plugin_Enabled = 1 \r\n"},
        {"start-up reads an odd flag", "7F01", nullptr, nullptr,
         Banner + "\r\nMorvantic_QVD - init_plugin Is_Plugin_Enabled = 7 \r\n"},
        {"registration refused", "1F01", [](tarvel::Host& h) { h.faults.failRegister = true; },
         nullptr, Banner + "Morvantic_QVD - Plug-in APIs Registration Failed.\r\n"},
        {"defaults not saved", std::nullopt, [](tarvel::Host& h) { h.faults.failOpenWrite = true; },
         nullptr, Banner + "Failed to write data \r\n"},
        {"version entry", "1F01", nullptr, [](tarvel::Host& h) { h.getVersion(5); },
         "\r\nTarvelPluginGetVersion\r\n"},

        // ---- Data edit ----
        {"data edit", "1F26", nullptr, edit(Registration), EditLine},
        {"version barcode", "1F26", nullptr, edit("@#$VellAAMVAVersion$#@."), EditLine},
        {"plug-in disabled", "0F26", nullptr, edit(Registration),
         EditLine + "\r\n Morvantic_QVD plugin is NOT Enabled.\n"},
        {"in multi-code programming mode", "1F26", nullptr,
         [](tarvel::Host& h) {
             // Puts the plug-in into programming mode first, so the expected console opens with
             // this call's menu lines and the edit adds only its entry line.
             h.programmingBarcode("#START#");
             h.dataEdit(Registration);
         },
         menuLines("#START#") + EditLine},
        {"no compliance indicator", "1F26", nullptr, edit("#" + Registration.substr(1)),
         EditLine + "Compliance indicator not met.Non AAMVA compliant barcode."},
        {"another file type", "1F26", nullptr, edit(notAamva),
         EditLine + "Non AAMVA compliant barcode."},
        {"directory past the data", "1F26", nullptr, edit(Registration.substr(0, 39)),
         EditLine + "Non AAMVA compliant barcode - Barcode data corrupted."},
        {"no known subfile type", "1F26", nullptr,
         edit(composeBarcode({{"XX", {"ABC1"}}, {"YY", {"DEF2"}}})),
         EditLine + "Non AAMVA compliant barcode - No subfiles found."},
        {"census not allocated", "1F26", nullptr,
         [](tarvel::Host& h) {
             // Set here and not in the before steps, so that start-up runs without the fault. The
             // number selects which allocation fails: 1 is the census, 2 in the next case the
             // output. Both print the same message, so the number alone tells the cases apart.
             h.faults.failAllocation = 1;
             h.dataEdit(Registration);
         },
         EditLine + "\nMorvantic_QVD - Insufficient memory.\n"},
        {"output not allocated", "1F26", nullptr,
         [](tarvel::Host& h) {
             h.faults.failAllocation = 2;
             h.dataEdit(Registration);
         },
         EditLine + "\nMorvantic_QVD - Insufficient memory.\n"},
        {"unknown token letter", "1F26Q00F26", nullptr, edit(Registration),
         EditLine + "Morvantic_QVD - Unknown format."},
        {"separator above 7F", "1F26S80", nullptr, edit(Registration),
         EditLine + "\r\n Morvantic_QVD - Improper Separator field code\r\n"},
        {"option above 2C", "1F26X2D", nullptr, edit(Registration),
         EditLine + "\r\n Morvantic_QVD - Improper Format field code\r\n"},
        {"output outgrows its buffer", "1" + repeated("H03", 166), nullptr, edit(wide),
         EditLine + "\r\n Morvantic_QVD - Formatted data exceeds the output buffer.\r\n"},
        {"damaged subfile", "1F26", nullptr, edit(composeBarcode(damaged)),
         EditLine + "Barcode doesn't comply with AAMVA specification"},
        {"vehicle status out of range", "1F81X00", nullptr,
         edit(composeBarcode({{"VH", {"VAS0"}}})), EditLine + "Data corrupted."},
        {"fuel type matching no code", "1F7CX00", nullptr, edit(composeBarcode({{"VH", {"VANZ"}}})),
         EditLine + "Data corrupted."},

        // ---- Programming ----
        {"command accepted", "1F26", nullptr, menu({"#START#"}), menuLines("#START#")},
        {"single code accepted", "1F26", nullptr, menu({"[F01]"}), menuLines("[F01]") + "1 DL"},
        {"empty programming barcode", "1F26", nullptr, menu({""}),
         menuLines("") + "\nMorvantic_QVD - Unknown format\n"},
        {"unknown first character", "1F26", nullptr, menu({"Q01"}),
         menuLines("Q01") + "\nMorvantic_QVD - Unknown format\n"},
        {"menu data up to its zero byte", "1F26", nullptr, menu({std::string("#ST\0ART#", 8)}),
         menuLines(std::string("#ST\0ART#", 8)) + "\r\n Morvantic_QVD - Unknown format.\r\n"},
        {"unknown command", "1F26", nullptr, menu({"#FOO#"}),
         menuLines("#FOO#") + "\r\n Morvantic_QVD - Unknown format.\r\n"},
        {"enable not saved", "0F26", nullptr,
         [](tarvel::Host& h) {
             // Saving the enable flag fails on the read-write open, whereas the defaults and the
             // "#END#" save fail on the write open. Swapping the two faults would leave these
             // messages undriven.
             h.faults.failOpenReadwrite = true;
             h.programmingBarcode("#ACTIVATE#");
         },
         menuLines("#ACTIVATE#") +
             "\r\nMorvantic_QVD - Failed to write Plug-in Enable information.\r\n"},
        {"disable not saved", "1F26", nullptr,
         [](tarvel::Host& h) {
             h.faults.failOpenReadwrite = true;
             h.programmingBarcode("#DEACTIVATE#");
         },
         menuLines("#DEACTIVATE#") +
             "\r\nMorvantic_QVD - Failed to write Plug-in Disable information.\r\n"},
        {"end not saved", "1F26", nullptr,
         [](tarvel::Host& h) {
             h.programmingBarcode("#START#");
             // Set only after "#START#" has gone through, so the failure falls on the save that
             // "#END#" makes.
             h.faults.failOpenWrite = true;
             h.programmingBarcode("#END#");
         },
         menuLines("#START#") + menuLines("#END#") + "Failed to write data \r\n"},
        {"token outside programming mode", "1F26", nullptr, menu({"F01"}),
         menuLines("F01") +
             "\r\n Morvantic_QVD - Plug-in is not in multi-code programming mode. \r\n"},
        {"single code in programming mode", "1F26", nullptr, menu({"#START#", "[F01]"}),
         menuLines("#START#") + menuLines("[F01]") +
             "\r\n Morvantic_QVD - Plug-in is in multi-code programming mode. \r\n"},
        {"single code while disabled", "0F26", nullptr, menu({"[F01]"}),
         menuLines("[F01]") + "\r\n Morvantic_QVD - Plug-in is not enabled.\r\n"},
        {"token of an improper field code", "1F26", nullptr, menu({"#START#", "F8C"}),
         menuLines("#START#") + menuLines("F8C") + "\r\n Morvantic_QVD - Improper field code\r\n"},
        {"single code of an improper field code", "1F26", nullptr, menu({"[F8C]"}),
         menuLines("[F8C]") + "\r\n Morvantic_QVD - Improper field code\r\n"},
        {"improper separator", "1F26", nullptr, menu({"[F01S80]"}),
         menuLines("[F01S80]") + "\r\n Morvantic_QVD - Improper separator field code\r\n"},
        {"improper header item", "1F26", nullptr, menu({"[H04]"}),
         menuLines("[H04]") + "\r\n Morvantic_QVD - Improper Header field code\r\n"},
        {"token option with no field before", "1F26", nullptr, menu({"#START#", "X00"}),
         menuLines("#START#") + menuLines("X00") + "Data Fields are not configured.\r\n"},
        {"single code option with no field before", "1F26", nullptr, menu({"[X00]"}),
         menuLines("[X00]") + "Data fields are not configured.\r\n"},
        {"option the field does not take", "1F26", nullptr, menu({"[F01X11]"}),
         menuLines("[F01X11]") + "Incorrect format option.\r\n"},
        {"bad token letter", "1F26", nullptr, menu({"[Q01]"}),
         menuLines("[Q01]") + "\r\n Morvantic_QVD - Not a valid Programming barcode. \r\n"},
        {"token barcode too short", "1F26", nullptr, menu({"#START#", "F0"}),
         menuLines("#START#") + menuLines("F0") +
             "\r\n Morvantic_QVD - Not a valid Programming barcode. \r\n"},
        {"no closing bracket", "1F26", nullptr, menu({"[F01"}),
         menuLines("[F01") +
             "\r\n Morvantic_QVD - Not a valid single code programming barcode. \r\n"},
        {"a part token before the bracket", "1F26", nullptr, menu({"[F01X]"}),
         menuLines("[F01X]") + "2 DL" +
             "\r\n Morvantic_QVD - Not a valid single code programming barcode. \r\n"},
        {"too many tokens", "1F26", nullptr, menu({manyTokens}),
         menuLines(manyTokens) + "1 DL" +
             "\r\n Morvantic_QVD - Configured string is exceeding the buffer size. \r\n"},
    };
}

// Which build of the plug-in runs: the native module or the deployable file.
enum class Build { Native, Deployable };

class ConsoleMessages : public ::testing::TestWithParam<Build> {};

TEST_P(ConsoleMessages, EveryMessageAsTheConsoleReceivesIt) {
    // Only the deployable build may be skipped; the native one always runs. The skip leaves the
    // test body before any case starts.
    if (GetParam() == Build::Deployable && !support::deployableRuns()) {
        GTEST_SKIP() << "no deployable plug-in file at " << support::deployablePath()
                     << ", or no emulated core in this host";
    }
    // Each case gets a new host, so modes, faults and saved settings cannot leak into the next. A
    // console mismatch is reported and the loop goes on.
    for (const Case& c : cases()) {
        tarvel::HostOptions options;
        options.fileSystem = tarvel::FileSystem::Memory;
        tarvel::Host host(options);
        // Must come before load, since start-up reads the file: "7F01" makes it report an enabled
        // value of 7. With no file, start-up tries to write defaults, which the "defaults not
        // saved" case relies on.
        support::placeConfigFile(host, c.file);
        // A nullptr in the table becomes an empty std::function, and calling that would throw,
        // hence the test here and for drive.
        if (c.before) {
            c.before(host);
        }
        // Loading has to succeed even where registration is refused or the defaults cannot be
        // saved; those cases differ only in their console text. A failed load ends the whole test,
        // leaving the remaining cases unrun.
        ASSERT_TRUE(GetParam() == Build::Native ? host.load()
                                                : host.load(support::deployablePath()))
            << c.name << ": " << host.lastError();
        if (c.drive) {
            // Drops the start-up lines, so that the comparison covers the driven calls alone.
            host.takeConsole();
            c.drive(host);
        }
        EXPECT_EQ(host.takeConsole(), c.console) << c.name;
        // Holds for the fault cases too: an injected failure must not lead the plug-in to break a
        // host rule, even when its message is right.
        EXPECT_TRUE(host.takeViolations().empty()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ConsoleMessages,
                         ::testing::Values(Build::Native, Build::Deployable),
                         [](const ::testing::TestParamInfo<Build>& build) {
                             // Replaces the default index in the test name, so a result reads
                             // Native or Deployable. GoogleTest requires such names to be unique
                             // and made of letters, digits or underscores.
                             return build.param == Build::Native ? "Native" : "Deployable";
                         });

}  // namespace
