// A printable document of programming barcodes, laid out the same way by the HTML and the PDF
// writer: chapters of headings, paragraphs, captioned barcodes and index lines, with a table of
// contents and index lines that give the pages of the places they name. The guide and every
// format's sheet are made as one of these.
#pragma once

#include <string>
#include <vector>

#include "image/symbol.h"

namespace sheet {

enum class BlockKind {
    Heading,      // a heading within a chapter
    Paragraph,    // running text
    Step,         // a numbered instruction
    Barcode,      // a programming barcode and its caption, one to a line
    TestBarcode,  // a vehicle barcode and what the scanner types from it
    IndexLine,    // a meaning and the codes that hold it
};

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    std::string text;     // the words; for a barcode, what it carries
    std::string caption;  // a barcode: what scanning it does; an index line: the codes
    std::string detail;   // a barcode: more about it (the options a field takes); a test
                          // barcode: the output, control characters by name
    // A test barcode: `detail` in the pieces each token of the format typed, back to back; a
    // line of it breaks only between pieces (inside one only when it alone is wider than the
    // line). Empty: `detail` breaks anywhere.
    std::vector<std::string> detailPieces;
    tools::Symbol symbol;  // barcodes only
    // A name for this block's place, unique in the document, that index lines refer to; may be
    // empty.
    std::string anchor;
    // An index line: the anchors of the places it names. The PDF prints their page numbers
    // after the caption, the HTML links to them.
    std::vector<std::string> references;
    // Printed on the same page as the block after it (a worked example kept whole), unless
    // together they are more than a page.
    bool keepWithNext = false;
};

struct Chapter {
    std::string title;  // the running header of its pages
    std::string lead;   // a paragraph under the title; may be empty
    bool newPage = true;
    bool inContents = true;  // listed in the document's table of contents
    std::vector<Block> blocks;
};

struct Document {
    std::string title;     // the running header's left half and the document's metadata title
    std::string subtitle;  // under the title on the first page; may be empty
    // A table of contents under the title: every chapter inContents, with its page in the PDF,
    // as links in the HTML.
    bool contents = false;
    std::vector<Chapter> chapters;
};

}  // namespace sheet
