// tarvel-sheet end to end: every barcode drawn on a sheet, as SVG in the page and as PNG files,
// decodes to the programming barcodes that set the format, in scanning order; a format that
// programming refuses draws nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/picture_scan.h"
#include "tooltest/plugin_run.h"
#include "tooltest/svg_picture.h"
#include "tooltest/tool_run.h"

namespace {

using tooltest::runTool;
using tooltest::TempDir;

constexpr char Format[] = "F01S09F7AX2CS2CH01S09F08X11";

// In printed order: #ACTIVATE#, the single-code barcode, then the multi-code sequence.
std::vector<std::string> expectedSequence() {
    return {"#ACTIVATE#", "[F01S09F7AX2CS2CH01S09F08X11]",
            "#START#",    "F01",
            "S09",        "F7A",
            "X2C",        "S2C",
            "H01",        "S09",
            "F08",        "X11",
            "#END#"};
}

// Scans the decoded sheet into a fresh plug-in, as a technician would: top to bottom it leaves
// the format saved and the plug-in enabled, #ACTIVATE# refused with the error beep on an enabled
// scanner and taken on a disabled one; the single-code barcode alone and the multi-code
// sequence alone each set the format too.
void expectSheetProgramsTheFormat(const std::vector<std::string>& decoded) {
    ASSERT_EQ(decoded, expectedSequence());
    const std::string saved = std::string("1") + Format;
    tarvel::Host host;
    tooltest::startFresh(host);
    const tooltest::Scanned scanned = tooltest::scanEach(host, decoded);
    std::vector<int> taken(decoded.size(), 0);
    taken[0] = -1;
    EXPECT_EQ(scanned.results, taken);
    std::vector<std::string> beeps(decoded.size(), "menu");
    beeps[0] = "error";
    EXPECT_EQ(scanned.beeps, beeps);
    EXPECT_EQ(host.readFile(tooltest::ConfigFile), saved);

    tooltest::startFresh(host);
    tooltest::programAll(host, {"#DEACTIVATE#"});
    EXPECT_EQ(tooltest::scanEach(host, decoded).results, std::vector<int>(decoded.size(), 0));
    EXPECT_EQ(host.readFile(tooltest::ConfigFile), saved);

    tooltest::startFresh(host);
    tooltest::programAll(host, {decoded[1]});
    EXPECT_EQ(host.readFile(tooltest::ConfigFile), saved);

    tooltest::startFresh(host);
    tooltest::programAll(host, std::vector<std::string>(decoded.begin() + 2, decoded.end()));
    EXPECT_EQ(host.readFile(tooltest::ConfigFile), saved);
}

// The texts the barcodes of each picture carry, picture by picture.
std::vector<std::string> decodeEach(const std::vector<tools::Raster>& pictures) {
    std::vector<std::string> texts;
    for (const tools::Raster& p : pictures) {
        const std::vector<tools::FoundBarcode> found = tools::readRasterBarcodes(p);
        EXPECT_EQ(found.size(), 1u);
        texts.push_back(found.empty() ? "" : found[0].bytes);
    }
    return texts;
}

std::string sampleBytes(const std::string& name) {
    return tooltest::readFile(std::filesystem::path(VELL_SAMPLES_DIR) / (name + ".barcode"));
}

// The page's barcodes, the sheet's programming barcodes and then its test barcode.
std::vector<std::string> decodedPage(const std::string& page) {
    std::vector<tools::Raster> pictures;
    for (const std::string& svg : tooltest::svgElements(page)) {
        pictures.push_back(tooltest::rasterizeSvg(svg, 3));
    }
    return decodeEach(pictures);
}

TEST(TarvelSheet, PageBarcodesDecodeInScanningOrder) {
    const tooltest::ToolRun run = runTool(VELL_TARVEL_SHEET, {Format});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> decoded = decodedPage(run.out);
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(decoded.back(), sampleBytes("title"));
    decoded.pop_back();
    EXPECT_EQ(decoded, expectedSequence());
    expectSheetProgramsTheFormat(decoded);
    // Each barcode is captioned with its text and what it does.
    EXPECT_NE(run.out.find("<code>F7A</code> adds field 7A: vehicle (VH) element VAL, vehicle "
                           "model year"),
              std::string::npos);
    EXPECT_NE(run.out.find("<code>#END#</code> closes multi-code programming"), std::string::npos);
    // Its three sections, in printed order, and no #DEACTIVATE#.
    std::vector<std::string> sections;
    for (std::size_t at = run.out.find("<h2>"); at != std::string::npos;
         at = run.out.find("<h2>", at + 1)) {
        sections.push_back(run.out.substr(at + 4, run.out.find("</h2>", at) - at - 4));
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"Commands", "Single-code programming",
                                                  "Multi-code programming",
                                                  "Test barcode: what the scanner should type"}));
    EXPECT_EQ(run.out.find("<code>#DEACTIVATE#</code>"), std::string::npos);
    EXPECT_NE(run.out.find("the menu beep when it takes the barcode, the error beep when it "
                           "refuses it"),
              std::string::npos);
    EXPECT_NE(run.out.find("<code>#ACTIVATE#</code> enables the plug-in<small>Needed only on a "
                           "disabled scanner: an enabled one answers with the error beep and "
                           "nothing changes.</small>"),
              std::string::npos);
}

// What the page says the scanner types, as it reads: the caption and the output, the output's
// pieces (each token's) put back together.
std::string saidOnPage(const std::string& page) {
    const std::size_t from = page.rfind("<figcaption>");
    const std::size_t to = page.find("</figcaption>", from);
    std::string out;
    bool inTag = false;
    for (const char c : page.substr(from + 12, to - from - 12)) {
        inTag = c == '<' || (inTag && c != '>');
        if (!inTag && c != '>') {
            out += c;
        }
    }
    return out;
}

// The sheet ends with the test barcode and what the plug-in makes of it with the format, control
// characters by name: the bundled sample that holds most of the format's fields (the title for
// a title format, the registration card for a registration format) unless the integrator gives
// a barcode file; a barcode the plug-in leaves alone is said to pass unformatted, and one that
// holds none of the format's fields is warned of.
TEST(TarvelSheet, EndsWithTheTestBarcodeAndWhatTheScannerTypes) {
    const TempDir dir;
    const std::string title = (std::filesystem::path(VELL_SAMPLES_DIR) / "title.barcode").string();
    const std::string plain = (dir / "plain.barcode").string();
    tooltest::writeFile(plain, "ABC\tDEF");
    struct Case {
        std::vector<std::string> args;
        std::string barcode;
        std::string said;  // what the page says the scanner types
        bool warned;       // that the barcode holds none of the format's fields
    };
    const Case cases[] = {
        {{Format},
         sampleBytes("title"),
         "The scanner types:T24075318862&lt;HT&gt;2019,636035&lt;HT&gt;RIVERAANAM",
         false},
        {{"F1DS09F1C"},
         sampleBytes("registration"),
         "The scanner types:DK48219&lt;HT&gt;20240918",
         false},
        {{"S09H01"}, sampleBytes("registration"), "The scanner types:&lt;HT&gt;636035", false},
        {{"--test-barcode", title, "F01S0DF03"},
         sampleBytes("title"),
         "The scanner types:T24075318862&lt;CR&gt;2019",
         false},
        {{"--test-barcode", title, "F33"},
         sampleBytes("title"),
         "The scanner types nothing: the format finds none of its fields.",
         true},
        {{"--test-barcode", plain, "F01"}, "ABC\tDEF", "The scanner types:ABC&lt;HT&gt;DEF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const tooltest::ToolRun run = runTool(VELL_TARVEL_SHEET, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> decoded = decodedPage(run.out);
        ASSERT_FALSE(decoded.empty());
        EXPECT_EQ(decoded.back(), c.barcode);
        EXPECT_EQ(saidOnPage(run.out), c.said);
        // A bundled sample is named for what it is.
        for (const auto& [sample, words] :
             {std::pair{"registration", "(the bundled sample registration card)"},
              std::pair{"title", "(the bundled sample title)"}}) {
            if (c.args.size() == 1 && c.barcode == sampleBytes(sample)) {
                EXPECT_NE(run.out.find(std::string("scan the test barcode below ") + words),
                          std::string::npos)
                    << words;
            }
        }
        EXPECT_EQ(run.out.find("holds none of the format's fields") != std::string::npos, c.warned);
    }
    EXPECT_NE(runTool(VELL_TARVEL_SHEET, {"--test-barcode", plain, "F01"})
                  .out.find("The plug-in leaves this barcode as it is"),
              std::string::npos);
    const tooltest::ToolRun missing =
        runTool(VELL_TARVEL_SHEET, {"--test-barcode", title + ".none", Format});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot be read"), std::string::npos) << missing.err;
}

TEST(TarvelSheet, PngFilesDecodeInScanningOrder) {
    const TempDir dir;
    const tooltest::ToolRun run =
        runTool(VELL_TARVEL_SHEET, {"--png", (dir / "sheet").string(), Format});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> texts;
    for (std::size_t i = 1; i <= expectedSequence().size(); ++i) {
        const std::string name = (i < 10 ? "0" : "") + std::to_string(i) + ".png";
        const tools::PictureReading scan = tools::readPictureFile((dir / "sheet" / name).string());
        ASSERT_TRUE(scan.ok()) << scan.message;
        ASSERT_EQ(scan.barcodes.size(), 1u) << name;
        texts.push_back(scan.barcodes[0].bytes);
    }
    EXPECT_EQ(texts, expectedSequence());
    expectSheetProgramsTheFormat(texts);
    EXPECT_FALSE(std::filesystem::exists(dir / "sheet" / "14.png"));
}

TEST(TarvelSheet, LongSingleCodeBarcodeIsPdf417) {
    std::string format;
    for (int i = 0; i < 40; ++i) {
        format += "F01S09";
    }
    const tooltest::ToolRun run = runTool(VELL_TARVEL_SHEET, {format});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> svgs = tooltest::svgElements(run.out);
    // #ACTIVATE#, single code, #START#, tokens, #END#, test barcode
    ASSERT_EQ(svgs.size(), 1u + 1u + 1u + 80u + 1u + 1u);
    const std::vector<tools::FoundBarcode> found =
        tools::readRasterBarcodes(tooltest::rasterizeSvg(svgs[1], 3));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].symbology, "PDF417");
    EXPECT_EQ(found[0].bytes, "[" + format + "]");
    EXPECT_EQ(tools::readRasterBarcodes(tooltest::rasterizeSvg(svgs[2], 3))[0].symbology,
              "Code128");
}

TEST(TarvelSheet, RefusedFormatDrawsNothing) {
    const TempDir dir;
    const tooltest::ToolRun run =
        runTool(VELL_TARVEL_SHEET, {"--png", (dir / "sheet").string(), "F01S09F04X11"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("programming refuses this format: \"Incorrect format option.\""),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "sheet"));
    // A refusal points to where the token is named; an empty format has no token to name.
    EXPECT_NE(run.err.find("(tarvel-explain shows which token and why)"), std::string::npos);
    const tooltest::ToolRun empty = runTool(VELL_TARVEL_SHEET, {"[]"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err.find("tarvel-explain"), std::string::npos) << empty.err;
}

// The sheet refuses what the plug-in refuses, with the line the plug-in writes.
TEST(TarvelSheet, RefusesWithThePluginsReason) {
    std::string tooMany;
    for (int i = 0; i < 167; ++i) {
        tooMany += "F01";
    }
    const std::string formats[] = {"F01F8C", "S80", "H04",  "X11F01",    "F01S09X11",
                                   "F04X11", "Q01", "F01X", "F01F0aX2B", tooMany};
    tarvel::Host host;
    tooltest::startFresh(host);
    for (const std::string& format : formats) {
        SCOPED_TRACE(format.substr(0, 12));
        const tooltest::ToolRun run = runTool(VELL_TARVEL_SHEET, {format});
        EXPECT_EQ(run.status, 1);
        const std::size_t open = run.err.find('"');
        const std::size_t close = run.err.find('"', open + 1);
        ASSERT_NE(close, std::string::npos) << run.err;
        const std::string reason = run.err.substr(open + 1, close - open - 1);

        host.takeConsole();
        EXPECT_EQ(host.programmingBarcode("[" + format + "]"), -1);
        EXPECT_NE(host.takeConsole().find(reason), std::string::npos) << reason;
    }
    EXPECT_EQ(host.readFile(tooltest::ConfigFile),
              std::string("1") +
                  "F01S09F04S09F03S09F25S09F26S09F24S09F32S09F34S09F35S09F4DS09"
                  "F54S09F55S09F59S09F5DS09F79S09F7AS09F72S09F7FS09F7E");
}

// The single-code barcode a sheet prints is the one the plug-in judged: typed tokens get their
// brackets, a barcode's text is printed as written, and what programming refuses is not drawn.
TEST(TarvelSheet, PrintsTheBarcodeThePluginJudged) {
    struct Case {
        const char* format;
        int status;
        const char* said;  // on the page, or in the error
    };
    const Case cases[] = {
        {"F01 S09 F04", 0, "[F01S09F04]"},
        {"[F01S09F04].", 0, "[F01S09F04]."},
        {"[F01S09F04", 1, "Not a valid single code programming barcode."},
        {"[F01H9].", 1, "Improper Header field code"},
        {"[]", 1, "programming accepts [] but it changes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const tooltest::ToolRun run = runTool(VELL_TARVEL_SHEET, {c.format});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos) << run.err;
    }
}

// A test barcode file whose name is not UTF-8 (a Latin-1 file system, a surrogate's bytes)
// still gives a PDF sheet: each bad byte of the name is shown as a replacement character.
TEST(TarvelSheet, PdfSheetOfATestBarcodeNamedInAnyBytes) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> names[] = {
        {"plaque\xE9", "plaque" + replacement},
        {"d\xED\xA0\x80", "d" + replacement + replacement + replacement},
    };
    for (const auto& [name, shown] : names) {
        const TempDir dir;
        const std::string file = (dir / (name + ".barcode")).string();
        tooltest::writeFile(file, "ABC\tDEF");
        const tooltest::ToolRun run = runTool(
            VELL_TARVEL_SHEET, {"--test-barcode", file, "-o", (dir / "s.pdf").string(), "F01"});
        EXPECT_EQ(run.status, 0) << run.err;
        const tooltest::ToolRun text = runTool(VELL_PDFTOTEXT, {(dir / "s.pdf").string(), "-"});
        EXPECT_NE(text.out.find("(" + shown + ".barcode)"), std::string::npos) << text.out;
    }
}

}  // namespace
