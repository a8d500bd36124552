// The PDF writer: the document laid out once into pages of positioned text runs and symbols (the
// lines broken, the blocks kept together as they ask, the pages of the contents and the index
// found), then those pages drawn by cairo.
#include "pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "image/raster.h"
#include "print_size.h"

namespace sheet {
namespace {

// ---- The page and its type ----

constexpr double PointsPerMillimetre = 72.0 / 25.4;
constexpr double mm(double millimetres) {
    return millimetres * PointsPerMillimetre;
}

// US Letter, with room above and below the text for the running header and the page number.
constexpr double PageWidth = 612;
constexpr double PageHeight = 792;
constexpr double Left = mm(18);
constexpr double Right = PageWidth - mm(18);
constexpr double Top = mm(22);
constexpr double Bottom = PageHeight - mm(20);
// About 510 points, or 179.9 mm: the page's 612 less 51 on either side.
constexpr double TextWidth = Right - Left;

constexpr double Module = mm(ModuleMillimetres);
constexpr double BarHeight = mm(BarHeightMillimetres);
// White between a barcode's quiet zone and whatever is printed beside or below it.
constexpr double BarcodeGap = mm(5);
// Captions start at least this far from the left margin, so that they line up.
constexpr double CaptionColumn = mm(72);
// An index line's codes start this far from the left margin, at least a gutter from its words.
constexpr double IndexCodes = mm(84);
constexpr double IndexGutter = mm(4);
// A caption goes beside its barcode only with at least this much room there.
constexpr double NarrowestCaption = mm(45);

constexpr char Sans[] = "DejaVu Sans";
constexpr char Mono[] = "DejaVu Sans Mono";

struct Font {
    const char* face;
    bool bold;
    double size;
    double leading;  // from one line's baseline to the next
    double grey;     // 0 black
};

constexpr Font Body = {Sans, false, 10, 13, 0};
constexpr Font Small = {Sans, false, 8.5, 11, 0.27};
constexpr Font Code = {Mono, true, 10.5, 13, 0};
constexpr Font Output = {Mono, true, 10, 13, 0};
constexpr Font Heading = {Sans, true, 11.5, 15, 0};
constexpr Font ChapterTitle = {Sans, true, 15, 19, 0};
constexpr Font DocumentTitle = {Sans, true, 20, 25, 0};
constexpr Font Running = {Sans, false, 8, 10, 0.3};

void selectFont(cairo_t* cr, const Font& f) {
    cairo_select_font_face(cr, f.face, CAIRO_FONT_SLANT_NORMAL,
                           f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, f.size);
}

// ---- Measuring and breaking lines ----

bool continues(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t sequenceAt(const std::string& s, std::size_t at) {
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(at);
    const std::size_t length = b < 0x80                ? 1
                               : b >= 0xC2 && b < 0xE0 ? 2
                               : b >= 0xE0 && b < 0xF0 ? 3
                               : b >= 0xF0 && b < 0xF5 ? 4
                                                       : 0;
    if (length == 0 || at + length > s.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!continues(s[at + i])) {
            return 0;
        }
    }
    // No overlong three- or four-byte form, no surrogate, nothing past U+10FFFF.
    const unsigned char second = byte(at + 1 < s.size() ? at + 1 : at);
    const bool bad = (b == 0xE0 && second < 0xA0) || (b == 0xED && second >= 0xA0) ||
                     (b == 0xF0 && second < 0x90) || (b == 0xF4 && second >= 0x90);
    return bad ? 0 : length;
}

// The text as cairo takes it: a byte that is not part of well-formed UTF-8 (a file name, a
// barcode's bytes) shown as U+FFFD, never an error that would end the drawing.
std::string wellFormed(const std::string& s) {
    std::string out;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t n = sequenceAt(s, at);
        out += n == 0 ? "\xEF\xBF\xBD" : s.substr(at, n);
        at += n == 0 ? 1 : n;
    }
    return out;
}

// The widths of text in the document's fonts, each character measured once: a line's width is
// the sum of its characters' advances, so breaking a text of n characters takes n steps.
class Measure {
  public:
    explicit Measure(cairo_t* cr) : cr_(cr) {}

    double width(const std::string& s, const Font& f) {
        double w = 0;
        for (std::size_t at = 0; at < s.size();) {
            std::size_t end = at + 1;
            while (end < s.size() && continues(s[end])) {
                ++end;
            }
            w += advance(s.substr(at, end - at), f);
            at = end;
        }
        return w;
    }

    double advance(const std::string& character, const Font& f) {
        const Key key{f.face, f.bold, f.size, character};
        const auto known = advances_.find(key);
        if (known != advances_.end()) {
            return known->second;
        }
        selectFont(cr_, f);
        cairo_text_extents_t e;
        cairo_text_extents(cr_, wellFormed(character).c_str(), &e);
        advances_.emplace(key, e.x_advance);
        return e.x_advance;
    }

  private:
    using Key = std::tuple<const char*, bool, double, std::string>;
    cairo_t* cr_;
    std::map<Key, double> advances_;
};

// Adds `piece` to the lines, starting on the last, breaking it between characters where a line
// is full (never inside a UTF-8 sequence). Every line but the last is at most `w` wide, or one
// character when that alone is wider.
void appendBroken(Measure& m, const std::string& piece, const Font& f, double w,
                  std::vector<std::string>* lines) {
    double used = m.width(lines->back(), f);
    for (std::size_t at = 0; at < piece.size();) {
        std::size_t end = at + 1;
        while (end < piece.size() && continues(piece[end])) {
            ++end;
        }
        const std::string character = piece.substr(at, end - at);
        const double a = m.advance(character, f);
        if (used + a > w && !lines->back().empty()) {
            lines->emplace_back();
            used = 0;
        }
        lines->back() += character;
        used += a;
        at = end;
    }
}

// `pieces` set line after line, a line broken only between pieces unless a piece alone is wider
// than a line. Always at least one line.
std::vector<std::string> pieceLines(Measure& m, const std::vector<std::string>& pieces,
                                    const Font& f, double w) {
    std::vector<std::string> lines(1);
    for (const std::string& piece : pieces) {
        const double width = m.width(piece, f);
        if (!lines.back().empty() && m.width(lines.back(), f) + width > w) {
            lines.emplace_back();
        }
        appendBroken(m, piece, f, w, &lines);
    }
    return lines;
}

// Greedy breaking at blanks; a word wider than the line is broken where it must be. Always at
// least one line.
std::vector<std::string> wordLines(Measure& m, const std::string& s, const Font& f, double w) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= s.size();) {
        const std::size_t end = std::min(s.find(' ', at), s.size());
        words.push_back((words.empty() ? "" : " ") + s.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> lines = pieceLines(m, words, f, w);
    for (std::string& line : lines) {
        if (!line.empty() && line.front() == ' ') {
            line.erase(0, 1);  // the blank a line was broken at
        }
    }
    return lines;
}

// ---- Laid-out content: text runs and symbols at their places ----

struct Run {
    Font font;
    double x;
    double top;  // of the line's box; the baseline is below it
    std::string text;
};

struct Mark {
    const tools::Symbol* symbol;
    double x;
    double top;
};

// Content laid out from top 0: what a block, a title or a contents line prints.
struct Box {
    std::vector<Run> runs;
    std::vector<Mark> marks;
    double height = 0;
    double spaceBefore = 0;  // left out at the top of a page
    bool keepWithNext = false;
    std::string anchor;

    // Lines of text from `top` at x; the top of what follows.
    double lines(const std::vector<std::string>& lines, const Font& f, double x, double top) {
        for (const std::string& line : lines) {
            runs.push_back({f, x, top, line});
            top += f.leading;
        }
        return top;
    }
};

struct Page {
    std::string chapter;
    std::vector<Run> runs;
    std::vector<Mark> marks;
};

using PageOf = std::map<std::string, int>;  // an anchor's page, counted from 1

double symbolWidth(const tools::Symbol& s) {
    return (s.columns + 2 * tools::QuietZoneModules) * Module;
}

double symbolHeight(const tools::Symbol& s) {
    return s.symbology == tools::Symbology::Code128
               ? BarHeight
               : s.rows * tools::rowHeightModules(s.symbology) * Module;
}

// "page 4" or "pages 4, 9" for the places an index line names; empty before the pages are known.
std::string pagesOf(const std::vector<std::string>& references, const PageOf& pageOf) {
    std::set<int> pages;
    for (const std::string& r : references) {
        const auto found = pageOf.find(r);
        if (found != pageOf.end()) {
            pages.insert(found->second);
        }
    }
    std::string out;
    for (const int p : pages) {
        out += (out.empty() ? "" : ", ") + std::to_string(p);
    }
    return out.empty() ? "" : (pages.size() == 1 ? "page " : "pages ") + out;
}

// ---- Laying out blocks ----

// Each block as a box of its own, lines broken for its column.
class BlockLayout {
  public:
    BlockLayout(Measure& m, const PageOf& pageOf) : m_(m), pageOf_(pageOf) {}

    Box text(const std::string& s, const Font& f, double before, double after) {
        Box b;
        b.height = b.lines(wordLines(m_, s, f, TextWidth), f, Left, before) + after;
        return b;
    }

    Box block(const Block& b, int step) {
        Box box;
        switch (b.kind) {
            case BlockKind::Heading:
                box = text(b.text, Heading, mm(3), mm(1));
                break;
            case BlockKind::Paragraph:
                box = text(b.text, Body, 0, mm(2.5));
                break;
            case BlockKind::Step:
                box.lines({std::to_string(step) + "."}, Body, Left, 0);
                box.height = box.lines(wordLines(m_, b.text, Body, TextWidth - mm(7)), Body,
                                       Left + mm(7), 0) +
                             mm(2);
                break;
            case BlockKind::IndexLine:
                box = indexLine(b);
                break;
            case BlockKind::Barcode:
                box = barcode(b);
                break;
            case BlockKind::TestBarcode:
                box = testBarcode(b);
                break;
        }
        box.keepWithNext = b.keepWithNext;
        box.anchor = b.anchor;
        return box;
    }

  private:
    Box indexLine(const Block& b) {
        Box box;
        const std::string pages = pagesOf(b.references, pageOf_);
        const std::string caption = pages.empty() ? b.caption : b.caption + "  " + pages;
        const double words = box.lines(
            wordLines(m_, b.text, Body, IndexCodes - mm(4) - IndexGutter), Body, Left + mm(4), 0);
        const double codes = box.lines(wordLines(m_, caption, Body, TextWidth - IndexCodes), Body,
                                       Left + IndexCodes, 0);
        box.height = std::max(words, codes);
        return box;
    }

    // The symbol at the left, its caption beside it from the caption column to the right
    // margin: the code in bold type, what it does after it and on the lines below, then the
    // detail in small type; both centred on each other. With no room beside, the caption goes
    // below.
    Box barcode(const Block& b) {
        Box box;
        const double x = Left + std::max(CaptionColumn, symbolWidth(b.symbol) + mm(2));
        const bool beside = Right - x >= NarrowestCaption;
        const double captionX = beside ? x : Left;
        const double captionTop = beside ? 0 : symbolHeight(b.symbol) + mm(2);
        Box caption;
        const std::vector<std::string> code = wordLines(m_, b.text, Code, Right - captionX);
        double y = caption.lines(code, Code, captionX, 0);
        std::string rest = b.caption;
        // What it does starts on the code's last line when a word of it fits there.
        const double after = captionX + m_.width(code.back(), Code) + mm(2.5);
        const std::string firstWord = rest.substr(0, std::min(rest.find(' '), rest.size()));
        if (!rest.empty() && m_.width(firstWord, Body) <= Right - after) {
            const std::string first = wordLines(m_, rest, Body, Right - after).front();
            caption.runs.push_back({Body, after, y - Code.leading, first});
            rest.erase(0, std::min(rest.size(), first.size() + 1));
        }
        if (!rest.empty()) {
            y = caption.lines(wordLines(m_, rest, Body, Right - captionX), Body, captionX, y);
        }
        if (!b.detail.empty()) {
            y = caption.lines(wordLines(m_, b.detail, Small, Right - captionX), Small, captionX, y);
        }
        const double symbolTop = beside ? std::max(0.0, (y - symbolHeight(b.symbol)) / 2) : 0;
        const double shift = beside ? std::max(0.0, (symbolHeight(b.symbol) - y) / 2) : captionTop;
        box.marks.push_back({&b.symbol, Left, symbolTop});
        for (Run& r : caption.runs) {
            r.top += shift;
            box.runs.push_back(std::move(r));
        }
        box.height = std::max(symbolTop + symbolHeight(b.symbol), shift + y) + BarcodeGap;
        return box;
    }

    // The symbol at the left and beside it, or below it when there is no room, what the
    // scanner types.
    Box testBarcode(const Block& b) {
        Box box;
        box.marks.push_back({&b.symbol, Left, 0});
        const double besideX = Left + symbolWidth(b.symbol) + BarcodeGap;
        const bool beside = Right - besideX >= mm(60);
        const double x = beside ? besideX : Left;
        double y = beside ? 0 : symbolHeight(b.symbol) + BarcodeGap;
        y = box.lines(wordLines(m_, b.caption, Body, Right - x), Body, x, y);
        const std::vector<std::string> pieces =
            b.detailPieces.empty() ? std::vector<std::string>{b.detail} : b.detailPieces;
        y = box.lines(pieceLines(m_, pieces, Output, Right - x), Output, x, y);
        box.height = std::max(symbolHeight(b.symbol), y) + BarcodeGap;
        return box;
    }

    Measure& m_;
    const PageOf& pageOf_;
};

// ---- Pages: boxes placed one below the other ----

// The document's boxes placed on pages, a box that does not fit below the last moved to a new
// page with the boxes kept with it. Knows each anchor's page once done.
class Pages {
  public:
    Pages(Measure& m, const PageOf& previous) : m_(m), layout_(m, previous), previous_(previous) {}

    std::vector<Page> write(const Document& d) {
        newPage(d.chapters.empty() ? "" : d.chapters.front().title);
        std::vector<Box> head = {layout_.text(d.title, DocumentTitle, 0, 0)};
        if (!d.subtitle.empty()) {
            head.push_back(layout_.text(d.subtitle, Body, 0, 0));
        }
        head.back().height += mm(3);
        place(head);
        if (d.contents) {
            place(contents(d));
        }
        for (std::size_t i = 0; i < d.chapters.size(); ++i) {
            chapter(d.chapters[i], ChapterAnchor + std::to_string(i));
        }
        return std::move(pages_);
    }

    const PageOf& pageOf() const { return pageOf_; }

    static constexpr char ChapterAnchor[] = "\x01 chapter ";

  private:
    std::vector<Box> contents(const Document& d) {
        std::vector<Box> boxes = {layout_.text("Contents", ChapterTitle, 0, mm(2))};
        boxes.back().keepWithNext = true;
        for (std::size_t i = 0; i < d.chapters.size(); ++i) {
            if (!d.chapters[i].inContents) {
                continue;
            }
            const auto page = previous_.find(ChapterAnchor + std::to_string(i));
            const std::string number = page == previous_.end() ? "" : std::to_string(page->second);
            Box line = layout_.text(d.chapters[i].title, Body, 0, 0);
            line.runs.resize(1);  // a title too long for one line is cut at its first
            line.height = Body.leading;
            line.runs.push_back({Body, Right - m_.width(number, Body), 0, number});
            boxes.push_back(std::move(line));
        }
        boxes.back().height += mm(4);
        return boxes;
    }

    void chapter(const Chapter& c, const std::string& anchor) {
        if (c.newPage && !empty_) {
            newPage(c.title);
        }
        chapter_ = c.title;
        // The title stays with its lead and the first block, a heading with what follows.
        std::vector<Box> boxes = {layout_.text(c.title, ChapterTitle, 0, mm(2))};
        boxes.back().spaceBefore = mm(4);
        boxes.back().anchor = anchor;
        boxes.back().keepWithNext = true;
        if (!c.lead.empty()) {
            boxes.push_back(layout_.text(c.lead, Body, 0, mm(3)));
            boxes.back().keepWithNext = true;
        }
        int step = 0;
        for (const Block& b : c.blocks) {
            boxes.push_back(layout_.block(b, b.kind == BlockKind::Step ? ++step : step));
            boxes.back().keepWithNext |= b.kind == BlockKind::Heading;
        }
        place(boxes);
    }

    double spaced(const Box& b) const { return (empty_ ? 0 : b.spaceBefore) + b.height; }

    // Each run of boxes kept together goes on a new page when it does not fit below the last
    // and a page holds it; then each box of it goes where it fits.
    void place(const std::vector<Box>& boxes) {
        for (std::size_t i = 0; i < boxes.size();) {
            std::size_t end = i + 1;
            double height = spaced(boxes[i]);
            while (boxes[end - 1].keepWithNext && end < boxes.size()) {
                height += boxes[end].spaceBefore + boxes[end].height;
                ++end;
            }
            if (y_ + height > Bottom && !empty_ && height <= Bottom - Top) {
                newPage(chapter_);
            }
            for (; i < end; ++i) {
                put(boxes[i]);
            }
        }
    }

    void put(const Box& b) {
        if (y_ + spaced(b) > Bottom && !empty_) {
            newPage(chapter_);
        }
        y_ += empty_ ? 0 : b.spaceBefore;
        Page& page = pages_.back();
        for (const Run& r : b.runs) {
            page.runs.push_back({r.font, r.x, y_ + r.top, r.text});
        }
        for (const Mark& m : b.marks) {
            page.marks.push_back({m.symbol, m.x, y_ + m.top});
        }
        if (!b.anchor.empty()) {
            pageOf_.emplace(b.anchor, static_cast<int>(pages_.size()));
        }
        y_ += b.height;
        empty_ = false;
    }

    void newPage(const std::string& chapter) {
        pages_.push_back({chapter, {}, {}});
        chapter_ = chapter;
        y_ = Top;
        empty_ = true;
    }

    Measure& m_;
    BlockLayout layout_;
    const PageOf& previous_;
    PageOf pageOf_;
    std::vector<Page> pages_;
    std::string chapter_;
    // The top of whatever is placed next, in points from the top of the page, growing downwards.
    double y_ = Top;
    // True until room() is first called on the page; it keeps a page break from leaving a blank
    // page behind.
    bool empty_ = true;
};

// The document laid out until the pages the contents and the index print are the pages their
// places are on: once with none known, then with those of the last layout. Index lines come
// last and contents lines keep their height, so the second layout settles it; a third is the
// bound.
std::vector<Page> laidOut(Measure& m, const Document& d) {
    PageOf known;
    std::vector<Page> pages;
    for (int pass = 0; pass < 3; ++pass) {
        Pages layout(m, known);
        pages = layout.write(d);
        if (pass > 0 && layout.pageOf() == known) {
            break;
        }
        known = layout.pageOf();
    }
    return pages;
}

// ---- Drawing ----

// The symbol's modules as black rectangles, its quiet zone left white, its top at y.
void drawSymbol(cairo_t* cr, const tools::Symbol& s, double x, double top) {
    const double rowHeight = symbolHeight(s) / s.rows;
    x += tools::QuietZoneModules * Module;
    for (int row = 0; row < s.rows; ++row) {
        int column = 0;
        while (column < s.columns) {
            if (!s.at(row, column)) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < s.columns && s.at(row, column)) {
                ++column;
            }
            cairo_rectangle(cr, x + start * Module, top + row * rowHeight,
                            (column - start) * Module, rowHeight);
        }
    }
    cairo_fill(cr);
}

void drawText(cairo_t* cr, const Font& f, double x, double baseline, const std::string& text) {
    selectFont(cr, f);
    cairo_set_source_rgb(cr, f.grey, f.grey, f.grey);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, wellFormed(text).c_str());
}

// A line's baseline sits in its box as the leading and the type's size put it.
void drawRun(cairo_t* cr, const Run& r) {
    const Font& f = r.font;
    drawText(cr, f, r.x, r.top + f.leading - (f.leading - f.size) / 2 - f.size * 0.22, r.text);
}

// The running header (the document's title, the chapter, a rule) and "Page N of M".
void drawFrame(cairo_t* cr, Measure& m, const std::string& title, const Page& page, int number,
               int pages) {
    drawText(cr, Running, Left, mm(12), title);
    drawText(cr, Running, Right - m.width(page.chapter, Running), mm(12), page.chapter);
    cairo_move_to(cr, Left, mm(14));
    cairo_line_to(cr, Right, mm(14));
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    const std::string n = "Page " + std::to_string(number) + " of " + std::to_string(pages);
    drawText(cr, Running, (PageWidth - m.width(n, Running)) / 2, PageHeight - mm(10), n);
}

void drawPages(cairo_t* cr, Measure& m, const std::string& title, const std::vector<Page>& pages) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        drawFrame(cr, m, title, pages[i], static_cast<int>(i + 1), static_cast<int>(pages.size()));
        for (const Run& r : pages[i].runs) {
            drawRun(cr, r);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const Mark& mark : pages[i].marks) {
            drawSymbol(cr, *mark.symbol, mark.x, mark.top);
        }
        cairo_show_page(cr);
    }
}

// ---- The file ----

struct CairoDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Cairo calls this with each piece of the PDF as it is produced; closure is the string that pdfOf
// gave when it made the surface.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// "2026-12-25T17:00:00Z" for SOURCE_DATE_EPOCH, or for a fixed day when it is unset or bad.
std::string documentDate() {
    // The clock is not read, so the dates in the file do not change from one run to the next
    // unless the variable does.
    std::time_t when = 946684800;  // 2000-01-01
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        const long long value = std::strtoll(epoch, &end, 10);
        // The whole value has to be a number that is not negative: an empty string, "12x" and "-1"
        // all keep the fixed day.
        if (end != epoch && *end == '\0' && value >= 0) {
            when = static_cast<std::time_t>(value);
        }
    }
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

bool pdfOf(const Document& document, std::string* pdf, std::string* error) {
    std::string bytes;
    const std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
        cairo_pdf_surface_create_for_stream(appendTo, &bytes, PageWidth, PageHeight));
    const std::string date = documentDate();
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   wellFormed(document.title).c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "tarvel-sheet");
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
    {
        const std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
        Measure measure(cr.get());
        drawPages(cr.get(), measure, document.title, laidOut(measure, document));
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            *error = std::string("the PDF cannot be drawn: ") +
                     cairo_status_to_string(cairo_status(cr.get()));
            return false;
        }
    }
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        *error = std::string("the PDF cannot be written: ") +
                 cairo_status_to_string(cairo_surface_status(surface.get()));
        return false;
    }
    *pdf = std::move(bytes);
    return true;
}

// Frees what cairo and fontconfig keep for the whole process. Cairo goes first because its cached
// fonts hold fontconfig data. No cairo object may still be alive when this is called.
void releasePdfLibraries() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace sheet
