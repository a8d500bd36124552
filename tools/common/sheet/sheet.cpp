// A format's programming sheet: its barcodes in printed order, drawn, scanned in that order on
// a fresh scanner with the test barcode that exercises the format best, and its document.
#include "sheet.h"

#include <algorithm>

#include "format_tools/catalogue.h"
#include "format_tools/explanation.h"

namespace sheet {
namespace {

// Copies the command's text and meaning into owned strings, so a command row has the same shape as
// the single-code and token rows that sheetBarcodes builds.
SheetBarcode command(Section section, tools::Command c) {
    return {section, std::string(tools::commandBarcode(c)), std::string(tools::commandMeaning(c))};
}

// Rebuilds a format from its first `count` tokens: for tokens A, B and C, a count of 2 gives
// "[AB]". `count` must not exceed the number of tokens.
std::string bracketed(const std::vector<tools::CheckedToken>& tokens, std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        out += tokens[i].text;
    }
    return out + "]";
}

// The number of tokens after which each part of the format ends: a field and the option after
// it make one part, every other token one of its own.
std::vector<std::size_t> partEnds(const std::vector<tools::CheckedToken>& tokens) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A token closes its part unless the next one starts with X. With an F token, its X option
        // and one more token, the ends are 2 and 3. The size is tested first so that tokens[i + 1]
        // stays in range. The ends ascend and the last one is the token count; without tokens
        // there are none.
        if (i + 1 == tokens.size() || tokens[i + 1].text[0] != 'X') {
            ends.push_back(i + 1);
        }
    }
    return ends;
}

// What each part typed from the test barcode: the format cut after each part, programmed on a
// fresh scanner, types the output up to that part's end. Counts the fields among the parts and
// those that typed something. No pieces when a cut format's output is not a beginning of the
// whole's (a later part rewriting an earlier one) or the plug-in leaves the barcode as it is.
bool typedPieces(const tools::FormatCheck& check, TestSection* test, std::string* error) {
    // This refers to the output already in `test`, so the caller must set test->output before the
    // call.
    const std::vector<std::uint16_t>& whole = test->output.units;
    std::size_t begin = 0;
    std::size_t tokensBefore = 0;
    // Once false it stays false: no more pieces are gathered, but the loop goes on so that
    // `fields` still counts every field of the format.
    bool inOrder = true;
    test->pieces.clear();
    test->fields = 0;
    test->fieldsFound = 0;
    for (const std::size_t end : partEnds(check.tokens)) {
        ScannedInOrder cut;
        // Each cut format gets a scanner of its own, because what a longer or shorter cut left
        // programmed would change what this one types.
        if (!scanInOrder({bracketed(check.tokens, end)}, test->vehicle.bytes, &cut, error)) {
            return false;
        }
        const std::vector<std::uint16_t>& units = cut.output.units;
        // tokensBefore is the index of this part's first token, and that token alone decides
        // whether the part is a field; an X option after it does not count again.
        const bool field = check.tokens[tokensBefore].text[0] == 'F';
        // A barcode the plug-in leaves as it is shows no field at work.
        const bool grows = cut.output.edited && test->output.edited && units.size() >= begin &&
                           units.size() <= whole.size() &&
                           std::equal(units.begin(), units.end(), whole.begin());
        test->fields += field;
        // The output must be strictly longer than before. A field the barcode does not hold may
        // leave the length unchanged, and then it counts in `fields` but not here.
        test->fieldsFound += field && grows && units.size() > begin;
        if (!grows) {
            inOrder = false;
        } else if (inOrder) {
            ScannerOutput piece;
            // The piece is what this cut added. If the earlier parts typed 4 units and this cut
            // types 7, it is units 4 to 6 of the whole, and `begin` moves to 7.
            piece.units.assign(whole.begin() + static_cast<std::ptrdiff_t>(begin),
                               whole.begin() + static_cast<std::ptrdiff_t>(units.size()));
            // A part that types nothing leaves no piece, so there can be fewer pieces than parts
            // and their indexes do not match the tokens.
            if (!piece.units.empty()) {
                test->pieces.push_back(shownOutput(piece));
            }
            begin = units.size();
        }
        tokensBefore = end;
    }
    // The pieces are kept only when they cover the whole output. A split that stops short of its
    // end is dropped like one that is out of order.
    if (!inOrder || begin != whole.size()) {
        test->pieces.clear();
    }
    // Output that cannot be split is still a success, with `pieces` empty; false is kept for a
    // scan that could not be made.
    return true;
}

// scanInOrder records an empty string for a barcode that was answered with no beep, hence the
// separate wording.
std::string beepWords(const std::string& beep) {
    return beep.empty() ? "no beep" : "the " + beep + " beep";
}

std::string testAdvice(const TestSection& test) {
    std::string advice =
        "Once the format is programmed, scan " + test.vehicle.name +
        (test.output.edited
             ? " and compare: the scanner should type exactly what stands beside it."
             : ". The plug-in leaves this barcode as it is: the scanner should type it "
               "unformatted, as beside it.");
    // A format without any field, made of other tokens only, gets no warning, since there is
    // nothing the test barcode could fail to show.
    if (test.fields > 0 && test.fieldsFound == 0) {
        advice +=
            " Warning: this test barcode holds none of the format's fields, so it does not show "
            "them at work; test with a barcode that holds them (tarvel-sheet --test-barcode).";
    }
    return advice;
}

Block barcodeBlock(const SheetBarcode& b, const tools::Symbol& symbol, const std::string& note) {
    Block block;
    block.kind = BlockKind::Barcode;
    block.text = b.text;
    block.caption = b.meaning;
    block.detail = note;
    block.symbol = symbol;
    return block;
}

// Lays out a TestSection that addTestVehicle has completed: its output, pieces and symbol are only
// read here.
Chapter testChapter(const TestSection& test) {
    Chapter c;
    c.title = TestChapterTitle;
    c.lead = testAdvice(test);
    c.newPage = false;
    Block block;
    block.kind = BlockKind::TestBarcode;
    block.text = test.vehicle.name;
    block.caption = test.output.units.empty()
                        ? "The scanner types nothing: the format finds none of its fields."
                        : "The scanner types:";
    // The whole output is set in every case, while the pieces are there only when typedPieces
    // could split it.
    block.detail = shownOutput(test.output);
    block.detailPieces = test.pieces;
    block.symbol = test.symbol;
    c.blocks.push_back(std::move(block));
    return c;
}

}  // namespace

// Builds the rows in the order that the rest of the file relies on. Rows of one section stand
// together, because sheetDocument opens a chapter at each change of section. A format of three
// tokens, explained one by one, gives seven rows: #ACTIVATE#, the whole format, #START#, three
// tokens and #END#.
std::vector<SheetBarcode> sheetBarcodes(const tools::FormatCheck& check) {
    const std::size_t count = check.tokens.size();
    std::vector<SheetBarcode> out;
    // This row must stay first: addTestVehicle leaves index 0 out when it checks that the barcodes
    // were accepted.
    out.push_back(command(Section::Commands, tools::Command::Activate));
    out.push_back({Section::SingleCode, check.barcode,
                   "programs the whole format (" + std::to_string(count) +
                       (count == 1 ? " token" : " tokens") + ") in one scan and saves it"});
    out.push_back(command(Section::MultiCode, tools::Command::Start));
    for (const tools::TokenWords& w : tools::explainFormat(check)) {
        out.push_back({Section::MultiCode, w.token, "adds " + w.meaning});
    }
    out.push_back(command(Section::MultiCode, tools::Command::End));
    return out;
}

// The order of the tests matters: a check that never started is reported as such before its
// refusal or its tokens are looked at, and a refused format is not mistaken for an empty one.
// `error` is written only when the result is false.
bool printableFormat(const tools::FormatCheck& check, SheetError* error) {
    if (!check.started) {
        *error = {SheetProblem::CannotStart, check.error};
    } else if (check.refused) {
        *error = {SheetProblem::Refused,
                  "programming refuses this format: \"" + check.reason + "\""};
    } else if (check.tokens.empty()) {
        *error = {SheetProblem::Empty, "programming accepts " + check.barcode +
                                           " but it changes nothing: there is no format to print"};
    } else {
        return true;
    }
    return false;
}

// Fills `barcodes` and `symbols` so that the same index means the same barcode in both. On failure
// the sheet is left with the symbols drawn so far and must not be laid out.
bool drawSheet(const tools::FormatCheck& check, DrawnSheet* sheet, SheetError* error) {
    sheet->barcodes = sheetBarcodes(check);
    sheet->symbols.clear();
    for (const SheetBarcode& b : sheet->barcodes) {
        tools::Symbol symbol;
        std::string why;
        if (!tools::encodeProgrammingBarcode(b.text, &symbol, &why)) {
            *error = {SheetProblem::CannotDraw, b.text + " cannot be drawn: " + why};
            return false;
        }
        sheet->symbols.push_back(std::move(symbol));
    }
    return true;
}

// Needs a sheet that drawSheet has filled. Every candidate is scanned and measured before one is
// chosen, and a failure with any of them ends the call, even if another would have done.
bool addTestVehicle(const tools::FormatCheck& check, const std::vector<TestVehicle>& candidates,
                    DrawnSheet* sheet, SheetError* error) {
    std::vector<std::string> programming;
    for (const SheetBarcode& b : sheet->barcodes) {
        programming.push_back(b.text);
    }
    std::vector<TestSection> tried;
    for (const TestVehicle& vehicle : candidates) {
        // The size is tested before the scan, so an oversized candidate costs no scanner run.
        // Exactly MaxTestBarcodeBytes still passes.
        if (vehicle.bytes.size() > MaxTestBarcodeBytes) {
            *error = {SheetProblem::TooLarge,
                      "the test barcode is " + std::to_string(vehicle.bytes.size()) +
                          " bytes; a sheet prints at most " + std::to_string(MaxTestBarcodeBytes) +
                          ", more than a printed PDF417 symbol holds"};
            return false;
        }
        TestSection test;
        test.vehicle = vehicle;
        ScannedInOrder scanned;
        std::string why;
        if (!scanInOrder(programming, vehicle.bytes, &scanned, &why)) {
            *error = {SheetProblem::CannotStart, why};
            return false;
        }
        // Must come before typedPieces, which compares each cut format's output with this one.
        test.output = scanned.output;
        if (!typedPieces(check, &test, &why)) {
            *error = {SheetProblem::CannotStart, why};
            return false;
        }
        // Scanned in printed order, every barcode but #ACTIVATE# on an enabled scanner is taken.
        for (std::size_t i = 1; i < programming.size(); ++i) {
            // scanInOrder adds one entry per programming barcode, refused ones included, so index
            // i is the same barcode in both lists.
            if (!scanned.accepted[i]) {
                *error = {SheetProblem::CannotScan,
                          "scanned in printed order, programming refuses " + programming[i]};
                return false;
            }
        }
        // The programming barcodes are the same for every candidate, so each round overwrites the
        // beeps and those of the last round stay.
        sheet->beeps = scanned.beeps;
        tried.push_back(std::move(test));
    }
    if (tried.empty()) {
        *error = {SheetProblem::CannotScan, "no test barcode"};
        return false;
    }
    // max_element returns the first of equal maxima: with 3, 5 and 5 fields found, the second
    // candidate wins. The reference lets the symbol be drawn into the chosen entry before it is
    // moved out.
    TestSection& best = *std::max_element(
        tried.begin(), tried.end(),
        [](const TestSection& a, const TestSection& b) { return a.fieldsFound < b.fieldsFound; });
    std::string why;
    // Only the chosen barcode is drawn, so a candidate that was passed over cannot fail the sheet
    // here.
    if (!tools::encodeSymbol(tools::Symbology::Pdf417, best.vehicle.bytes, &best.symbol, &why)) {
        *error = {SheetProblem::CannotDraw, "the test barcode cannot be drawn: " + why};
        return false;
    }
    // assign replaces what was there, so calling this again on the same sheet still leaves one
    // test section.
    sheet->test.assign(1, std::move(best));
    return true;
}

// Expects `symbols` to be as long as `barcodes`, as drawSheet leaves them. The beeps and the test
// section may be absent: a missing beep counts as the menu beep, and no test section means no test
// chapter.
Document sheetDocument(const std::string& format, const DrawnSheet& sheet) {
    Document d;
    d.title = "Programming sheet";
    d.subtitle = "Format " + format;
    for (std::size_t i = 0; i < sheet.barcodes.size(); ++i) {
        const SheetBarcode& b = sheet.barcodes[i];
        // The test for i == 0 comes first so that the row before is never read for the first
        // barcode. That barcode therefore opens a chapter, and chapters.back() below has one to
        // return.
        if (i == 0 || b.section != sheet.barcodes[i - 1].section) {
            Chapter c;
            c.title = sectionTitle(b.section);
            c.lead = sectionAdvice(b.section);
            c.newPage = false;
            d.chapters.push_back(std::move(c));
        }
        // A beep other than the menu beep is said where it comes.
        const std::string beep = i < sheet.beeps.size() ? sheet.beeps[i] : "menu";
        std::string note = beep == "menu" ? "" : "Answered with " + beepWords(beep) + ".";
        // Replaces the note above whichever beep was heard, because this barcode is scanned here
        // on an enabled scanner and its answer needs explaining.
        if (b.section == Section::Commands) {
            note = "Needed only on a disabled scanner: an enabled one answers with " +
                   beepWords(beep) + " and nothing changes.";
        }
        d.chapters.back().blocks.push_back(barcodeBlock(b, sheet.symbols[i], note));
    }
    for (const TestSection& test : sheet.test) {
        d.chapters.push_back(testChapter(test));
    }
    return d;
}

bool makeSheet(const tools::FormatCheck& check, const std::vector<TestVehicle>& candidates,
               Document* document, SheetError* error) {
    DrawnSheet drawn;
    // The || chain stops at the first step that fails, and that step has set `error`. Each step
    // needs the one before: addTestVehicle reads the barcodes drawSheet put into `drawn`.
    // `document` is untouched on failure.
    if (!printableFormat(check, error) || !drawSheet(check, &drawn, error) ||
        !addTestVehicle(check, candidates, &drawn, error)) {
        return false;
    }
    *document = sheetDocument(tools::formatText(check), drawn);
    return true;
}

const char* sectionTitle(Section section) {
    switch (section) {
        case Section::Commands:
            return "Commands";
        case Section::SingleCode:
            return "Single-code programming";
        case Section::MultiCode:
            return "Multi-code programming";
    }
    // Reached only by a value outside the enumeration; a new section needs its case here and in
    // sectionAdvice.
    return "";
}

const char* sectionAdvice(Section section) {
    switch (section) {
        case Section::Commands:
            return "Scan the barcodes of this sheet from top to bottom, page by page. The scanner "
                   "answers each with one beep: the menu beep when it takes the barcode, the "
                   "error beep when it refuses it, which changes nothing. To disable the plug-in "
                   "later, scan #DEACTIVATE# from the programming guide.";
        case Section::SingleCode:
            return "This one barcode programs the whole format and saves it. The multi-code "
                   "barcodes after it program the same format again, a token at a time: either "
                   "is enough, and scanning both does no harm.";
        case Section::MultiCode:
            return "Or scan these barcodes one after another, in this order, from #START# to "
                   "#END#.";
    }
    return "";
}

}  // namespace sheet
