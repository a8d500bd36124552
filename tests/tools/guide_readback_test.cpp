// The programming guide and a format's sheet read back as a scanner reads paper: the PDF printed
// to pictures at print resolution (pdftoppm), the HTML's barcodes drawn as pictures, every
// barcode decoded by the tools' picture reader and held to the caption printed beside it, page
// by page, in order, none missing or merged. The decoded barcodes then program the simulator,
// which must type what the page says it types.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "image/picture_scan.h"
#include "shared/code_units.h"
#include "support/barcode.h"
#include "text/ascii_names.h"
#include "text/readable.h"
#include "tooltest/plugin_run.h"
#include "tooltest/printed_bands.h"
#include "tooltest/svg_picture.h"
#include "tooltest/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tooltest::runTool;
using tooltest::TempDir;

std::string sampleBytes(const std::string& name) {
    return tooltest::readFile(fs::path(VELL_SAMPLES_DIR) / (name + ".barcode"));
}

std::string hex2(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 15]};
}

// Every barcode of the guide in reading order: the worked example and its test barcode, the
// commands, then every field, separator, header item and option.
std::vector<std::string> guideSequence() {
    std::vector<std::string> s = {
        "#START#",    "F1D",          "S09",     "F1C",
        "X05",        "S0D",          "#END#",   sampleBytes("registration"),
        "#ACTIVATE#", "#DEACTIVATE#", "#START#", "#END#"};
    const std::pair<char, unsigned> ranges[] = {{'F', 0x8B}, {'S', 0x7F}, {'H', 0x03}, {'X', 0x2C}};
    for (const auto& [letter, last] : ranges) {
        for (unsigned v = 0; v <= last; ++v) {
            s.push_back(letter + hex2(v));
        }
    }
    return s;
}

struct Page {
    std::vector<std::string> decoded;   // the barcodes read from its picture, in reading order
    std::vector<std::string> captions;  // the texts its captions name, in order
    std::string text;                   // its words, as pdftotext lays them out
};

// A caption line of the PDF: indented to the caption column, starting with what the barcode
// carries and going on with what it does.
const std::regex CaptionLine(
    R"(^ {10,}(#(?:ACTIVATE|DEACTIVATE|START|END)#|[FSHX][0-9A-F]{2}|\[[FSHX0-9A-F]*\]))"
    // then its words, not a line of the codes an option is for
    R"( (?![FSHX][0-9A-F]{2}(?: |$)).+$)");

std::vector<std::string> captionsOf(const std::string& pageText) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < pageText.size()) {
        std::size_t end = pageText.find('\n', at);
        if (end == std::string::npos) {
            end = pageText.size();
        }
        std::smatch m;
        const std::string line = pageText.substr(at, end - at);
        if (std::regex_match(line, m, CaptionLine)) {
            out.push_back(m[1]);
        }
        at = end + 1;
    }
    return out;
}

// The PDF's pages, each printed at 300 dots an inch and read, with the captions of its text.
std::vector<Page> readPdf(const fs::path& pdf, const TempDir& dir) {
    std::vector<Page> pages;
    const tooltest::ToolRun pictures = runTool(
        VELL_PDFTOPPM, {"-r", "300", "-gray", "-png", pdf.string(), (dir / "page").string()});
    EXPECT_EQ(pictures.status, 0) << pictures.err;
    const tooltest::ToolRun text = runTool(VELL_PDFTOTEXT, {"-layout", pdf.string(), "-"});
    EXPECT_EQ(text.status, 0) << text.err;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
        if (e.path().filename().string().rfind("page", 0) == 0) {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());  // page-01.png, page-02.png ...
    std::size_t at = 0;
    for (const fs::path& file : files) {
        Page page;
        const tools::PictureReading scan = tools::readPictureFile(file.string());
        EXPECT_TRUE(scan.ok() || scan.outcome == tools::ReadingOutcome::NoBarcode)
            << file << ": " << scan.message;
        for (const tools::FoundBarcode& b : scan.barcodes) {
            page.decoded.push_back(b.bytes);
        }
        const std::size_t end = std::min(text.out.find('\f', at), text.out.size());
        page.text = text.out.substr(at, end - at);
        at = end + 1;
        page.captions = captionsOf(page.text);
        pages.push_back(std::move(page));
    }
    return pages;
}

// The barcodes read, the test vehicle barcode left out: it has no caption of its own.
std::vector<std::string> withoutVehicle(std::vector<std::string> decoded,
                                        const std::string& vehicle) {
    decoded.erase(std::remove(decoded.begin(), decoded.end(), vehicle), decoded.end());
    return decoded;
}

std::vector<std::string> allDecoded(const std::vector<Page>& pages) {
    std::vector<std::string> out;
    for (const Page& p : pages) {
        out.insert(out.end(), p.decoded.begin(), p.decoded.end());
    }
    return out;
}

// The text with every run of blanks and line ends made one blank.
std::string collapsed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\f';
        if (!blank || (!out.empty() && out.back() != ' ')) {
            out += blank ? ' ' : c;
        }
    }
    return out;
}

// The printed lines after `start` up to the first blank line, without their indentation, put
// back together: what the scanner types is broken across lines only where a line is full.
std::string linesAfter(const std::string& text, const std::string& start) {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) {
        return "<" + start + " not found>";
    }
    std::string out;
    std::size_t at = from + start.size();
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        line.erase(0, std::min(line.size(), line.find_first_not_of(' ')));
        if (line.empty() && !out.empty()) {
            break;
        }
        out += line;
        at = end + 1;
    }
    return out;
}

// What the plug-in types from `barcode` once `programming` is scanned into a fresh scanner.
std::string typedAfter(const std::vector<std::string>& programming, const std::string& barcode) {
    tarvel::Host host;
    tooltest::startFresh(host);
    tooltest::programAll(host, programming);
    return tooltest::edited(host, barcode);
}

void requireTools() {
    ASSERT_NE(std::string(VELL_PDFTOPPM), "") << "pdftoppm is missing (scripts/deps native)";
    ASSERT_NE(std::string(VELL_PDFTOTEXT), "") << "pdftotext is missing (scripts/deps native)";
}

TEST(GuideReadBack, PdfBarcodesHoldTheirCaptionsAndProgramTheWorkedExample) {
    requireTools();
    const TempDir dir;
    const tooltest::ToolRun run =
        runTool(VELL_TARVEL_SHEET, {"--guide", "-o", (dir / "guide.pdf").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Page> pages = readPdf(dir / "guide.pdf", dir);
    ASSERT_GT(pages.size(), 10u);
    const std::string vehicle = sampleBytes("registration");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(withoutVehicle(pages[i].decoded, vehicle), pages[i].captions) << "page " << i + 1;
        EXPECT_NE(pages[i].text.find("Page " + std::to_string(i + 1) + " of " +
                                     std::to_string(pages.size())),
                  std::string::npos);
    }
    const std::vector<std::string> decoded = allDecoded(pages);
    ASSERT_EQ(decoded, guideSequence());

    // The worked example and its test barcode stand on one page, and the barcodes scanned from
    // it type what the page says.
    const std::vector<std::string> example(decoded.begin(), decoded.begin() + 7);
    const auto page = std::find_if(pages.begin(), pages.end(), [&](const Page& p) {
        return std::search(p.decoded.begin(), p.decoded.end(), example.begin(), example.end()) !=
               p.decoded.end();
    });
    ASSERT_NE(page, pages.end());
    EXPECT_NE(std::find(page->decoded.begin(), page->decoded.end(), vehicle), page->decoded.end());
    EXPECT_NE(collapsed(page->text).find("Scan these 7 barcodes in order"), std::string::npos);
    const std::string said = linesAfter(page->text, "The scanner types:");
    EXPECT_EQ(tools::unreadable(said), typedAfter(example, vehicle)) << said;
    EXPECT_EQ(said, "DK48219<HT>09/18/2024<CR>");
}

// A field staff's pick from the HTML guide: the barcodes drawn from the page's SVG are read, and
// each is the text of the caption it is printed with.
TEST(GuideReadBack, HtmlBarcodesHoldTheirCaptions) {
    const tooltest::ToolRun run = runTool(VELL_TARVEL_SHEET, {"--guide"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> decoded;
    for (const std::string& svg : tooltest::svgElements(run.out)) {
        const std::vector<tools::FoundBarcode> found =
            tools::readRasterBarcodes(tooltest::rasterizeSvg(svg, 3));
        EXPECT_EQ(found.size(), 1u);
        decoded.push_back(found.empty() ? "" : found[0].bytes);
    }
    std::vector<std::string> captions;
    const std::regex caption("<figcaption><code>([^<]*)</code>");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), caption);
         it != std::sregex_iterator(); ++it) {
        captions.push_back((*it)[1]);
    }
    EXPECT_EQ(withoutVehicle(decoded, sampleBytes("registration")), captions);
    EXPECT_EQ(decoded, guideSequence());

    // The index finds every field by what it holds, whatever its subfile; each line links to
    // the first field it names.
    std::string index;
    const std::regex line(
        "<h3>([^<]*)</h3>|<p class=\"index\">([^<]*)<a href=\"#([^\"]*)\">([^<]*)</a></p>");
    std::string subject;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), line);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched) {
            subject = (*it)[1];
            continue;
        }
        const std::string codes = (*it)[4];
        // The place linked to is the barcode of the first code the line names.
        const std::size_t place = run.out.find("id=\"" + (*it)[3].str() + "\"");
        ASSERT_NE(place, std::string::npos) << codes;
        const std::size_t code = run.out.find("<code>", place);
        EXPECT_EQ(run.out.substr(code + 6, 3), codes.substr(0, 3)) << codes;
        index += subject + ": " + (*it)[2].str() + codes + "\n";
    }
    for (unsigned code = 0; code <= 0x8B; ++code) {
        EXPECT_NE(index.find("F" + hex2(code) + " "), std::string::npos) << hex2(code);
    }
    for (const char* wanted :
         {"plate: registration plate number: F1D registration, F45 IRP registrant\n",
          "VIN (vehicle identification number): vehicle identification number (VIN): F05 title, "
          "F24 registration, F3D IRP registrant, F72 vehicle\n"}) {
        EXPECT_NE(index.find(wanted), std::string::npos) << wanted;
    }
}

// A format's PDF sheet as a technician uses it: printed bilevel at 150 dots an inch (a cheap
// printer), every barcode band cut out and read on its own by zbarimg in printed order (the
// tools' reader for PDF417), each holding its caption; scanned in that order on a fresh
// scanner, the sheet leaves the format saved and the plug-in enabled, and its test barcode then
// types exactly what the sheet's own "The scanner types" line says.
TEST(GuideReadBack, PdfSheetScannedInPrintedOrderTypesWhatItSays) {
    requireTools();
    ASSERT_NE(std::string(VELL_ZBARIMG), "") << "zbarimg is missing (scripts/deps native)";
    std::string longFormat;
    for (int i = 0; i < 20; ++i) {
        longFormat += "F1DS09F1CX05";
    }
    struct Case {
        std::string format;  // its tokens: three characters each
        std::vector<std::string> args;
        std::string vehicle;  // the sample the sheet ends with
        std::string typed;    // as the page shows it
    };
    const Case cases[] = {
        // Two of its barcodes are the same, on the same page: both are read, in their places.
        {"F1DS09F1CX05S09F7AX2CS0D", {}, "registration", "DK48219<HT>09/18/2024<HT>2019<CR>"},
        {"F1DS09F1CX05S09F7AX2CS0D",
         {"--test-barcode", (fs::path(VELL_SAMPLES_DIR) / "title.barcode").string()},
         "title",
         "<HT><HT>2019<CR>"},
        // A title format gets the title; a long one a PDF417 single-code barcode and pages.
        {"F01S0DF03", {}, "title", "T24075318862<CR>2019"},
        {longFormat, {}, "registration", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.substr(0, 24) + (c.args.empty() ? "" : " " + c.args.back()));
        const TempDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", (dir / "sheet.pdf").string(), c.format});
        const tooltest::ToolRun run = runTool(VELL_TARVEL_SHEET, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<tooltest::BandReading> bands =
            tooltest::readBands(dir / "sheet.pdf", 150, true, dir.path());
        std::vector<std::string> decoded;
        for (const tooltest::BandReading& b : bands) {
            EXPECT_EQ(b.found, 1) << "band " << decoded.size() + 1;
            decoded.push_back(b.text);
        }
        ASSERT_FALSE(decoded.empty());
        const std::string vehicle = decoded.back();
        decoded.pop_back();
        EXPECT_EQ(vehicle, sampleBytes(c.vehicle));
        std::vector<std::string> expected = {"#ACTIVATE#", "[" + c.format + "]", "#START#"};
        for (std::size_t i = 0; i < c.format.size(); i += 3) {
            expected.push_back(c.format.substr(i, 3));
        }
        expected.push_back("#END#");
        ASSERT_EQ(decoded, expected);
        // Code 128 read by zbar, PDF417 (a long single-code barcode) by the tools' reader.
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            tools::Symbol symbol;
            std::string why;
            ASSERT_TRUE(tools::encodeProgrammingBarcode(decoded[i], &symbol, &why)) << why;
            EXPECT_EQ(bands[i].byZbar, symbol.symbology == tools::Symbology::Code128) << decoded[i];
        }

        const tooltest::ToolRun text =
            runTool(VELL_PDFTOTEXT, {"-layout", (dir / "sheet.pdf").string(), "-"});
        const std::string said = linesAfter(text.out, "The scanner types:");
        if (!c.typed.empty()) {
            EXPECT_EQ(said, c.typed);
        }
        // Scanned top to bottom on a fresh, enabled scanner: #ACTIVATE# is refused (it is
        // already enabled), everything after it taken, the format saved and the plug-in on.
        tarvel::Host host;
        tooltest::startFresh(host);
        std::vector<int> taken(decoded.size(), 0);
        taken[0] = -1;
        EXPECT_EQ(tooltest::scanEach(host, decoded).results, taken);
        EXPECT_EQ(host.readFile(tooltest::ConfigFile), "1" + c.format);
        EXPECT_EQ(tooltest::edited(host, vehicle), tools::unreadable(said));
    }
}

// Every barcode of the guide reads from a cheap printer's page (bilevel, 150 dots an inch) as
// from a good one's (anti-aliased grey, 300): each band cut out and read on its own, Code 128
// by zbarimg and PDF417 by the tools' reader, all of them in printed order.
TEST(GuideReadBack, EveryBarcodeReadsAt150DpiBilevelAnd300DpiGrey) {
    requireTools();
    ASSERT_NE(std::string(VELL_ZBARIMG), "") << "zbarimg is missing (scripts/deps native)";
    const TempDir dir;
    const tooltest::ToolRun run =
        runTool(VELL_TARVEL_SHEET, {"--guide", "-o", (dir / "guide.pdf").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [dpi, mono] : {std::pair{150, true}, std::pair{300, false}}) {
        SCOPED_TRACE(std::to_string(dpi) + (mono ? " dpi bilevel" : " dpi grey"));
        const std::vector<tooltest::BandReading> bands =
            tooltest::readBands(dir / "guide.pdf", dpi, mono, dir.path());
        std::vector<std::string> decoded;
        for (const tooltest::BandReading& b : bands) {
            EXPECT_EQ(b.found, 1) << "band " << decoded.size() + 1 << " after "
                                  << (decoded.empty() ? "" : decoded.back());
            // Every programming barcode of the guide is Code 128, read by zbar; the test
            // barcode is PDF417.
            tools::Symbol symbol;
            std::string why;
            tools::encodeProgrammingBarcode(b.text, &symbol, &why);
            EXPECT_EQ(b.byZbar, symbol.symbology == tools::Symbology::Code128) << b.text;
            decoded.push_back(b.text);
        }
        EXPECT_EQ(decoded, guideSequence());
    }
}

// The PDF guide's contents and index give the pages where things are, and an index line's words
// keep clear of its codes however long they are ("(USDOT)").
TEST(GuideReadBack, PdfContentsAndIndexGivePages) {
    requireTools();
    const TempDir dir;
    const tooltest::ToolRun run =
        runTool(VELL_TARVEL_SHEET, {"--guide", "-o", (dir / "guide.pdf").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const tooltest::ToolRun text =
        runTool(VELL_PDFTOTEXT, {"-layout", (dir / "guide.pdf").string(), "-"});
    std::vector<std::string> pages;
    for (std::size_t at = 0; at < text.out.size();) {
        const std::size_t end = std::min(text.out.find('\f', at), text.out.size());
        pages.push_back(text.out.substr(at, end - at));
        at = end + 1;
    }
    // A contents line: a chapter's title, then its page, where the chapter's title heads the
    // page's running header.
    const std::regex contentsLine(R"((?:^|\n)([A-Z][^\n]*?) {3,}([0-9]+)(?=\n))");
    int listed = 0;
    for (auto it = std::sregex_iterator(pages[0].begin(), pages[0].end(), contentsLine);
         it != std::sregex_iterator(); ++it) {
        const std::size_t page = std::stoul((*it)[2]);
        ASSERT_LE(page, pages.size()) << (*it)[0];
        EXPECT_NE(pages[page - 1].find((*it)[1].str()), std::string::npos) << (*it)[0];
        ++listed;
    }
    EXPECT_GT(listed, 10);
    // An index line: its words, then its codes and their pages; the codes' pages hold them.
    const std::regex indexLine(R"(\n  (\S[^\n]*?) {2,}(F[0-9A-F]{2}) [^\n]*?pages? ([0-9]+))");
    const std::regex tooClose(R"(\n  [^\n]*[^ ,\n] F[0-9A-F]{2} )");
    int lines = 0;
    for (const std::string& page : pages) {
        if (page.find("Index by meaning\n") == std::string::npos) {
            continue;
        }
        EXPECT_FALSE(std::regex_search(page, tooClose)) << page;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), indexLine);
             it != std::sregex_iterator(); ++it) {
            const std::size_t at = std::stoul((*it)[3]);
            ASSERT_LE(at, pages.size());
            EXPECT_NE(pages[at - 1].find(" " + (*it)[2].str() + " "), std::string::npos)
                << (*it)[0];
            ++lines;
        }
    }
    EXPECT_GT(lines, 50);
}

// What the scanner types is broken across the sheet's lines only between what one token typed
// and the next: never inside a field's value ("1485 KG", a blank in it) or a control
// character's name.
TEST(GuideReadBack, PdfSheetOutputBreaksOnlyBetweenTokens) {
    requireTools();
    std::string format;
    for (int i = 0; i < 24; ++i) {
        format += "F7FS20S09";
    }
    const TempDir dir;
    const tooltest::ToolRun run =
        runTool(VELL_TARVEL_SHEET,
                {"--test-barcode", (fs::path(VELL_SAMPLES_DIR) / "registration.barcode").string(),
                 "-o", (dir / "sheet.pdf").string(), format});
    ASSERT_EQ(run.status, 0) << run.err;
    const tooltest::ToolRun text =
        runTool(VELL_PDFTOTEXT, {"-layout", (dir / "sheet.pdf").string(), "-"});
    const std::size_t from = text.out.find("The scanner types:");
    ASSERT_NE(from, std::string::npos);
    // The output's lines, their common indentation taken off: a line that starts with the
    // separator's blank keeps it.
    std::vector<std::string> lines;
    std::size_t indent = std::string::npos;
    for (std::size_t at = text.out.find('\n', from) + 1; at < text.out.size();) {
        const std::size_t end = std::min(text.out.find('\n', at), text.out.size());
        const std::string line = text.out.substr(at, end - at);
        if (line.find_first_not_of(' ') == std::string::npos) {
            break;
        }
        indent = std::min(indent, line.find_first_not_of(' '));
        lines.push_back(line);
        at = end + 1;
    }
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (std::string& line : lines) {
        line.erase(0, indent);
        // Each line ends after a whole value or a whole name.
        const bool whole = line.size() >= 4 && (line.substr(line.size() - 4) == "<HT>" ||
                                                line.substr(line.size() - 7) == "1485 KG");
        EXPECT_TRUE(whole) << line;
        joined += line;
    }
    EXPECT_EQ(tools::unreadable(joined),
              typedAfter({"[" + format + "]"}, sampleBytes("registration")));
}

// The HTML guide's contents link every chapter listed to that chapter, and its index lines to
// the barcodes they name.
TEST(GuideReadBack, HtmlContentsAndIndexLinkToTheirPlaces) {
    const tooltest::ToolRun run = runTool(VELL_TARVEL_SHEET, {"--guide"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& page = run.out;
    const std::string contents = page.substr(0, page.find("</nav>"));
    const std::regex link(R"re(<p><a href="#([^"]+)">([^<]+)</a></p>)re");
    int chapters = 0;
    for (auto it = std::sregex_iterator(contents.begin(), contents.end(), link);
         it != std::sregex_iterator(); ++it) {
        const std::string target = "id=\"" + (*it)[1].str() + "\">\n<h2>" + (*it)[2].str();
        EXPECT_NE(page.find(target), std::string::npos) << (*it)[0];
        ++chapters;
    }
    EXPECT_GT(chapters, 10);
    const std::regex indexLink(R"re(<p class="index">[^<]*<a href="#([^"]+)">)re");
    int lines = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), indexLink);
         it != std::sregex_iterator(); ++it) {
        EXPECT_NE(page.find("<figure id=\"" + (*it)[1].str() + "\""), std::string::npos)
            << (*it)[0];
        ++lines;
    }
    EXPECT_GT(lines, 50);
}

// The same guide twice gives the same bytes, dated from SOURCE_DATE_EPOCH.
TEST(GuideReadBack, PdfIsReproducible) {
    const TempDir dir;
    for (const char* name : {"a.pdf", "b.pdf"}) {
        const tooltest::ToolRun run =
            runTool("/usr/bin/env", {"SOURCE_DATE_EPOCH=1700000000", VELL_TARVEL_SHEET, "--guide",
                                     "-o", (dir / name).string()});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const std::string a = tooltest::readFile(dir / "a.pdf");
    EXPECT_EQ(a, tooltest::readFile(dir / "b.pdf"));
    // 2023-11-14 22:13:20 UTC, not the clock.
    EXPECT_NE(a.find("/CreationDate (20231114221320Z)"), std::string::npos);
}

}  // namespace
