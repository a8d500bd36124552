// The programming guide's chapters, from the tools' catalogue and words; every example in them is
// what the plug-in typed on a fresh simulated scanner while the guide was made.
#include "guide.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "format_tools/catalogue.h"
#include "format_tools/explanation.h"
#include "format_tools/format_check.h"
#include "format_tools/option_meanings.h"
#include "format_tools/worked_examples.h"
#include "sheet.h"
#include "text/ascii_names.h"

namespace sheet {
namespace {

// Builds the guide as a Document: a function per chapter (or group of chapters) fills the blocks,
// and programmingGuide puts them in order. Programming barcodes and examples go through one shared
// Builder, which draws the symbol or runs the simulated scanner and keeps the first failure. After
// a failure the remaining chapters are still put together, without drawing or scanning, and
// programmingGuide looks at the error once at the end, before it hands anything out. Index lines
// find field entries by anchor, so index and fieldBlock must spell the anchors alike.
Block paragraph(std::string text) {
    Block b;
    b.kind = BlockKind::Paragraph;
    b.text = std::move(text);
    return b;
}

// The HTML writer puts consecutive steps into one numbered list, so a block of another kind
// between two steps starts the numbering again.
Block step(std::string text) {
    Block b;
    b.kind = BlockKind::Step;
    b.text = std::move(text);
    return b;
}

Block heading(std::string text) {
    Block b;
    b.kind = BlockKind::Heading;
    b.text = std::move(text);
    return b;
}

// What the scanner typed, as an example prints it: a blank at either end or beside another is
// named (<SP>), since printed text shows neither.
std::string exampleOutput(const ScannerOutput& output) {
    std::string shown;
    const std::vector<std::uint16_t>& u = output.units;
    for (std::size_t i = 0; i < u.size(); ++i) {
        // In A, blank, blank, B each blank has a blank neighbour and both are named; in A, blank,
        // B the blank prints as it is. The tests for the first and last position come first, so
        // u[i - 1] and u[i + 1] are not read outside the vector.
        const bool unseen =
            u[i] == ' ' && (i == 0 || i + 1 == u.size() || u[i - 1] == ' ' || u[i + 1] == ' ');
        // Any other unit goes through shownOutput by itself, in an output of its own that carries
        // the same `edited` flag.
        shown += unseen ? "<" + std::string(tools::controlAbbreviation(' ')) + ">"
                        : shownOutput({output.edited, {u[i]}});
    }
    return shown;
}

// Collects the guide's barcodes and the plug-in's answers to its examples, stopping at the first
// barcode that cannot be drawn or example that cannot be run.
struct Builder {
    // Held by reference: the caller's function must outlive the Builder, which it does as long as
    // the Builder stays local to programmingGuide.
    const ScannerRun& run;
    // Empty until the first failure and not overwritten after it; once set, it turns off drawing
    // and scanning.
    std::string error;

    // Returns a block with its words in place whatever happens. The symbol stays empty when
    // drawing fails or is skipped after an earlier error.
    Block barcode(const std::string& text, std::string caption, std::string detail = "") {
        Block b;
        b.kind = BlockKind::Barcode;
        b.text = text;
        b.caption = std::move(caption);
        b.detail = std::move(detail);
        std::string why;
        if (error.empty() && !tools::encodeProgrammingBarcode(text, &b.symbol, &why)) {
            error = text + " cannot be drawn: " + why;
        }
        return b;
    }

    Block command(tools::Command c) {
        return barcode(std::string(tools::commandBarcode(c)),
                       std::string(tools::commandMeaning(c)));
    }

    // What the scanner types from `barcode` once `tokens` are programmed.
    ScannerOutput typed(const std::string& tokens, const std::string& vehicle) {
        // `tokens` comes without brackets, which are added for the run. After an earlier error
        // nothing is run and the empty output comes back, which looks like a scanner that typed
        // nothing; the error check in programmingGuide keeps such text from reaching the caller.
        ScannerOutput output;
        std::string why;
        if (error.empty() && !run("[" + tokens + "]", vehicle, &output, &why)) {
            error = "the example " + tokens + " cannot be scanned: " + why;
        }
        return output;
    }

    // "F8BX2C on VH VBC=123 types "23"", the plug-in's answer.
    std::string example(const tools::WorkedExample& e) {
        const ScannerOutput output = typed(e.tokens, tools::exampleBarcode(e));
        return e.tokens + " on " + tools::shownInput(e) + " types " +
               (output.units.empty() ? std::string("nothing")
                                     : "\"" + exampleOutput(output) + "\"");
    }

    // "Example: ..." or "Examples: ...; ...", empty when there are none.
    std::string examples(const std::vector<tools::WorkedExample>& list) {
        std::string out;
        for (const tools::WorkedExample& e : list) {
            out += (out.empty() ? "" : "; ") + example(e);
        }
        // The full stop is added here, so callers can append the text as a finished sentence. They
        // test for the empty string to leave it out.
        return out.empty() ? out : (list.size() == 1 ? "Example: " : "Examples: ") + out + ".";
    }
};

// Items 1C and 1D with prefix F give "F1C F1D": the prefix goes on each item, the blank only
// between them.
std::string joined(const std::vector<std::string>& items, const std::string& prefix) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : " ") + prefix + item;
    }
    return out;
}

// Needs no Builder, since commands are just named in the text here and no barcode is drawn.
Chapter howToProgram() {
    Chapter c;
    c.title = "How to program";
    c.newPage = false;
    c.lead =
        "Every barcode in this guide is a programming barcode for scanners with the VellAAMVA "
        "plug-in. Scan one barcode at a time, with only that barcode in view. A format says what "
        "the scanner types from a vehicle barcode: fields (F), each followed by at most one "
        "option (X), separators (S) and header items (H), in the order they are to be typed.";
    c.blocks.push_back(
        step("Enable the plug-in if it is disabled: scan #ACTIVATE# (Commands). An enabled "
             "plug-in refuses it with the error beep, which changes nothing."));
    c.blocks.push_back(
        step("Scan #START#. Multi-code programming opens and the format is emptied; until "
             "#END# the scanner formats no vehicle barcode."));
    // This step and the paragraph on beeps both take the limit from MaxFormatTokens, so the words
    // follow the constant.
    c.blocks.push_back(step(
        "Scan one barcode for each token, in the order the output takes: a field, the option "
        "for it right after it (each field's entry lists the options it takes), a separator or "
        "header item where one belongs. A format holds at most " +
        std::to_string(tools::MaxFormatTokens) + " tokens."));
    c.blocks.push_back(
        step("Scan #END#. Programming closes and the format is saved; it stays through "
             "restarts."));
    c.blocks.push_back(heading("Beeps"));
    c.blocks.push_back(
        paragraph("Each programming barcode is answered with one beep: the menu beep when it is "
                  "taken, the error beep when it is refused. A refused barcode changes nothing: "
                  "scan the right one and go on. Tokens are refused outside #START# ... #END#, "
                  "an option after anything but a field, an option the field does not take, and "
                  "any token past the " +
                  std::to_string(tools::MaxFormatTokens) + "th."));
    c.blocks.push_back(heading("Starting over"));
    c.blocks.push_back(paragraph(
        "To drop what was scanned since #START#, switch the scanner off and on: programming "
        "closes and the format saved before stays. To build the format again from nothing, "
        "scan #END# and then #START#, which empties it (#START# is refused while programming "
        "is open). #DEACTIVATE# is refused while programming is open: scan #END# first."));
    return c;
}

// The worked example on a page of its own, with the test barcode that shows what it types: the
// example's own sheet, scanned as a sheet is, gives the output and its pieces.
Chapter workedExample(Builder& b, const tools::FormatCheck& example, const TestSection& typed) {
    Chapter c;
    c.title = "Worked example";
    // Fixed words that describe GuideExampleFormat; they do not follow that constant, so change
    // the two together.
    c.lead =
        "The plate number, a tab, the registration expiry date as MM/DD/YYYY and a carriage "
        "return.";
    const std::vector<tools::TokenWords> tokens = tools::explainFormat(example);
    // Two more than the tokens, for #START# and #END#: F1D, S09, F1C, X05 and S0D make 7 barcodes.
    c.blocks.push_back(paragraph("Scan these " + std::to_string(tokens.size() + 2) +
                                 " barcodes in order, from #START# to #END#."));
    c.blocks.push_back(b.command(tools::Command::Start));
    for (const tools::TokenWords& w : tokens) {
        c.blocks.push_back(b.barcode(w.token, "adds " + w.meaning));
    }
    c.blocks.push_back(b.command(tools::Command::End));
    c.blocks.push_back(paragraph(
        "Then scan " + typed.vehicle.name +
        ": the scanner types what stands beside it, control characters shown by name. Each "
        "format's sheet ends with such a test barcode and what the scanner should type from "
        "it."));
    // Filled in by hand, not by Builder::barcode: it carries a vehicle barcode, whose symbol and
    // output come ready in the test section.
    Block test;
    test.kind = BlockKind::TestBarcode;
    test.text = typed.vehicle.name;
    test.caption = "The scanner types:";
    test.detail = shownOutput(typed.output);
    // The HTML writer prints these pieces when there are any, and falls back to `detail` when
    // there are none.
    test.detailPieces = typed.pieces;
    test.symbol = typed.symbol;
    c.blocks.push_back(std::move(test));
    // The example is read on one page, its test barcode with it.
    for (std::size_t i = 0; i + 1 < c.blocks.size(); ++i) {
        // The last block is left out, since the flag would tie it to something beyond this
        // chapter. Writing the limit as i + 1 < size() also avoids the wrap-around of size() - 1
        // on an empty list.
        c.blocks[i].keepWithNext = true;
    }
    return c;
}

// Uses the same b.command as the worked example, so #START# and #END# have the same barcode and
// words in both places.
Chapter commands(Builder& b) {
    Chapter c;
    c.title = "Commands";
    c.lead =
        "Programming needs the plug-in enabled. #START# and #END# enclose the token "
        "barcodes of a format; #DEACTIVATE# is refused while programming is open.";
    for (const tools::Command command : {tools::Command::Activate, tools::Command::Deactivate,
                                         tools::Command::Start, tools::Command::End}) {
        c.blocks.push_back(b.command(command));
    }
    return c;
}

// The value length that field `code` takes, as the plug-in measures it: its element at every
// length from 1 to 20, in that order, in its subfile; the field takes the first of a length it
// counts. 0 when any length counts.
std::size_t requiredLength(Builder& b, const tools::FieldEntry& f) {
    tools::WorkedExample probe{"F" + f.code, f.subfile};
    const std::string digits = "12345678901234567890";
    for (std::size_t n = 1; n <= digits.size(); ++n) {
        // For element VBC in subfile VH the input grows to "VH VBC=1 | VBC=12 | VBC=123" and so
        // on, up to twenty digits.
        probe.input += (n == 1 ? " " : " | ") + f.element + "=" + digits.substr(0, n);
    }
    // The probe's format is the field alone, with no separator or option, so the number of units
    // typed is the length of the value taken.
    const std::size_t typed = b.typed(probe.tokens, tools::exampleBarcode(probe)).units.size();
    // A field that takes any length stops at the first value, "1", so a single unit means no fixed
    // length. One that wants three characters passes over "1" and "12" and types "123", giving 3.
    // Nothing typed, also after an earlier error, gives 0.
    return typed > 1 ? typed : 0;
}

// Fields whose element stands for another field of the same subfile too: they differ only in
// the length of the value they take.
bool sharesItsElement(const tools::FieldEntry& f, const std::vector<tools::FieldEntry>& fields) {
    // The field itself is in `fields` and counts as one match, so sharing takes a second. The same
    // element in another subfile does not count.
    return std::count_if(fields.begin(), fields.end(), [&](const tools::FieldEntry& g) {
               return g.subfile == f.subfile && g.element == f.element;
           }) > 1;
}

// Puts the entry's detail together in a fixed order: the options, what the field is rebuilt from,
// the rules of the fetch options, and last the examples as a sentence of their own. Parts with
// nothing to say are left out.
Block fieldBlock(Builder& b, const tools::FieldEntry& f,
                 const std::vector<tools::FieldEntry>& fields) {
    std::string meaning = f.meaning;
    if (sharesItsElement(f, fields)) {
        // Measured just for fields that share their element, as each measurement is a run of the
        // simulated scanner. A length of 0 leaves the meaning as it is.
        if (const std::size_t length = requiredLength(b, f); length != 0) {
            meaning += " of " + std::to_string(length) + " characters";
        }
    }
    // Codes are hexadecimal text: "1D" becomes 29. std::stoul throws when no digits can be read,
    // so the catalogue must hold valid codes.
    const std::uint8_t code = static_cast<std::uint8_t>(std::stoul(f.code, nullptr, 16));
    std::string detail =
        f.options.empty() ? "takes no option" : "options: " + joined(f.options, "X");
    if (const std::string rebuild = tools::fieldRebuild(code); !rebuild.empty()) {
        detail += "; " + rebuild;
    }
    std::vector<tools::WorkedExample> examples = tools::fieldExamples(code);
    // The fetch options' own rule at this field, with their examples on it.
    for (const std::string hex : {"2B", "2C"}) {
        const std::uint8_t option = static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16));
        const std::string rule = tools::fetchFitting(option, f.element, code);
        if (rule.empty() || !tools::fieldTakes(code, option)) {
            continue;
        }
        detail += "; with X" + hex + ", " + rule;
        const std::vector<tools::WorkedExample> fetched = tools::fetchExamples(code, option);
        // Added to the field's own examples, so that the entry ends in one list instead of one for
        // each option.
        examples.insert(examples.end(), fetched.begin(), fetched.end());
    }
    if (const std::string shown = b.examples(examples); !shown.empty()) {
        detail += ". " + shown;
    }
    Block block =
        b.barcode("F" + f.code, meaning + " (" + f.subfile + " " + f.element + ")", detail);
    // What the index lines refer to: the field's entry, not the worked example's barcode.
    block.anchor = "F" + f.code;
    return block;
}

// Relies on the catalogue keeping the fields of a subfile together. A subfile that came back after
// another one would get a second chapter with the same title.
std::vector<Chapter> fieldChapters(Builder& b, const std::vector<tools::FieldEntry>& fields) {
    std::vector<Chapter> chapters;
    for (const tools::FieldEntry& f : fields) {
        // The last chapter's title doubles as the record of the current subfile, so it must keep
        // the code in parentheses. The test for an empty list comes first because back() needs an
        // element.
        if (chapters.empty() ||
            chapters.back().title.find("(" + f.subfile + ")") == std::string::npos) {
            Chapter c;
            c.title = "Fields: " + f.subfileName + " (" + f.subfile + ")";
            c.lead = "The elements of the " + f.subfileName + " subfile (" + f.subfile +
                     "). A field whose element the barcode lacks adds nothing, unless its entry "
                     "says what it is rebuilt from.";
            // The subfiles follow one another; the field codes start on a page of their own.
            c.newPage = chapters.empty();
            chapters.push_back(std::move(c));
        }
        chapters.back().blocks.push_back(fieldBlock(b, f, fields));
    }
    return chapters;
}

// Separators, header items and options get no anchor, since index lines refer to field entries
// alone.
Chapter separators(Builder& b) {
    Chapter c;
    c.title = "Separators";
    c.lead =
        "A separator adds one character to the output. Control characters are named by "
        "their ASCII abbreviations: HT (horizontal tab), CR (carriage return), LF (line "
        "feed) ..., as the sheets show them in what the scanner types (<HT>, <CR>, <LF>).";
    for (const tools::CodeWords& s : tools::separatorCatalogue()) {
        c.blocks.push_back(b.barcode("S" + s.code, s.meaning));
    }
    return c;
}

Chapter headerItems(Builder& b) {
    Chapter c;
    c.title = "Header items";
    // Runs on below the separators instead of starting a page.
    c.newPage = false;
    c.lead = "A header item adds a part of the vehicle barcode's header.";
    for (const tools::CodeWords& h : tools::headerCatalogue()) {
        c.blocks.push_back(b.barcode("H" + h.code, h.meaning));
    }
    return c;
}

// Turns the catalogue round: fields list the options they take, and here each option gathers the
// fields that list it.
Chapter options(Builder& b, const std::vector<tools::FieldEntry>& fields) {
    Chapter c;
    c.title = "Options";
    c.lead =
        "An option changes the field right before it. Scan it just after the field; each "
        "field takes one option at most, and only the options listed for it. A date option "
        "reads the date as YYYYMMDD; a part the value is too short to hold is written as 9s. "
        "Each example is what the plug-in typed when this guide was made.";
    for (const tools::CodeWords& o : tools::optionCatalogue()) {
        std::vector<std::string> takers;
        for (const tools::FieldEntry& f : fields) {
            // Codes are compared as text, so the field and option catalogues must write them
            // alike, letter case included.
            if (std::find(f.options.begin(), f.options.end(), o.code) != f.options.end()) {
                takers.push_back(f.code);
            }
        }
        const std::string shown = b.examples(
            tools::optionExamples(static_cast<std::uint8_t>(std::stoul(o.code, nullptr, 16))));
        // With 1C as its one taker, an option's detail starts "for field F1C"; with 1C and 1D,
        // "for fields F1C F1D".
        c.blocks.push_back(b.barcode("X" + o.code, o.meaning,
                                     (takers.size() == 1 ? "for field " : "for fields ") +
                                         joined(takers, "F") +
                                         (shown.empty() ? "" : ". " + shown)));
    }
    return c;
}

// Holds pointers, not copies, so the texts must outlive the topic. The string literals in topics()
// last as long as the program.
struct Topic {
    const char* name;
    std::vector<const char*> words;  // any of them in an element's meaning, case ignored
};

// What a reader looks for, with the words the element meanings use for it.
const std::vector<Topic>& topics() {
    // Built on the first call and shared after that. Topics may overlap: a meaning with
    // "registration expiry date" in it comes under both "dates" and "registration".
    static const std::vector<Topic> list = {
        {"address", {"address"}},
        {"axles, wheels, doors, seats", {"axle", "wheel", "door", "seat"}},
        {"body style, vehicle type", {"body", "vehicle type", "weight class"}},
        {"business name", {"business"}},
        {"city", {"city"}},
        {"colour", {"colour"}},
        {"customer number", {"customer"}},
        {"dates", {"date"}},
        {"decal, sticker", {"decal", "sticker"}},
        {"driver licence", {"licence"}},
        {"engine, cylinders, transmission, fuel", {"engine", "cylinder", "transmission", "fuel"}},
        {"inspection", {"inspect"}},
        {"IRP, fleet", {"IRP", "fleet"}},
        {"jurisdiction, state", {"jurisdiction"}},
        {"lienholder", {"lienholder"}},
        {"make, model, series, trim", {"make", "model", "series", "trim"}},
        {"motor carrier, USDOT", {"motor carrier", "USDOT"}},
        {"names (owner, registrant, carrier)", {"name"}},
        {"odometer, mileage", {"odometer"}},
        {"owner", {"owner"}},
        {"plate", {"plate"}},
        {"registration", {"registration", "registrant"}},
        {"size (length, width, height)", {"length", "width", "height"}},
        {"status, new or used", {"status", "new or used"}},
        {"title", {"title"}},
        {"VIN (vehicle identification number)", {"VIN"}},
        {"weight", {"weight"}},
        {"year", {"year"}},
        {"ZIP or postal code", {"ZIP"}},
    };
    return list;
}

std::string lowered(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

// Matches inside longer words too: "inspect" finds "inspection" and "inspected", and "axle" finds
// "axles". The topic's name is not searched, so a word in the name counts only if it is in `words`
// as well.
bool mentions(const std::string& meaning, const Topic& topic) {
    const std::string text = lowered(meaning);
    for (const char* word : topic.words) {
        if (text.find(lowered(word)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Sorts as people sort: capitals and small letters alike ("city" before "ZIP").
struct CaseFolded {
    bool operator()(const std::string& a, const std::string& b) const {
        const std::string la = lowered(a);
        const std::string lb = lowered(b);
        // The plain comparison settles strings that differ only in case. Without it "Plate" and
        // "plate" would be equal keys in the map in index(), and their lines would be merged.
        return la != lb ? la < lb : a < b;
    }
};

Chapter index(const std::vector<tools::FieldEntry>& fields) {
    Chapter c;
    c.title = "Index by meaning";
    c.lead =
        "What a field holds, by subject, with its field codes and the subfile each is "
        "taken from. The field chapters give each code's barcode.";
    // A copy, because the shared list is const and has to be sorted by name here.
    std::vector<Topic> sorted = topics();
    std::sort(sorted.begin(), sorted.end(),
              [](const Topic& a, const Topic& b) { return CaseFolded()(a.name, b.name); });
    for (const Topic& topic : sorted) {
        // One line per meaning, its codes in code order.
        std::map<std::string, Block, CaseFolded> lines;
        for (const tools::FieldEntry& f : fields) {
            if (mentions(f.meaning, topic)) {
                // The first field with this meaning creates the block; later ones find it and add
                // their code to the caption, giving "F1C ..., F1D ..." with the subfile name after
                // each code.
                Block& line = lines[f.meaning];
                line.kind = BlockKind::IndexLine;
                line.text = f.meaning;
                line.caption +=
                    (line.caption.empty() ? "" : ", ") + ("F" + f.code) + " " + f.subfileName;
                // Must be the very string fieldBlock sets as the anchor, or the HTML link leads
                // nowhere. The HTML line links to the first reference, so the order of `fields`
                // decides its target.
                line.references.push_back("F" + f.code);
            }
        }
        // Printed before the lines are looked at, so a topic that no field mentions still has its
        // heading.
        c.blocks.push_back(heading(topic.name));
        // The map hands the lines out sorted by meaning. They can be moved from, as the map is
        // dropped at the end of this turn.
        for (auto& [meaning, line] : lines) {
            c.blocks.push_back(std::move(line));
        }
    }
    return c;
}

}  // namespace

// `*guide` is assigned as the last step, so after a failure the caller's document is unchanged.
bool programmingGuide(const ScannerRun& run, Document* guide, std::string* error) {
    const tools::FormatCheck example = tools::checkFormat(GuideExampleFormat);
    DrawnSheet exampleSheet;
    SheetError problem;
    // The order matters: the test vehicle is added to the sheet that drawSheet has filled, and is
    // not tried when drawing failed. Either failure leaves its message in `problem`.
    if (!drawSheet(example, &exampleSheet, &problem) ||
        !addTestVehicle(example, {bundledTestVehicle()}, &exampleSheet, &problem)) {
        *error = "the worked example cannot be scanned: " + problem.message;
        return false;
    }
    // Read once and handed to the field chapters, the options and the index, so that all three
    // work from the same list.
    const std::vector<tools::FieldEntry> fields = tools::fieldCatalogue();
    Builder b{run, ""};
    Document d;
    d.title = GuideTitle;
    d.subtitle = "Programming barcodes for every field, separator, header item and option";
    // No chapter here clears inContents, so the table lists them all, the fields with one line per
    // chapter.
    d.contents = true;
    d.chapters.push_back(howToProgram());
    // front() relies on addTestVehicle, given one vehicle above, having added its test section.
    d.chapters.push_back(workedExample(b, example, exampleSheet.test.front()));
    d.chapters.push_back(commands(b));
    for (Chapter& c : fieldChapters(b, fields)) {
        d.chapters.push_back(std::move(c));
    }
    d.chapters.push_back(separators(b));
    d.chapters.push_back(headerItems(b));
    d.chapters.push_back(options(b, fields));
    d.chapters.push_back(index(fields));
    // Has to stay after the last use of `b`: a failure in a chapter shows up nowhere else, and the
    // chapters built after it hold empty symbols.
    if (!b.error.empty()) {
        *error = b.error;
        return false;
    }
    *guide = std::move(d);
    return true;
}

}  // namespace sheet
