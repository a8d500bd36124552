/*
 * Builds the programming guide as a Document that the HTML and PDF writers can lay out. The worked
 * example is run through the scanner first, then the chapters are made in the order they are
 * printed, their words and codes taken from the format tools' catalogues. One Builder goes through
 * the chapters that hold barcodes and keeps the first drawing error; the later chapters are still
 * built, and the error is looked at once at the end. The caller's document is replaced only when
 * everything succeeded.
 */
#include "guide.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "format_tools/catalogue.h"
#include "format_tools/explanation.h"
#include "format_tools/format_check.h"
#include "text/ascii_names.h"

namespace sheet {
namespace {

Block paragraph(std::string text) {
    Block b;
    b.kind = BlockKind::Paragraph;
    b.text = std::move(text);
    return b;
}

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

// Collects the guide's barcodes, stopping at the first that cannot be drawn.
struct Builder {
    // Empty while every barcode so far could be drawn; afterwards the message for the first that
    // could not, which later ones do not overwrite.
    std::string error;

    Block barcode(const std::string& text, std::string caption, std::string detail = "") {
        Block b;
        b.kind = BlockKind::Barcode;
        b.text = text;
        b.caption = std::move(caption);
        b.detail = std::move(detail);
        std::string why;
        // Once an error is held the encoder is no longer called, and the blocks come back with an
        // empty symbol. They do not reach the caller of programmingGuide, which returns false
        // before it hands the document over.
        if (error.empty() && !tools::encodeProgrammingBarcode(text, &b.symbol, &why)) {
            error = text + " cannot be drawn: " + why;
        }
        return b;
    }
};

constexpr char ActivateWords[] = "enables the plug-in";
constexpr char DeactivateWords[] = "disables the plug-in: vehicle barcodes pass unformatted";
constexpr char StartWords[] = "opens multi-code programming and empties the format";
constexpr char EndWords[] = "closes multi-code programming and saves the format";

// The items with the prefix before each and a blank between them: "05" and "06" with the prefix
// "X" give "X05 X06". No items give an empty string.
std::string joined(const std::vector<std::string>& items, const std::string& prefix) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : " ") + prefix + item;
    }
    return out;
}

// The instructions and the worked example. The barcodes of the example and the output quoted after
// them both come from GuideExampleFormat, the output by way of the run that programmingGuide made
// beforehand.
Chapter howToProgram(Builder& b, const ScannerOutput& exampleOutput) {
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
    // The limit is written from MaxFormatTokens here and under the beeps, so the text follows the
    // constant when it changes.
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
        "is open). #DEACTIVATE# waits until programming is closed."));
    c.blocks.push_back(heading("Worked example"));
    // The number seven is fixed text: #START#, the five tokens F1D, S09, F1C, X05 and S0D, and
    // #END#. A change to GuideExampleFormat needs this sentence changed with it, both the count
    // and the description of the fields.
    c.blocks.push_back(paragraph(
        "The plate number, a tab, the registration expiry date as MM/DD/YYYY and a carriage "
        "return: scan these seven barcodes in order."));
    c.blocks.push_back(b.barcode("#START#", StartWords));
    const tools::FormatCheck example = tools::checkFormat(GuideExampleFormat);
    // Each token becomes a barcode of its own, carrying the token's text, in the order of the
    // format; scanning them in that order is what rebuilds it.
    for (const tools::TokenWords& w : tools::explainFormat(example)) {
        c.blocks.push_back(b.barcode(w.token, "adds " + w.meaning));
    }
    c.blocks.push_back(b.barcode("#END#", EndWords));
    Block typed;
    typed.kind = BlockKind::Paragraph;
    typed.text =
        "From the bundled sample registration card (the test barcode of the sheets "
        "tarvel-sheet prints) the scanner then types " +
        shownOutput(exampleOutput) +
        ", control characters shown by name. Each format's sheet ends with such a "
        "test barcode and what the scanner should type from it.";
    c.blocks.push_back(std::move(typed));
    return c;
}

Chapter commands(Builder& b) {
    Chapter c;
    c.title = "Commands";
    c.lead =
        "Programming needs the plug-in enabled. #START# and #END# enclose the token "
        "barcodes of a format; #DEACTIVATE# is taken only while programming is closed.";
    c.blocks.push_back(b.barcode("#ACTIVATE#", ActivateWords));
    c.blocks.push_back(b.barcode("#DEACTIVATE#", DeactivateWords));
    c.blocks.push_back(b.barcode("#START#", StartWords));
    c.blocks.push_back(b.barcode("#END#", EndWords));
    return c;
}

// Makes one chapter for each run of fields with the same subfile, and one barcode for each field.
// It counts on the catalogue keeping a subfile's fields together: if a subfile came up again after
// another one, it would get a second chapter with the same title.
std::vector<Chapter> fieldChapters(Builder& b, const std::vector<tools::FieldEntry>& fields) {
    std::vector<Chapter> chapters;
    for (const tools::FieldEntry& f : fields) {
        // The title of the last chapter serves as the record of its subfile. The search includes
        // the brackets, so that a subfile code is not found by chance among the letters of a
        // subfile's name.
        if (chapters.empty() ||
            chapters.back().title.find("(" + f.subfile + ")") == std::string::npos) {
            Chapter c;
            c.title = "Fields: " + f.subfileName + " (" + f.subfile + ")";
            c.lead = "The elements of the " + f.subfileName + " subfile (" + f.subfile +
                     "). A field with no such element in the barcode adds nothing.";
            // The subfiles follow one another; the field codes start on a page of their own.
            c.newPage = chapters.empty();
            chapters.push_back(std::move(c));
        }
        chapters.back().blocks.push_back(b.barcode(
            "F" + f.code, f.meaning + " (" + f.subfile + " " + f.element + ")",
            f.options.empty() ? "takes no option" : "options: " + joined(f.options, "X")));
    }
    return chapters;
}

Chapter separators(Builder& b) {
    Chapter c;
    c.title = "Separators";
    c.lead =
        "A separator adds one character to the output. Control characters are named by "
        "their usual abbreviations: TAB, CR (carriage return), LF (line feed) ...";
    for (const tools::CodeWords& s : tools::separatorCatalogue()) {
        // The code is the character's value in hex, so "09" is 9, the tab. std::stoul throws on a
        // code that does not begin with a hex number, so the catalogue has to hold nothing else.
        const unsigned char ch = static_cast<unsigned char>(std::stoul(s.code, nullptr, 16));
        // Only 0x21 to 0x7E are shown as themselves, in quotes before the meaning: code 2C gives a
        // quoted comma. A blank, a control character, DEL or a byte above ASCII would print as
        // nothing or as broken UTF-8, so it gets its meaning alone.
        const bool shown = ch > 0x20 && ch < 0x7F;
        c.blocks.push_back(b.barcode(
            "S" + s.code,
            shown ? std::string("\"") + static_cast<char>(ch) + "\", " + s.meaning : s.meaning));
    }
    return c;
}

Chapter headerItems(Builder& b) {
    Chapter c;
    c.title = "Header items";
    c.newPage = false;
    c.lead = "A header item adds a part of the vehicle barcode's header.";
    for (const tools::CodeWords& h : tools::headerCatalogue()) {
        c.blocks.push_back(b.barcode("H" + h.code, h.meaning));
    }
    return c;
}

// The catalogue lists the options under each field; this chapter turns that round and finds, for
// each option, the fields that take it. The field chapters print the same lists, so both have to
// be given the same entries.
Chapter options(Builder& b, const std::vector<tools::FieldEntry>& fields) {
    Chapter c;
    c.title = "Options";
    c.lead =
        "An option changes the field right before it. Scan it just after the field; each "
        "field takes one option at most, and only the options listed for it.";
    for (const tools::CodeWords& o : tools::optionCatalogue()) {
        std::vector<std::string> takers;
        for (const tools::FieldEntry& f : fields) {
            if (std::find(f.options.begin(), f.options.end(), o.code) != f.options.end()) {
                takers.push_back(f.code);
            }
        }
        c.blocks.push_back(
            b.barcode("X" + o.code, o.meaning,
                      (takers.size() == 1 ? "for field " : "for fields ") + joined(takers, "F")));
    }
    return c;
}

// A heading of the index and the words that bring an element under it. An element belongs to every
// topic that has a word in its meaning, not just to the first.
struct Topic {
    const char* name;
    std::vector<const char*> words;  // any of them in an element's meaning, case ignored
};

// What a reader looks for, with the words the element meanings use for it.
const std::vector<Topic>& topics() {
    // The words have to be spelled as the catalogue spells them, "colour" and "licence" included.
    // A topic that matches no element still gets its heading, with no lines below it.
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
    // The character is taken as unsigned because std::tolower is undefined for negative values,
    // which the bytes of a UTF-8 sequence are where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

// Looks for the words anywhere in the meaning, inside longer words too: "inspect" finds
// "inspection" and "axle" finds "axles". A short word added to a topic can therefore bring in
// elements that merely contain its letters.
bool mentions(const std::string& meaning, const Topic& topic) {
    const std::string text = lowered(meaning);
    for (const char* word : topic.words) {
        if (text.find(lowered(word)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Goes through all the fields once for each topic and gathers those that share a meaning into one
// line. An element whose meaning has both "registration" and "date" in it is listed under both
// topics.
Chapter index(const std::vector<tools::FieldEntry>& fields) {
    Chapter c;
    c.title = "Index by meaning";
    c.lead =
        "What a field holds, by subject, with its field codes and the subfile each is "
        "taken from. The field chapters give each code's barcode.";
    for (const Topic& topic : topics()) {
        // One line per meaning, its codes in code order.
        std::map<std::string, std::string> lines;
        // The codes on a line stand in the order of the fields given, while the map puts the lines
        // themselves in order of their meaning.
        for (const tools::FieldEntry& f : fields) {
            if (mentions(f.meaning, topic)) {
                std::string& codes = lines[f.meaning];
                // The brackets round "F" + f.code are needed: without them the first + would join
                // two character pointers, which does not compile.
                codes += (codes.empty() ? "" : ", ") + ("F" + f.code) + " " + f.subfileName;
            }
        }
        c.blocks.push_back(heading(topic.name));
        for (const auto& [meaning, codes] : lines) {
            Block line;
            line.kind = BlockKind::IndexLine;
            line.text = meaning;
            line.caption = codes;
            c.blocks.push_back(std::move(line));
        }
    }
    return c;
}

}  // namespace

// The scanner, the catalogue and the drawing of barcodes come together here; either everything
// succeeds or the guide is left untouched and the error is set.
bool programmingGuide(const ScannerRun& run, Document* guide, std::string* error) {
    ScannerOutput exampleOutput;
    std::string why;
    // Done before anything is built, since the first chapter quotes the output and a guide without
    // it would be of no use.
    if (!run(GuideExampleFormat, bundledTestVehicle().bytes, &exampleOutput, &why)) {
        *error = "the worked example cannot be scanned: " + why;
        return false;
    }
    // Fetched once and shared by the field chapters, the options and the index, so that the three
    // agree on codes and options.
    const std::vector<tools::FieldEntry> fields = tools::fieldCatalogue();
    Builder b;
    Document d;
    d.title = GuideTitle;
    d.subtitle = "Programming barcodes for every field, separator, header item and option";
    d.chapters.push_back(howToProgram(b, exampleOutput));
    d.chapters.push_back(commands(b));
    for (Chapter& c : fieldChapters(b, fields)) {
        d.chapters.push_back(std::move(c));
    }
    d.chapters.push_back(separators(b));
    d.chapters.push_back(headerItems(b));
    d.chapters.push_back(options(b, fields));
    d.chapters.push_back(index(fields));
    // A single check is enough after all the chapters, because the Builder holds on to its first
    // error. It has to come before the document is handed over, as blocks made after the error
    // have no symbol.
    if (!b.error.empty()) {
        *error = b.error;
        return false;
    }
    *guide = std::move(d);
    return true;
}

}  // namespace sheet
