// The scanner simulator as integrators run it: the built tarvel-sim program, its reports, its
// steps and its usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "edit/edit_state.h"
#include "sim_run.h"

namespace sim {
namespace {

constexpr char Banner[] =
    "/******************************/\\u000d\\u000a     Morvantic for QVD Plug-in\\u000d\\u000a"
    "/******************************/\\u000d\\u000a";
// The plug-in writes this line before it judges a barcode, so accepted and refused scans both
// begin with it. Tests of refusals put the reason right after it.
constexpr char EditLine[] = "Morvantic_QVD - TarvelPluginDataEdit\\u000d\\u000a";

// Compares whole lines, so the order of the JSON keys and the absence of "output" and "length" in
// steps that edit nothing are fixed here too.
TEST_F(Sim, JsonStartsWithTheStartStepAndAnswersTheVersion) {
    const Ran r = run({"--json", "-e", "version", "-e", "scan @#$VellAAMVAVersion$#@."});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // One line for the start, which is step 0 and is reported without being asked for, then one
    // for each step. A step's number is therefore also its index in this list, here and in the
    // other JSON tests.
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(R"({"step":0,"op":"start","input":"","result":0,"beeps":[],)") +
                            R"("console":")" + Banner + R"("})");
    EXPECT_EQ(lines[1], R"({"step":1,"op":"version","input":"","result":0,"beeps":[],)"
                        R"("console":"\u000d\u000aTarvelPluginGetVersion\u000d\u000a"})");
    // A scan of this exact text is answered with the version and result 0 instead of being refused
    // as a barcode. The length counts the answer, not the input: "Morvantic for QVD Version :  1.
    // 4. 0" is 36 characters, with two spaces after the colon.
    EXPECT_EQ(lines[2], std::string(R"({"step":2,"op":"scan","input":"@#$VellAAMVAVersion$#@.",)") +
                            R"("result":0,"output":"Morvantic for QVD Version :  1. 4. 0",)" +
                            R"("length":36,"beeps":[],"console":")" + EditLine + R"("})");
}

// These refusals come before any field is taken: result -1, the output equal to the input, and no
// beep. FieldRefusalsSoundTheErrorBeep holds the ones that do beep.
TEST_F(Sim, RefusalsLeaveTheBarcodeAndSayWhy) {
    struct Case {
        const char* step;   // as written in a script
        const char* input;  // as the JSON shows it
        // Bytes of the decoded barcode, not characters of either spelling. In the second case @,
        // LF, RS and CR make 4, AAMVB 5 and the ten digits 10, which gives 19.
        int length;
        const char* console;
    };
    // The cases get one stage further each time: no compliance indicator, a wrong file type after
    // a good one, a directory entry RG with offset 29 and length 0, and last an entry whose offset
    // 29 and length 3 do match the data (19 + 10 = 29, then XX and CR) but whose type XX is not a
    // known subfile.
    const Case cases[] = {
        {"scan 9780201633610", "9780201633610", 13,
         "Compliance indicator not met.Non AAMVA compliant barcode."},
        {"scan @\\n\\x1e\\rAAMVB6360350101", "@\\u000a\\u001e\\u000dAAMVB6360350101", 19,
         "Non AAMVA compliant barcode."},
        {"scan @\\n\\x1e\\rAAMVA6360350101RG00290000",
         "@\\u000a\\u001e\\u000dAAMVA6360350101RG00290000", 29,
         "Non AAMVA compliant barcode - Barcode data corrupted."},
        {"scan @\\n\\x1e\\rAAMVA6360350101XX00290003XX\\r",
         "@\\u000a\\u001e\\u000dAAMVA6360350101XX00290003XX\\u000d", 32,
         "Non AAMVA compliant barcode - No subfiles found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A fresh process for each case, so the scan is step 1 each time and nothing carries over
        // from the case before.
        const Ran r = run({"--json", "-e", c.step});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 2u);
        // The same text is expected as input and as output, which is the check that a refused
        // barcode comes back untouched.
        EXPECT_EQ(lines[1], std::string(R"({"step":1,"op":"scan","input":")") + c.input +
                                R"(","result":-1,"output":")" + c.input + R"(","length":)" +
                                std::to_string(c.length) + R"(,"beeps":[],"console":")" + EditLine +
                                c.console + R"("})");
    }
}

TEST_F(Sim, ConfigurationWrittenFromOutsideTakesEffectAtRestart) {
    // With --fs the plug-in's files live in a real directory, so the test can read afterwards what
    // was stored.
    const fs::path files = dir / "fs";
    const std::string sample = (Samples / "registration.barcode").string();
    const Ran r = run({"--json", "--fs", files.string(), "-e", "config 1H00S09H02S00H03", "-e",
                       "scan-file " + sample, "-e", "restart", "-e", "scan-file " + sample});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 5u);
    // The step only writes the configuration: the console stays empty because the plug-in takes no
    // part in it.
    EXPECT_EQ(lines[1], R"({"step":1,"op":"config","input":"1H00S09H02S00H03","result":0,)"
                        R"("beeps":[],"console":""})");
    // Until the restart the default format is in force.
    EXPECT_EQ(lines[2].find(R"("output":"AAMVA)"), std::string::npos);
    // A restart prints what the start prints and then the enabled state, which comes from the
    // first character of the configuration, 1 here. The test with 0F01 gets 0.
    EXPECT_EQ(lines[3], std::string(R"({"step":3,"op":"restart","input":"","result":0,)") +
                            R"("beeps":[],"console":")" + Banner +
                            R"(\u000d\u000aMorvantic_QVD - init_plugin Is_Plugin_Enabled = 1 )"
                            R"(\u000d\u000a"})");
    // The format after the leading 1 is followed item by item: H00 gives AAMVA, S09 a tab, H02
    // gives 01, S00 a NUL and H03 gives RG,VH. That is 5 + 1 + 2 + 1 + 5 = 14 bytes, so the NUL
    // counts and does not end the output.
    EXPECT_NE(lines[4].find(R"("result":0,"output":"AAMVA\u000901\u0000RG,VH","length":14,)"),
              std::string::npos)
        << lines[4];
    // The restart and the scans must leave the file as the config step wrote it.
    EXPECT_EQ(readFile(files / "VellAAMVACodes"), "1H00S09H02S00H03");
}

// Power lost in the middle of a save and again in the middle of the start-up that repairs it:
// the plug-in edits with the new format as soon as it starts, and the start after the power
// comes back for good leaves the configuration file whole.
TEST_F(Sim, PowerCutDuringASaveAndTheStartUpAfterIt) {
    // Step order matters: each power-cut sets the number of bytes that the writes after it may
    // still store, so it has to stand right before the save or restart it is meant to break.
    const fs::path files = dir / "fs";
    const std::string sample = (Samples / "registration.barcode").string();
    // The save writes the journal (17 bytes), then the file (10), then the done mark: the
    // power fails 3 bytes into the file, and 2 bytes into the start-up's rewrite of it.
    const Ran r =
        run({"--json", "--fs", files.string(), "-e", "power-cut 20", "-e", "menu [H00S09H02]", "-e",
             "power-cut 2", "-e", "restart", "-e", "scan-file " + sample, "-e", "menu #DEACTIVATE#",
             "-e", "restart", "-e", "scan-file " + sample});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], R"({"step":1,"op":"power-cut","input":"20","result":0,"beeps":[],)"
                        R"("console":""})");
    // The operator is told of the failed save by the result and the beep, although the journal
    // already holds the new format.
    EXPECT_NE(lines[2].find(R"("result":-1,"beeps":["error"],)"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(R"(Failed to write data \u000d\u000a")"), std::string::npos)
        << lines[2];
    const std::string loaded = R"(Morvantic_QVD - init_plugin Is_Plugin_Enabled = 1 )";
    const std::string failed = R"(Failed to write data \u000d\u000a)";
    // The failure text comes before the init line: a start-up that cannot finish the repair
    // reports it and still goes on to load.
    EXPECT_NE(lines[4].find(failed + R"(\u000d\u000a)" + loaded), std::string::npos) << lines[4];
    // The format from the menu is in force: AAMVA, a tab and 01 make 5 + 1 + 2 = 8 bytes. The same
    // text is expected after both restarts.
    const std::string edited = R"("result":0,"output":"AAMVA\u000901","length":8,)";
    EXPECT_NE(lines[5].find(edited), std::string::npos) << lines[5];
    // The power is still off: the flag cannot be written.
    EXPECT_NE(lines[6].find("Failed to write Plug-in Disable information"), std::string::npos)
        << lines[6];
    // This start has the power back, so it repairs the file and must not report a failed write
    // again.
    EXPECT_EQ(lines[7].find(failed), std::string::npos) << lines[7];
    EXPECT_NE(lines[7].find(loaded), std::string::npos) << lines[7];
    EXPECT_NE(lines[8].find(edited), std::string::npos) << lines[8];
    // The whole file, with its leading 1: the interrupted #DEACTIVATE# left no trace, and neither
    // did the two partial writes.
    EXPECT_EQ(readFile(files / "VellAAMVACodes"), "1H00S09H02");
}

// Both configurations are written with config and need the restart after them to take effect, so
// the scans to look at are steps 3 and 6.
TEST_F(Sim, ErrorBeepAndDisabledPlugin) {
    const std::string sample = (Samples / "title.barcode").string();
    const Ran r = run({"--json", "-e", "config 1F8C", "-e", "restart", "-e", "scan-file " + sample,
                       "-e", "config 0F01", "-e", "restart", "-e", "scan-file " + sample});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 7u);
    // A field code above 8B refuses the barcode with the error beep.
    EXPECT_NE(lines[3].find(R"("result":-1,)"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find(R"("beeps":["error"])"), std::string::npos) << lines[3];
    EXPECT_NE(lines[5].find("Is_Plugin_Enabled = 0 "), std::string::npos) << lines[5];
    EXPECT_NE(lines[6].find(std::string(R"("result":-1,)")), std::string::npos) << lines[6];
    // The quote at the end of the pattern pins this message as the last thing on the console. Note
    // that it ends in LF alone, without CR.
    EXPECT_NE(lines[6].find(R"(\u000d\u000a Morvantic_QVD plugin is NOT Enabled.\u000a")"),
              std::string::npos)
        << lines[6];
}

TEST_F(Sim, SamplesPassWithTheDefaultFormat) {
    for (const char* name : {"registration.barcode", "title.barcode", "all-subfiles.barcode"}) {
        SCOPED_TRACE(name);
        const Ran r = run({"--json", "-e", "scan-file " + (Samples / name).string()});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 2u);
        // Only success is checked here. What the fields hold is the matter of
        // SamplesGiveTheirFieldsWithTheDefaultFormat.
        EXPECT_NE(lines[1].find(R"("result":0,"output":")"), std::string::npos) << lines[1];
        // Nineteen fields, tab-separated.
        const std::string output = lines[1].substr(lines[1].find(R"("output":)"));
        std::size_t tabs = 0;
        // The search starts at the output because the line also echoes the barcode as input, whose
        // own tabs would be counted. Nineteen fields have 18 tabs between them, and an empty field
        // keeps its tab.
        for (std::size_t at = output.find("\\u0009"); at != std::string::npos;
             at = output.find("\\u0009", at + 1)) {
            ++tabs;
        }
        EXPECT_EQ(tabs, 18u);
    }
}

// The fields the default format takes from each sample, as the JSON shows them.
TEST_F(Sim, SamplesGiveTheirFieldsWithTheDefaultFormat) {
    const std::string vin = "4T1B11HK5KU852936";
    // The fields stand in the order of the default format, with an empty string where the sample
    // has nothing for that place. The title sample, for one, fills only the first three.
    struct Case {
        const char* name;
        std::vector<std::string> fields;
    } cases[] = {
        {"registration.barcode",
         {"", "", "", "TOYT", "2019", vin, "", "", "", "", "", "", "", "", "TOYT", "2019", vin,
          "1485 KG", "SIL"}},
        {"title.barcode",
         {"T24075318862", "TOYT", "2019", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
          "", ""}},
        {"all-subfiles.barcode",
         {"T24075318862", "TOYT", "2019", "TOYT", "2019", vin, "LAKESHORE FREIGHT LLC", "62701",
          "USIL", "TOYT", "IL12345678", "PI99887766", "RIVERA@ANA@M", "OKAFOR@DANIEL@C", "TOYT",
          "2019", vin, "1485 KG", "SIL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting length of 18 below holds only for nineteen fields, so a miscounted row
        // stops here rather than as a puzzling mismatch.
        ASSERT_EQ(c.fields.size(), 19u);
        std::string output;
        // Starts with the 18 tabs, one byte each in the output though six characters in the JSON.
        // For the title sample the fields add 12 + 4 + 4, which makes 38.
        std::size_t length = 18;
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            output += (i == 0 ? "" : "\\u0009") + c.fields[i];
            length += c.fields[i].size();
        }
        const Ran r = run({"--json", "-e", "scan-file " + (Samples / c.name).string()});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[1].find(R"("result":0,"output":")" + output + R"(","length":)" +
                                std::to_string(length) + R"(,"beeps":[],"console":")" + EditLine +
                                R"("})"),
                  std::string::npos)
            << lines[1];
    }
}

// A damaged subfile that a field needs, and a field code above 8B, refuse the barcode with the
// error beep and leave it as it came.
TEST_F(Sim, FieldRefusalsSoundTheErrorBeep) {
    // The registration entry (the first) one unit longer: its last unit is not the terminator.
    std::string damaged = readFile(Samples / "registration.barcode");
    // The directory begins after the 19 bytes of the header. An entry is a two-character type, a
    // four-digit offset and a four-digit length, so the first length stands at 19 + 6 = 25.
    const std::size_t digits = 19 + 6;
    // Pads back to four digits: a length of 0041 would become 42, then 00042, of which the last
    // four, 0042, are written.
    const std::string longer = "000" + std::to_string(std::stoul(damaged.substr(digits, 4)) + 1);
    damaged.replace(digits, 4, longer.substr(longer.size() - 4));
    // The digits are replaced in place. Had the size changed, the offsets in the directory would
    // be wrong as well and the barcode could be refused for another reason.
    ASSERT_EQ(damaged.size(), readFile(Samples / "registration.barcode").size());
    writeFile(dir / "damaged.barcode", damaged);
    const std::string sample = (Samples / "registration.barcode").string();

    // The same damaged barcode is scanned under the default format and under one that avoids the
    // damage. The third scan uses the sound sample, so that only the field code can be the cause
    // of its refusal.
    const Ran r =
        run({"--json", "--fs", (dir / "fs").string(), "-e", "scan-file damaged.barcode", "-e",
             "config 1F7AS09F7E", "-e", "restart", "-e", "scan-file damaged.barcode", "-e",
             "config 1F7AS09F8C", "-e", "restart", "-e", "scan-file " + sample});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 8u);
    // The default format reads the registration subfile.
    EXPECT_NE(lines[1].find(R"("result":-1,)"), std::string::npos) << lines[1];
    // The length is that of the whole barcode, since a refusal hands it back unedited. The reason
    // follows the edit line on the console.
    EXPECT_NE(lines[1].find(R"(,"length":)" + std::to_string(damaged.size()) +
                            R"(,"beeps":["error"],"console":")" + EditLine + DamagedSubfileText +
                            R"("})"),
              std::string::npos)
        << lines[1];
    // A format of vehicle fields only never looks into it.
    EXPECT_NE(lines[4].find(R"("result":0,"output":"2019\u0009SIL","length":8,"beeps":[],)"),
              std::string::npos)
        << lines[4];
    // F8C names no element.
    EXPECT_NE(lines[7].find(R"("result":-1,)"), std::string::npos) << lines[7];
    // Nothing follows the edit line: an unknown field code beeps without giving a reason, unlike
    // the damaged subfile above.
    EXPECT_NE(lines[7].find(R"("beeps":["error"],"console":")" + std::string(EditLine) + R"("})"),
              std::string::npos)
        << lines[7];
}

// The demo's report for people, line for line as samples/demo.expected holds it: a change of
// the plug-in, the samples or the report that shows in the demo shows here, and is either a
// fault or a new expected report to commit.
TEST_F(Sim, DemoReportIsTheExpectedOne) {
    // The script is named without a path and runs from the samples directory. Without --json the
    // report is the one for people.
    const Ran r = run({"demo.tsim"}, "", Samples);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const fs::path expectedFile = fs::path(VELL_SOURCE_DIR) / "samples" / "demo.expected";
    const std::string expected = readFile(expectedFile);
    // This comparison alone decides the test. What follows only finds the first line that differs,
    // to make the failure readable.
    if (r.out == expected) {
        return;
    }
    std::istringstream got(r.out);
    std::istringstream want(expected);
    std::string gotLine;
    std::string wantLine;
    std::size_t line = 0;
    bool more = true;
    while (more) {
        ++line;
        // Both texts are read on each turn, even when one has run out, so that the line number
        // fits both and a report that is merely shorter or longer is noticed.
        const bool gotMore = static_cast<bool>(std::getline(got, gotLine));
        const bool wantMore = static_cast<bool>(std::getline(want, wantLine));
        more = gotMore || wantMore;
        if (gotMore != wantMore || gotLine != wantLine) {
            break;
        }
    }
    // Stands after the loop, not in it, so it is reached even if no line differs, as when the
    // texts differ only in a final newline.
    ADD_FAILURE() << "the demo's report differs from " << expectedFile.string() << " at line "
                  << line << ":\n  expected: " << wantLine << "\n  got:      " << gotLine
                  << "\nWhen the new report is the right one, regenerate the file from the "
                     "repository's top with:\n  scripts/demo >samples/demo.expected";
}

TEST_F(Sim, PeopleSeeControlCharactersByName) {
    // The simulator decodes the escapes, so the barcode really holds a tab, an RS, a NUL and the
    // byte FF. The last has no name and is shown in hexadecimal.
    const Ran r = run({"-e", "scan a\\tb\\x1e\\x00\\xff"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("a<HT>b<RS><NUL><xFF>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("TarvelPluginDataEdit<CR><LF>"), std::string::npos) << r.out;
    for (const char c : r.out) {
        // Holds whether char is signed or not: a raw FF byte is either negative and below 0x20, or
        // 255 and above 0x7E.
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
    }
}

TEST_F(Sim, ScriptsStdinAndCommandLineStepsRunInOrder) {
    // A script with comments, blank lines and CR LF line ends; its scan-file path is relative
    // to the script's own directory, whatever the current one.
    fs::create_directory(dir / "scripts");
    writeFile(dir / "scripts" / "barcode.bin", "@#$VellAAMVAVersion$#@.");
    writeFile(dir / "scripts" / "steps.tsim",
              "; a comment\r\n\r\nscan-file barcode.bin\r\nversion\r\n");
    // Runs from the samples directory, where a barcode.bin is not expected, so the step finds its
    // file through the script's place.
    const Ran r =
        run({"--json", (dir / "scripts" / "steps.tsim").string(), "-e", "menu #X#"}, "", Samples);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 4u);
    // A scan-file step is reported as "scan" with the file's content as input. Here rfind with
    // position 0 tests for a prefix, which leaves the rest of the line open.
    EXPECT_EQ(lines[1].rfind(R"({"step":1,"op":"scan","input":"@#$VellAAMVAVersion$#@.")", 0), 0u);
    EXPECT_EQ(lines[2].rfind(R"({"step":2,"op":"version")", 0), 0u);
    // Steps from the command line come after the script's, and the numbering runs on.
    EXPECT_EQ(lines[3].rfind(R"({"step":3,"op":"menu","input":"#X#","result":)", 0), 0u);

    // With neither a script nor -e the steps are read from standard input. The script line is scan
    // x\\y"z, which decodes to x\y"z and is escaped once more in the JSON.
    const Ran piped = run({"--json"}, "scan x\\\\y\"z\nversion\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    const auto pipedLines = piped.lines();
    ASSERT_EQ(pipedLines.size(), 3u);
    EXPECT_EQ(pipedLines[1].rfind(R"({"step":1,"op":"scan","input":"x\\y\"z")", 0), 0u);
}

TEST_F(Sim, UsageErrorsExitTwoNamingTheLine) {
    writeFile(dir / "bad.tsim", "version\n; fine so far\nscan ok\\q\n");
    writeFile(dir / "unknown.tsim", "version\nscann x\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Faults in a script are named by file and line, those in a step from the command line by the
    // step's own text.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"missing.tsim"}, "cannot read the script missing.tsim"},
        {{"bad.tsim"}, "bad.tsim:3: unknown escape \\q"},
        {{"unknown.tsim"}, "unknown.tsim:2: unknown step \"scann\""},
        {{"-e", "scan \\x4"}, "-e 'scan \\x4': \\x needs two hexadecimal digits"},
        {{"-e", "scan ends\\"}, "a backslash at the end"},
        {{"-e", "version now"}, "version takes no argument"},
        {{"-e", "power-cut -1"}, "power-cut needs a number of bytes"},
        {{"-e", "power-cut"}, "power-cut needs a number of bytes"},
        {{"-e", "scan-file missing.bin"}, "cannot read the barcode file"},
        {{"--fs"}, "--fs needs a directory"},
        {{"--plugin", "missing.plugin", "-e", "version"}, "cannot start the plug-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Ran r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");  // nothing ran
    }
}

// The exit status tells the two kinds of trouble apart: 1 for a plug-in that broke a rule of the
// host, 2 for a command that could not be run.
TEST_F(Sim, RuleBreaksOfThePluginExitOne) {
    const std::string probe = (fs::path(VELL_PROBE_DIR) / "probe.plugin").string();
    const Ran clean = run({"--plugin", probe, "-e", "scan c"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    // The probe writes one byte past the data area the host guarantees.
    const Ran broken = run({"--plugin", probe, "-e", "scan o", "-e", "scan c"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("step 1 (-e 'scan o'): the plug-in broke a host rule"),
              std::string::npos)
        << broken.err;
    EXPECT_NE(broken.out.find("== 2 scan"), std::string::npos);  // the steps after it still ran
}

// Looks for each word by itself, so the help may be reworded or laid out anew as long as the
// options and steps are named.
TEST_F(Sim, HelpDocumentsTheCommandLine) {
    const Ran r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--fs DIR", "--json", "--plugin PATH", "-e STEP", "scan TEXT",
                             "scan-file PATH", "menu TEXT", "version", "restart", "config TEXT",
                             "power-cut N", "\\xHH", "Exit status"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

// The README's step table names every step the help lists, and no other.
TEST_F(Sim, ReadmeStepTableMatchesTheHelp) {
    const Ran r = run({"--help"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> helpSteps;
    // The cut begins at the line break before the title, so the first line read below is empty and
    // must be dropped, or the loop would end at once.
    std::istringstream help(r.out.substr(r.out.find("\nSteps")));
    std::string line;
    std::getline(help, line);  // the blank line before the section
    std::getline(help, line);  // its title
    while (std::getline(help, line) && !line.empty()) {
        // A step stands after exactly two spaces. Lines indented further continue a description
        // and are passed over.
        if (line.rfind("  ", 0) == 0 && line[2] != ' ') {
            // Takes the name without its argument: "  scan TEXT" gives scan.
            helpSteps.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    std::vector<std::string> readmeSteps;
    std::istringstream readme(readFile(fs::path(VELL_SOURCE_DIR) / "README.md"));
    while (std::getline(readme, line)) {
        // A row counts when its first cell opens with a backtick and some cell closes with one.
        // Rows with a slash are skipped, so a step's row must not contain one.
        if (line.rfind("| `", 0) == 0 && line.find("` |") != std::string::npos &&
            line.find('/') == std::string::npos) {
            const std::string cell = line.substr(3, line.find('`', 3) - 3);
            readmeSteps.push_back(cell.substr(0, cell.find(' ')));
        }
    }
    // Vectors compare in order, so the README must also list the steps in the same sequence as the
    // help.
    EXPECT_EQ(readmeSteps, helpSteps);
}

}  // namespace
}  // namespace sim
