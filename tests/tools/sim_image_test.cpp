// tarvel-sim reading pictures: a card's PDF417 is scanned as the scanner would scan the card,
// every barcode of a page in reading order, and pictures with no barcode in them are errors of
// their step, not of the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/raster.h"
#include "sim_run.h"
#include "tooltest/faulty_reader.h"
#include "tooltest/picture.h"
#include "tooltest/sheet_picture.h"
#include "tooltest/tool_run.h"

namespace sim {
namespace {

// A step's JSON line without its number, to compare what two steps did.
std::string withoutNumber(const std::string& line) {
    // A step's line starts {"step":N, so the first comma ends the number:
    // {"step":2,"op":"scan",... becomes ,"op":"scan",... and two steps compare equal when the rest
    // agrees. A line with no comma makes find() return npos, and substr() then throws.
    return line.substr(line.find(','));
}

TEST_F(Sim, CardPictureScansLikeItsBytes) {
    for (const char* name : {"registration", "title", "all-subfiles"}) {
        SCOPED_TRACE(name);
        // The program runs in the test's scratch directory, so both samples are named through
        // Samples rather than by their bare file names.
        const std::string bytes = (Samples / (std::string(name) + ".barcode")).string();
        const std::string picture = (Samples / (std::string(name) + ".png")).string();
        const Ran r = run({"--json", "-e", "scan-file " + bytes, "--image", picture});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 3u);
        // The reference step is checked first for a success with output; otherwise two steps that
        // failed alike would pass the comparison below.
        EXPECT_NE(lines[1].find(R"("result":0,"output":")"), std::string::npos) << lines[1];
        EXPECT_EQ(withoutNumber(lines[2]), withoutNumber(lines[1]));
    }
}

// The registration card photographed from afar and from close by: its PDF417 small, then large,
// on a grey page, saved as JPEG.
TEST_F(Sim, PhotographedCardScansLikeItsBytes) {
    tools::Symbol symbol;
    std::string error;
    // Fatal on failure, because both shots below draw this one symbol.
    ASSERT_TRUE(tools::encodeSymbol(tools::Symbology::Pdf417,
                                    readFile(Samples / "registration.barcode"), &symbol, &error));
    struct Shot {
        int modulePixels;
        int width;
        int height;
    } shots[] = {{2, 1400, 900}, {12, 4200, 2600}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.modulePixels);
        tools::Raster photo = tooltest::page(shot.width, shot.height);
        // The shots put the symbol at (155, 450) on the 1400 by 900 page and at (466, 1300) on the
        // 4200 by 2600 one, by integer division.
        tooltest::place(photo, tools::rasterize(symbol, shot.modulePixels), shot.width / 9,
                        shot.height / 2);
        // The file lands in the directory the program runs in, which is why the step can say just
        // card.jpg. The second shot overwrites the first one's picture.
        writeFile(dir / "card.jpg", tooltest::bytesOf(tools::encodeJpeg(photo, 85)));

        const Ran r =
            run({"--json", "-e", "scan-file " + (Samples / "registration.barcode").string(), "-e",
                 "scan-image card.jpg"});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(withoutNumber(lines[2]), withoutNumber(lines[1]));
    }
}

// A page of programming barcodes, two to a line and not quite level, programmed with one
// menu-image step: each barcode is one programming barcode, in reading order.
TEST_F(Sim, SheetPictureProgramsInReadingOrder) {
    const std::vector<std::string> texts = {"#START#", "F7A", "S09", "F79", "#END#"};
    tools::Raster sheet = tooltest::page(1600, 1100, 255);
    // The second row is the telling one: S09 lies left at height 380 and F79 right at 360.
    // Ordering by height alone would put F79 first, so the reader has to group the barcodes into
    // lines before it goes left to right.
    const int xs[] = {60, 820, 60, 820, 60};
    const int ys[] = {40, 70, 380, 360, 700};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        tooltest::place(sheet, tooltest::programmingPicture(texts[i]), xs[i], ys[i]);
    }
    writeFile(dir / "sheet.png", tooltest::bytesOf(tools::encodePng(sheet)));

    // The --fs directory is where the programmed format is kept as a file, which the test reads
    // back further down.
    const Ran r = run({"--json", "--fs", (dir / "fs").string(), "-e", "menu-image sheet.png", "-e",
                       "scan-file " + (Samples / "registration.barcode").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    // One opening line, five steps that the single menu-image expands into, and the scan: seven
    // lines. Step n therefore stands at lines[n].
    ASSERT_EQ(lines.size(), 1u + texts.size() + 1u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // rfind with position 0 can match at the start alone, so this is a prefix test; what
        // follows the result on the line is left free.
        EXPECT_EQ(
            lines[1 + i].rfind(R"({"step":)" + std::to_string(1 + i) + R"(,"op":"menu","input":")" +
                                   texts[i] + R"(","result":0,)",
                               0),
            0u)
            << lines[1 + i];
    }
    EXPECT_NE(lines.back().find(R"("output":"2019\u0009TOYT","length":9)"), std::string::npos)
        << lines.back();
    // The saved text is the flag 1 followed by the tokens between #START# and #END#, with neither
    // of those two in it.
    EXPECT_EQ(readFile(dir / "fs" / "VellAAMVACodes"), "1F7AS09F79");

    const Ran people = run({"-e", "menu-image sheet.png"});
    EXPECT_NE(people.out.find("== 2 menu-image sheet.png (barcode 2 of 5, Code128)"),
              std::string::npos)
        << people.out;
}

// A printed sheet for a format with tokens repeated, photographed part by part: the multi-code
// part, its two S09 included, programs the format as the sheet's single-code barcode does, and
// the scanner then types the same.
TEST_F(Sim, PrintedSheetWithRepeatedTokensProgramsItsFormat) {
    const std::string format = "F01S09F02S09F03";
    const tooltest::ToolRun sheet = tooltest::runTool(VELL_TARVEL_SHEET, {format});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    const std::vector<tooltest::SheetFigure> figures = tooltest::sheetFigures(sheet.out);
    // Both end figures are part of what comes back: the format's five tokens with #START# and
    // #END# make the seven expected below. With the same text as both ends, the single-code search
    // yields one figure.
    const std::vector<tooltest::SheetFigure> multi =
        tooltest::figuresBetween(figures, "#START#", "#END#");
    const std::vector<tooltest::SheetFigure> single =
        tooltest::figuresBetween(figures, "[" + format + "]", "[" + format + "]");
    ASSERT_EQ(multi.size(), 7u);
    ASSERT_EQ(single.size(), 1u);
    const std::string title = (Samples / "title.barcode").string();

    // Zeros switch stages off: quality 0 saves a PNG, and 0 degrees skips the photograph step, so
    // falloff has an effect only in a shot with a nonzero angle.
    struct Shot {
        const char* name;
        int modulePixels;
        int jpegQuality;  // 0: PNG
        double degrees;   // askew
        double falloff;   // of the light
    } shots[] = {{"scanned at 300 dpi", 4, 0, 0, 0},
                 {"photographed", 3, 85, 0, 0},
                 {"photographed askew in uneven light", 4, 80, 5, 0.5}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        // Draws the figures, distorts the page if the shot asks for it, and saves it. The .pic
        // name says nothing of the type, which is PNG in the first shot and JPEG in the others, so
        // the program has to tell it from the bytes.
        const auto save = [&](const std::vector<tooltest::SheetFigure>& part,
                              const std::string& name) {
            tools::Raster page = tooltest::sheetPicture(part, shot.modulePixels);
            if (shot.degrees != 0) {
                page = tooltest::photographed(page, shot.degrees, shot.falloff);
            }
            writeFile(dir / name,
                      tooltest::bytesOf(shot.jpegQuality == 0
                                            ? tools::encodePng(page)
                                            : tools::encodeJpeg(page, shot.jpegQuality)));
        };
        save(multi, "multi.pic");
        save(single, "single.pic");
        // A format saved by the previous shot would still be there and could hide a picture that
        // programmed nothing, so both scanners start each shot with no files.
        fs::remove_all(dir / "multi");
        fs::remove_all(dir / "single");

        const Ran byParts = run({"--json", "--fs", (dir / "multi").string(), "-e",
                                 "menu-image multi.pic", "-e", "scan-file " + title});
        EXPECT_EQ(byParts.status, 0) << byParts.err;
        const auto lines = byParts.lines();
        // Seven menu steps between the opening line and the scan make nine lines. A reader that
        // dropped the second S09 as a duplicate would come out one short.
        ASSERT_EQ(lines.size(), 1u + multi.size() + 1u) << byParts.out;
        for (std::size_t i = 0; i < multi.size(); ++i) {
            EXPECT_EQ(lines[1 + i].rfind(R"({"step":)" + std::to_string(1 + i) +
                                             R"(,"op":"menu","input":")" + multi[i].code +
                                             R"(","result":0,)",
                                         0),
                      0u)
                << lines[1 + i];
        }
        const Ran whole = run({"--json", "--fs", (dir / "single").string(), "-e",
                               "menu-image single.pic", "-e", "scan-file " + title});
        EXPECT_EQ(whole.status, 0) << whole.err;
        const auto wholeLines = whole.lines();
        ASSERT_EQ(wholeLines.size(), 3u) << whole.out;
        EXPECT_NE(wholeLines[1].find(R"("result":0,)"), std::string::npos) << wholeLines[1];
        // The scan is step 8 in one run and step 2 in the other, so the numbers are cut off before
        // comparing.
        EXPECT_EQ(withoutNumber(lines.back()), withoutNumber(wholeLines.back()));
        EXPECT_EQ(readFile(dir / "multi" / "VellAAMVACodes"), "1" + format);
        EXPECT_EQ(readFile(dir / "single" / "VellAAMVACodes"), "1" + format);
    }
}

// A place of a picture that stops the picture reader is an error step where that barcode lies;
// the barcodes around it are scanned.
TEST_F(Sim, PlaceThatStopsTheReaderIsAnErrorStepInItsPlace) {
    std::vector<tools::Raster> barcodes;
    for (const char* text : {"#START#", "F7A", "#END#"}) {
        barcodes.push_back(tooltest::programmingPicture(text));
    }
    writeFile(dir / "sheet.png", tooltest::bytesOf(tools::encodePng(tools::stack(barcodes, 60))));
    // The program started here is the one simWithFaultyReader returns, run directly and not
    // through the fixture's run(). Region 1 is the barcode reported as number 2: the fault counts
    // from zero, the message from one.
    const Ran r = support::runProgram(tooltest::simWithFaultyReader(dir, "abort-region:1"),
                                      {"--json", "-e", "menu-image sheet.png"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[1].rfind(R"({"step":1,"op":"menu","input":"#START#","result":0,)", 0), 0u);
    // The raw strings use the delimiter x because the text holds a closing parenthesis followed by
    // a quote, which would end a plain raw string early.
    EXPECT_EQ(lines[2], R"x({"step":2,"op":"menu","error":"sheet.png: barcode 2 cannot be read: )x"
                        R"x(the reader stopped on signal 6 (Aborted)"})x");
    EXPECT_EQ(lines[3].rfind(R"({"step":3,"op":"menu","input":"#END#","result":0,)", 0), 0u);
}

TEST_F(Sim, PicturesWithoutBarcodesAreErrorsOfTheirStep) {
    writeFile(dir / "notes.png", "not a picture at all\n");
    writeFile(dir / "blank.png", tooltest::bytesOf(tools::encodePng(tooltest::page(400, 300))));
    std::string truncated =
        tooltest::bytesOf(tools::encodePng(tooltest::programmingPicture("#START#")));
    // A PNG's signature and header chunk take 33 bytes, so 40 bytes still pass for a PNG but break
    // off before any image data. That gives a decoding error rather than "not a PNG or JPEG
    // picture".
    truncated.resize(40);
    writeFile(dir / "truncated.png", truncated);
    writeFile(dir / "steps.tsim",
              "scan-image notes.png\nscan-image blank.png\nmenu-image truncated.png\nversion\n");

    const Ran r = run({"--json", "steps.tsim"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 5u);
    const std::string notes = "notes.png";
    const std::string blank = "blank.png";
    const std::string cut = "truncated.png";
    EXPECT_EQ(lines[1],
              R"({"step":1,"op":"scan","error":")" + notes + R"(: not a PNG or JPEG picture"})");
    EXPECT_EQ(lines[2], R"({"step":2,"op":"scan","error":")" + blank +
                            R"(: no barcode found in the picture"})");
    EXPECT_EQ(lines[3], R"({"step":3,"op":"menu","error":")" + cut +
                            R"(: the picture cannot be decoded: the file is cut short"})");
    // The run goes on after them.
    EXPECT_EQ(lines[4].rfind(R"({"step":4,"op":"version","input":"","result":0,)", 0), 0u);

    const Ran people = run({"steps.tsim"});
    EXPECT_NE(people.out.find("== 2 scan-image blank.png\n   error   " + blank +
                              ": no barcode found in the picture\n"),
              std::string::npos)
        << people.out;
}

TEST_F(Sim, MissingPictureIsAUsageError) {
    writeFile(dir / "steps.tsim", "version\n\nscan-image nowhere.png\n");
    Ran r = run({"steps.tsim"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("steps.tsim:3: cannot read the picture "), std::string::npos) << r.err;

    r = run({"--image", "nowhere.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--image nowhere.png: cannot read the picture"), std::string::npos)
        << r.err;
    r = run({"-e", "menu-image"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("menu-image needs the path of a picture"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace sim
