// A printable document of programming barcodes, laid out the same way by the HTML and the PDF
// writer: chapters of headings, paragraphs, captioned barcodes and index lines. The guide and
// every format's sheet are made as one of these.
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
    std::string text;      // the words; for a barcode, what it carries
    std::string caption;   // a barcode: what scanning it does; an index line: the codes
    std::string detail;    // a barcode: more about it (the options a field takes); a test
                           // barcode: the output, control characters by name
    tools::Symbol symbol;  // barcodes only
};

struct Chapter {
    std::string title;  // the running header of its pages
    std::string lead;   // a paragraph under the title; may be empty
    bool newPage = true;
    std::vector<Block> blocks;
};

struct Document {
    std::string title;     // the running header's left half and the document's metadata title
    std::string subtitle;  // under the title on the first page; may be empty
    std::vector<Chapter> chapters;
};

}  // namespace sheet
