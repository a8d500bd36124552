// tarvel-build end to end: descriptions become the bytes the composer of the unit tests makes,
// pictures of them decode to the same bytes, and malformed descriptions name their line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "image/picture_scan.h"
#include "support/barcode.h"
#include "tooltest/plugin_run.h"
#include "tooltest/tool_run.h"

namespace {

using tooltest::runTool;
using tooltest::TempDir;

// Puts the description syntax's corners in one text: a comment line, a blank line, separators
// given both by name (GS) and as an escape (\x1C), uneven blanks around | and =, an element with
// an empty value (VAO=), an escaped | inside a value, and a \x1E byte, which is allowed in a value
// because this header uses it for none of its separators.
constexpr char ThreeSubfiles[] =
    "; a title, a registration and a vehicle, separators of their own\n"
    "header 636026 02 GS \\x1C ~\n"
    "\n"
    "TD TAA=T1234567 | TAV=20150704 | VAL=2005\n"
    "RG   RAM = ABC1234|RBD=SMITH@JOHN@Q   |VAK=FORD\n"
    "VH VAL=05 | VAK=FORD | VAO= | VAD=1FAFP40634F172825 | VAM=a\\|b\\x1Ec\n";

// Checks the tool against a second way of making the same bytes: the description goes through the
// tool, while its parsed elements, written out by hand, go through composeBarcode. A change to the
// description's text has to be made in both places.
TEST(TarvelBuild, MatchesTheComposedBarcode) {
    const TempDir dir;
    tooltest::writeFile(dir / "three.txt", ThreeSubfiles);
    const tooltest::ToolRun run = runTool(VELL_TARVEL_BUILD, {(dir / "three.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;

    // The three separators must be the bytes the description's header line stands for, GS being
    // 0x1d; otherwise the two barcodes differ from their first bytes on.
    support::HeaderText header;
    header.iin = "636026";
    header.version = "02";
    header.elementSeparator = '\x1d';
    header.recordSeparator = '\x1c';
    header.segmentTerminator = '~';
    // Each element is its identifier followed directly by its value, so VAO= leaves the bare VAO.
    // The last literal is split before its c because C++ would otherwise read that letter as one
    // more digit of the hexadecimal escape.
    const std::string expected =
        support::composeBarcode({{"TD", {"TAAT1234567", "TAV20150704", "VAL2005"}},
                                 {"RG", {"RAMABC1234", "RBDSMITH@JOHN@Q", "VAKFORD"}},
                                 {"VH",
                                  {"VAL05", "VAKFORD", "VAO", "VAD1FAFP40634F172825",
                                   "VAMa|b\x1e"
                                   "c"}}},
                                header);
    // The directory entry checked after this reads as type TD, offset 0049 and length 0034. The
    // length counts the type (2), the elements (11, 11 and 7), the two separators between them and
    // the terminator: 2 + 29 + 2 + 1 = 34.
    EXPECT_EQ(run.out, expected);
    // With three entries the first subfile starts right after the directory, at 19 + 30.
    EXPECT_EQ(run.out.substr(19, 10), "TD00490034");
}

TEST(TarvelBuild, PictureDecodesToTheSameBytes) {
    const TempDir dir;
    tooltest::writeFile(dir / "three.txt", ThreeSubfiles);
    // Without --png and -o the barcode's bytes come on standard output; they are what the decoded
    // picture is held against below.
    const tooltest::ToolRun raw = runTool(VELL_TARVEL_BUILD, {(dir / "three.txt").string()});
    const tooltest::ToolRun png =
        runTool(VELL_TARVEL_BUILD,
                {"--png", "-o", (dir / "three.png").string(), (dir / "three.txt").string()});
    ASSERT_EQ(png.status, 0) << png.err;

    const tools::PictureReading scan = tools::readPictureFile((dir / "three.png").string());
    ASSERT_TRUE(scan.ok()) << scan.message;
    // Exactly one barcode must be found before the first is looked at; a second one would mean the
    // reader saw something in the picture that was not drawn.
    ASSERT_EQ(scan.barcodes.size(), 1u);
    EXPECT_EQ(scan.barcodes[0].symbology, "PDF417");
    EXPECT_EQ(scan.barcodes[0].bytes, raw.out);
}

// Describe, build, draw as PDF417, decode the picture and run the bytes through the plug-in with
// its default format: the nineteen fields come out as the description gave them.
TEST(TarvelBuild, RoundTripThroughThePlugin) {
    // The subfiles stand in another order than their fields come out in, and elements that several
    // subfiles share differ where they can: VAK is FRD in TD but FORD elsewhere, VAL is 2004 in
    // TD, and VAD ends in 6 in RG but in 5 in VH. A field taken from the wrong subfile therefore
    // shows.
    const TempDir dir;
    tooltest::writeFile(dir / "card.txt",
                        "header 636026 01\n"
                        "VH VAP=BLK | VAD=1FAFP40634F172825 | VAK=FORD | VAL=2005 | VAQ=0240\n"
                        "TD TAA=T1234567 | VAK=FRD | VAL=2004\n"
                        "RG VAK=FORD | VAL=2005 | VAD=1FAFP40634F172826 | RAM=ABC1234\n"
                        "MC MAA=ACME@HAULING | MAL=SPRINGFIELD | MAI=USIL\n"
                        "VS VAK=FORD | INC=123456789 | INC=1234567890 | INP=ABCDEFGHIJ\n"
                        "OW NAA=SMITH@JOHN@Q | NAE=SMITH@JANE\n");
    const tooltest::ToolRun build =
        runTool(VELL_TARVEL_BUILD,
                {"--png", "-o", (dir / "card.png").string(), (dir / "card.txt").string()});
    ASSERT_EQ(build.status, 0) << build.err;
    const tools::PictureReading scan = tools::readPictureFile((dir / "card.png").string());
    ASSERT_TRUE(scan.ok()) << scan.message;
    ASSERT_EQ(scan.barcodes.size(), 1u);

    tarvel::Host host;
    tooltest::startFresh(host);
    // In output order: three fields from TD, three from RG, three from MC, three from VS, two from
    // OW and five from VH. INC stands twice in VS and only the second value, 1234567890, comes
    // out; RAM of RG does not appear at all.
    const std::vector<std::string> fields = {"T1234567",
                                             "FRD",
                                             "2004",
                                             "FORD",
                                             "2005",
                                             "1FAFP40634F172826",
                                             "ACME@HAULING",
                                             "SPRINGFIELD",
                                             "USIL",
                                             "FORD",
                                             "1234567890",
                                             "ABCDEFGHIJ",
                                             "SMITH@JOHN@Q",
                                             "SMITH@JANE",
                                             "FORD",
                                             "2005",
                                             "1FAFP40634F172825",
                                             "0240",
                                             "BLK"};
    std::string expected;
    for (const std::string& f : fields) {
        // The tab goes before every field but the first, which is told by the text still being
        // empty; this holds only while the first field is not empty itself.
        expected += (expected.empty() ? "" : "\t") + f;
    }
    // The plug-in gets the bytes read back from the picture, not the tool's own output, so drawing
    // and decoding are part of what is tested.
    EXPECT_EQ(tooltest::edited(host, scan.barcodes[0].bytes), expected);
}

TEST(TarvelBuild, MalformedDescriptionNamesTheLine) {
    struct Case {
        const char* name;
        const char* description;
        int line;
        const char* message;
    } cases[] = {
        {"no header", "RG VAL=2005\n", 1, "starts with its header line"},
        {"short issuer number", "header 6360 01\n", 1, "6 characters, not 4"},
        {"long version", "; v\nheader 636000 012\n", 2, "2 characters, not 3"},
        {"unknown separator", "header 636000 01 LF XX CR\n", 1, "record separator"},
        {"same separator and terminator", "header 636000 01 LF RS LF\n", 1, "must differ"},
        {"second header", "header 636000 01\nheader 636000 01\n", 2, "second header"},
        {"type of one letter", "header 636000 01\nR VAL=1\n", 2, "two-letter type"},
        {"element without =", "header 636000 01\n\nRG VAL=1 | VAK2005\n", 3,
         "element 2 of RG: \"VAK2005\""},
        {"short identifier", "header 636000 01\nRG VA=1\n", 2, "three-character identifier"},
        {"empty element", "header 636000 01\nRG VAL=1 |\n", 2, "element 2 of RG"},
        {"bad escape", "header 636000 01\nRG VAL=1\\q\n", 2, "unknown escape \\q"},
        {"short \\x", "header 636000 01\nRG VAL=\\x4\n", 2, "two hexadecimal digits"},
        {"value holds the separator", "header 636000 01\nRG VAL=1\\n2\n", 2,
         "holds the element separator LF"},
        {"value holds the terminator", "header 636000 01\nRG VAL=1\\r\n", 2,
         "holds the segment terminator CR"},
        {"identifier holds the terminator", "header 636035 01 LF RS C\nTD TAC=1\n", 2,
         "element 1 of TD: the identifier TAC holds the segment terminator C"},
        {"identifier holds the separator", "header 636035 01 A RS CR\nTD VIN=1 | TAK=2\n", 2,
         "element 2 of TD: the identifier TAK holds the element separator A"},
        {"type holds the terminator", "header 636035 01 LF RS V\nRG REG=1\nVH MAK=F\n", 3,
         "the subfile type VH holds the segment terminator V"},
        {"type holds the separator", "header 636035 01 G RS CR\nRG MAK=F\n", 2,
         "the subfile type RG holds the element separator G"},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tooltest::writeFile(dir / "bad.txt", c.description);
        const tooltest::ToolRun run = runTool(VELL_TARVEL_BUILD, {(dir / "bad.txt").string()});
        EXPECT_EQ(run.status, 2);
        // A description that fails must leave standard output empty, so that no part of a barcode
        // is taken for a whole one.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("bad.txt:" + std::to_string(c.line) + ": "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(TarvelBuild, TooLargeForTheDirectory) {
    const TempDir dir;
    std::string many = "header 636000 01\n";
    for (int i = 0; i < 100; ++i) {
        many += "VH VAL=2005\n";
    }
    tooltest::writeFile(dir / "many.txt", many);
    tooltest::ToolRun run = runTool(VELL_TARVEL_BUILD, {(dir / "many.txt").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("many.txt:101: more than 99 subfiles"), std::string::npos) << run.err;

    // Offsets have four digits: the third subfile would start at 49 + 2 * 5006.
    const std::string big = "header 636000 01\nRG RBD=" + std::string(5000, 'A') +
                            "\nVH VAD=" + std::string(5000, 'B') + "\nOW NAA=C\n";
    // Each long subfile takes 2 + 3 + 5000 + 1 = 5006 bytes, so RG starts at 49, VH at 5055 and OW
    // at 10061, past 9999. The error names OW's line although OW itself is tiny.
    tooltest::writeFile(dir / "big.txt", big);
    run = runTool(VELL_TARVEL_BUILD, {(dir / "big.txt").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("big.txt:4: subfile OW would not fit"), std::string::npos) << run.err;

    // Within the directory's digits, but beyond what one PDF417 symbol holds.
    tooltest::writeFile(dir / "long.txt",
                        "header 636000 01\nRG RBD=" + std::string(3000, 'A') + "\n");
    // One subfile of 3006 bytes after a 29-byte header and directory fits the four digits, so the
    // plain build succeeds; this shows that the failure below comes from drawing the symbol alone.
    EXPECT_EQ(runTool(VELL_TARVEL_BUILD, {(dir / "long.txt").string()}).status, 0);
    run = runTool(VELL_TARVEL_BUILD,
                  {"--png", "-o", (dir / "long.png").string(), (dir / "long.txt").string()});
    EXPECT_EQ(run.status, 2);
    // No line number follows the file name here, as the barcode as a whole is too long and not one
    // line of it.
    EXPECT_NE(run.err.find("long.txt: the barcode does not fit a PDF417 symbol"), std::string::npos)
        << run.err;
    // The failed run must not leave an empty or partial picture at the path given with -o.
    EXPECT_FALSE(std::filesystem::exists(dir / "long.png"));
}

}  // namespace
