/*
 * Writes a Document as one HTML page: the head with its print styles, then each chapter as a
 * section whose blocks are turned into markup one by one. Text in the body and the title is
 * escaped for HTML, while the running header sits in the style sheet and is quoted by the rules of
 * CSS instead. A format's sheet is first made into a Document and then takes the same path.
 */
#include "html.h"

#include "image/raster.h"

namespace sheet {
namespace {

// Works through the input one character at a time and never looks at its own output, so the
// ampersand that begins an entity is not escaped in turn.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The CSS text of a quoted string.
std::string cssString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // An unescaped quote would end the string early, and a backslash would change the meaning
        // of the character after it.
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Letter paper; a barcode and its caption on one line, never split across pages; 5 mm of white
// between barcodes besides their quiet zones, so that a scanner aimed at one sees only it.
constexpr char Style[] =
    "body{font-family:sans-serif;margin:15mm}"
    "@media print{body{margin:0}}"
    "h1{font-size:16pt}h2{font-size:13pt;margin-top:10mm;break-after:avoid}"
    "h3{font-size:11pt;margin:5mm 0 2mm 0;break-after:avoid}"
    "section.page{break-before:page}"
    "figure{margin:0 0 5mm 0;display:flex;align-items:center;gap:4mm;"
    "break-inside:avoid;page-break-inside:avoid}"
    "figure svg{flex:none}"
    "figcaption{font-size:10pt}"
    "figcaption small{display:block;color:#444;margin-top:1mm}"
    "figure.test{align-items:flex-start}"
    "samp{display:block;font-size:11pt;font-weight:bold;word-break:break-all;margin-top:1mm}"
    "code{font-size:11pt;font-weight:bold}"
    "ol{padding-left:6mm}li{margin-bottom:2mm}"
    "p.index{margin:0 0 1mm 4mm;font-size:10pt;break-inside:avoid}";

// The title goes into a margin box, so the browser repeats it on each printed page. The browser
// also counts the pages, so no separate counting pass is needed as it is in the PDF writer.
std::string pageRule(const std::string& title) {
    return "@page{size:letter;margin:18mm 15mm;"
           "@top-left{content:" +
           cssString(title) +
           ";font:9pt sans-serif}"
           "@bottom-center{content:\"Page \" counter(page) \" of \" counter(pages);"
           "font:9pt sans-serif}}";
}

// A step comes back as a bare list item, so the caller must have opened the list around it. The
// return after the switch is reached only by a value outside BlockKind.
std::string blockHtml(const Block& b) {
    switch (b.kind) {
        case BlockKind::Heading:
            return "<h3>" + escaped(b.text) + "</h3>\n";
        case BlockKind::Paragraph:
            return "<p>" + escaped(b.text) + "</p>\n";
        case BlockKind::Step:
            return "<li>" + escaped(b.text) + "</li>\n";
        case BlockKind::Barcode:
            return "<figure>\n" + tools::svgOf(b.symbol, ModuleMillimetres) +
                   "\n<figcaption><code>" + escaped(b.text) + "</code> " + escaped(b.caption) +
                   (b.detail.empty() ? "" : "<small>" + escaped(b.detail) + "</small>") +
                   "</figcaption>\n</figure>\n";
        case BlockKind::TestBarcode:
            return "<figure class=\"test\">\n" + tools::svgOf(b.symbol, ModuleMillimetres) +
                   "\n<figcaption>" + escaped(b.caption) + "<samp>" + escaped(b.detail) +
                   "</samp></figcaption>\n</figure>\n";
        case BlockKind::IndexLine:
            return "<p class=\"index\">" + escaped(b.text) + ": " + escaped(b.caption) + "</p>\n";
    }
    return "";
}

}  // namespace

std::string documentPage(const Document& document) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<title>" + escaped(document.title) +
            (document.subtitle.empty() ? "" : ": " + escaped(document.subtitle)) + "</title>\n";
    page +=
        "<style>" + std::string(Style) + pageRule(document.title) + "</style>\n</head>\n<body>\n";
    page += "<h1>" + escaped(document.title) + "</h1>\n";
    if (!document.subtitle.empty()) {
        page += "<p>" + escaped(document.subtitle) + "</p>\n";
    }
    bool first = true;
    for (const Chapter& c : document.chapters) {
        // The first chapter does not break the page even with newPage set, which is the default;
        // otherwise the document's title would be left on a page by itself.
        page += std::string(c.newPage && !first ? "<section class=\"page\">" : "<section>") +
                "\n<h2>" + escaped(c.title) + "</h2>\n";
        first = false;
        if (!c.lead.empty()) {
            page += "<p>" + escaped(c.lead) + "</p>\n";
        }
        bool inSteps = false;
        for (const Block& b : c.blocks) {
            // Opens the list before the first step of a run and closes it before the next block of
            // another kind. For step, step, heading it opens at the first, does nothing at the
            // second and closes at the heading.
            if ((b.kind == BlockKind::Step) != inSteps) {
                page += inSteps ? "</ol>\n" : "<ol>\n";
                inSteps = !inSteps;
            }
            page += blockHtml(b);
        }
        // A chapter that ends with a step has had no later block to close its list.
        if (inSteps) {
            page += "</ol>\n";
        }
        page += "</section>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

std::string sheetPage(const std::string& format, const DrawnSheet& sheet) {
    return documentPage(sheetDocument(format, sheet));
}

}  // namespace sheet
