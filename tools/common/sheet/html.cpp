// The printable guide and sheets written as HTML pages, each barcode as inline SVG.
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

// Any paper (the printer's: Letter or A4); nothing wider than the page: a barcode and its
// caption on one line, never split across pages, the caption wrapping beside the barcode and a
// code or an output breaking inside a word only when it alone is wider than the line; 5 mm of
// white between barcodes besides their quiet zones, so that a scanner aimed at one sees only it.
constexpr char Style[] =
    "body{font-family:sans-serif;margin:15mm}"
    "@media print{body{margin:0}}"
    "h1{font-size:16pt}h2{font-size:13pt;margin-top:10mm;break-after:avoid}"
    "h3{font-size:11pt;margin:5mm 0 2mm 0;break-after:avoid}"
    "section.page{break-before:page}"
    "p,li,h1,h2,h3{overflow-wrap:anywhere}"
    "figure{margin:0 0 5mm 0;display:flex;align-items:center;gap:4mm;"
    "break-inside:avoid;page-break-inside:avoid}"
    "figure.keep{break-after:avoid}"
    "figure svg{flex:none;max-width:100%;height:auto}"
    "figcaption{font-size:10pt;min-width:0;overflow-wrap:anywhere}"
    "figcaption small{display:block;color:#444;margin-top:1mm}"
    "figure.test{align-items:flex-start;flex-wrap:wrap}"
    "samp{display:block;font-size:11pt;font-weight:bold;margin-top:1mm;overflow-wrap:anywhere}"
    "samp span{display:inline-block;max-width:100%;overflow-wrap:anywhere;white-space:pre-wrap}"
    "code{font-size:11pt;font-weight:bold;overflow-wrap:anywhere}"
    "ol{padding-left:6mm}li{margin-bottom:2mm}"
    "nav p{margin:0 0 1mm 0}"
    "p.index{margin:0 0 1mm 4mm;font-size:10pt;break-inside:avoid}";

std::string pageRule(const std::string& title) {
    return "@page{margin:18mm 15mm;"
           "@top-left{content:" +
           cssString(title) +
           ";font:9pt sans-serif}"
           "@bottom-center{content:\"Page \" counter(page) \" of \" counter(pages);"
           "font:9pt sans-serif}}";
}

// The id attribute of a block with an anchor: letters, digits and hyphens, so that any anchor
// makes a valid one.
std::string idOf(const std::string& anchor) {
    std::string id = "at-";
    for (const unsigned char c : anchor) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        id += plain ? std::string(1, static_cast<char>(c)) : "-" + std::to_string(c) + "-";
    }
    return id;
}

std::string idAttribute(const Block& b) {
    return b.anchor.empty() ? "" : " id=\"" + idOf(b.anchor) + "\"";
}

// What the scanner types, each token's piece unbroken unless it alone is wider than the line.
std::string outputHtml(const Block& b) {
    if (b.detailPieces.empty()) {
        return "<samp>" + escaped(b.detail) + "</samp>";
    }
    std::string out = "<samp>";
    for (const std::string& piece : b.detailPieces) {
        out += "<span>" + escaped(piece) + "</span><wbr>";
    }
    return out + "</samp>";
}

// An index line: its words and its codes, the codes a link to the first place it names.
std::string indexHtml(const Block& b) {
    const std::string codes = b.references.empty() ? escaped(b.caption)
                                                   : "<a href=\"#" + idOf(b.references.front()) +
                                                         "\">" + escaped(b.caption) + "</a>";
    return "<p class=\"index\">" + escaped(b.text) + ": " + codes + "</p>\n";
}

std::string blockHtml(const Block& b) {
    const std::string id = idAttribute(b);
    const std::string keep = b.keepWithNext ? " class=\"keep\"" : "";
    switch (b.kind) {
        case BlockKind::Heading:
            return "<h3" + id + ">" + escaped(b.text) + "</h3>\n";
        case BlockKind::Paragraph:
            return "<p" + id + keep + ">" + escaped(b.text) + "</p>\n";
        case BlockKind::Step:
            return "<li" + id + ">" + escaped(b.text) + "</li>\n";
        case BlockKind::Barcode:
            return "<figure" + id + keep + ">\n" + tools::svgOf(b.symbol, ModuleMillimetres) +
                   "\n<figcaption><code>" + escaped(b.text) + "</code> " + escaped(b.caption) +
                   (b.detail.empty() ? "" : "<small>" + escaped(b.detail) + "</small>") +
                   "</figcaption>\n</figure>\n";
        case BlockKind::TestBarcode:
            return "<figure class=\"test\"" + id + ">\n" +
                   tools::svgOf(b.symbol, ModuleMillimetres) + "\n<figcaption>" +
                   escaped(b.caption) + outputHtml(b) + "</figcaption>\n</figure>\n";
        case BlockKind::IndexLine:
            return indexHtml(b);
    }
    return "";
}

// The table of contents: a link to each chapter listed.
std::string contentsHtml(const Document& document) {
    std::string out = "<nav>\n<h2>Contents</h2>\n";
    for (std::size_t i = 0; i < document.chapters.size(); ++i) {
        if (document.chapters[i].inContents) {
            out += "<p><a href=\"#chapter-" + std::to_string(i + 1) + "\">" +
                   escaped(document.chapters[i].title) + "</a></p>\n";
        }
    }
    return out + "</nav>\n";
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
    if (document.contents) {
        page += contentsHtml(document);
    }
    for (std::size_t i = 0; i < document.chapters.size(); ++i) {
        const Chapter& c = document.chapters[i];
        page += std::string(c.newPage && i > 0 ? "<section class=\"page\"" : "<section") +
                " id=\"chapter-" + std::to_string(i + 1) + "\">\n<h2>" + escaped(c.title) +
                "</h2>\n";
        if (!c.lead.empty()) {
            page += "<p>" + escaped(c.lead) + "</p>\n";
        }
        bool inSteps = false;
        for (const Block& b : c.blocks) {
            if ((b.kind == BlockKind::Step) != inSteps) {
                page += inSteps ? "</ol>\n" : "<ol>\n";
                inSteps = !inSteps;
            }
            page += blockHtml(b);
        }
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
