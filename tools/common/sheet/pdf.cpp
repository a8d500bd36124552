#include "pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "image/raster.h"

namespace sheet {
namespace {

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
constexpr double TextWidth = Right - Left;

constexpr double Module = mm(PdfModuleMillimetres);
constexpr double BarHeight = mm(PdfBarHeightMillimetres);
// White between a barcode's quiet zone and whatever is printed beside or below it.
constexpr double BarcodeGap = mm(5);
// Captions start at least this far from the left margin, so that they line up.
constexpr double CaptionColumn = mm(72);

constexpr char Sans[] = "DejaVu Sans";
constexpr char Mono[] = "DejaVu Sans Mono";

struct Font {
    const char* face;
    bool bold;
    double size;
    double leading;  // from one line's baseline to the next
};

constexpr Font Body = {Sans, false, 10, 13};
constexpr Font Small = {Sans, false, 8.5, 11};
constexpr Font Code = {Mono, true, 10.5, 13};
constexpr Font Output = {Mono, true, 10, 13};
constexpr Font Heading = {Sans, true, 11.5, 15};
constexpr Font ChapterTitle = {Sans, true, 15, 19};
constexpr Font DocumentTitle = {Sans, true, 20, 25};
constexpr Font Running = {Sans, false, 8, 10};

struct CairoDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// "2026-12-25T17:00:00Z" for SOURCE_DATE_EPOCH, or for a fixed day when it is unset or bad.
std::string documentDate() {
    std::time_t when = 946684800;  // 2000-01-01
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        const long long value = std::strtoll(epoch, &end, 10);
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

// Lays the document out page by page; drawing or only counting pages. Run once to count the
// pages, then again to draw them with "Page N of M".
class Writer {
  public:
    Writer(cairo_t* cr, const Document& document, bool draw, int pages)
        : cr_(cr), document_(document), draw_(draw), pages_(pages) {}

    int write() {
        startPage(document_.chapters.empty() ? "" : document_.chapters.front().title);
        text(document_.title, DocumentTitle, Left, TextWidth);
        if (!document_.subtitle.empty()) {
            text(document_.subtitle, Body, Left, TextWidth);
        }
        y_ += mm(3);
        for (const Chapter& c : document_.chapters) {
            chapter(c);
        }
        endPage();
        return page_;
    }

  private:
    void setFont(const Font& f) {
        cairo_select_font_face(cr_, f.face, CAIRO_FONT_SLANT_NORMAL,
                               f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, f.size);
    }

    double width(const std::string& s) {
        cairo_text_extents_t e;
        cairo_text_extents(cr_, s.c_str(), &e);
        return e.x_advance;
    }

    // Greedy line breaking at blanks; a word wider than the line is broken where it must be
    // (never inside a UTF-8 sequence).
    std::vector<std::string> lines(const std::string& s, const Font& f, double w) {
        setFont(f);
        if (&f == &Output) {
            return cut(s, w);
        }
        std::vector<std::string> out;
        std::string line;
        std::size_t at = 0;
        while (at < s.size()) {
            std::size_t end = s.find(' ', at);
            if (end == std::string::npos) {
                end = s.size();
            }
            std::string word = s.substr(at, end - at);
            at = end + 1;
            const std::string joined = line.empty() ? word : line + " " + word;
            if (width(joined) <= w) {
                line = joined;
                continue;
            }
            if (!line.empty()) {
                out.push_back(line);
                line.clear();
            }
            // Every pass takes at least one character, so a line too narrow for any still ends.
            while (word.size() > 1 && width(word) > w) {
                std::size_t cut = word.size();
                while (cut > 1 && width(word.substr(0, cut)) > w) {
                    --cut;
                    while (cut > 1 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) {
                        --cut;
                    }
                }
                out.push_back(word.substr(0, cut));
                word = word.substr(cut);
            }
            line = word;
        }
        if (!line.empty() || out.empty()) {
            out.push_back(line);
        }
        return out;
    }

    // What the scanner types, broken only where the line is full: every blank of it stays.
    std::vector<std::string> cut(const std::string& s, double w) {
        std::vector<std::string> out;
        std::string line;
        for (std::size_t i = 0; i < s.size(); ++i) {
            line += s[i];
            const bool sequenceGoesOn =
                i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80;
            if (!sequenceGoesOn && width(line) > w && line.size() > 1) {
                std::size_t keep = line.size() - 1;
                while (keep > 1 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) {
                    --keep;
                }
                out.push_back(line.substr(0, keep));
                line = line.substr(keep);
            }
        }
        out.push_back(line);
        return out;
    }

    double textHeight(const std::string& s, const Font& f, double w) {
        return static_cast<double>(lines(s, f, w).size()) * f.leading;
    }

    // Draws wrapped text with its first line's top at y_, and moves y_ below it.
    void text(const std::string& s, const Font& f, double x, double w) {
        y_ = textAt(s, f, x, y_, w);
    }

    double textAt(const std::string& s, const Font& f, double x, double top, double w) {
        const std::vector<std::string> broken = lines(s, f, w);
        for (const std::string& line : broken) {
            top += f.leading;
            if (draw_) {
                cairo_move_to(cr_, x, top - (f.leading - f.size) / 2 - f.size * 0.22);
                cairo_show_text(cr_, line.c_str());
            }
        }
        return top;
    }

    void startPage(const std::string& chapter) {
        ++page_;
        y_ = Top;
        empty_ = true;
        if (!draw_) {
            return;
        }
        setFont(Running);
        cairo_set_source_rgb(cr_, 0.3, 0.3, 0.3);
        cairo_move_to(cr_, Left, mm(12));
        cairo_show_text(cr_, document_.title.c_str());
        cairo_move_to(cr_, Right - width(chapter), mm(12));
        cairo_show_text(cr_, chapter.c_str());
        cairo_move_to(cr_, Left, mm(14));
        cairo_line_to(cr_, Right, mm(14));
        cairo_set_line_width(cr_, 0.5);
        cairo_stroke(cr_);
        const std::string number =
            "Page " + std::to_string(page_) + " of " + std::to_string(pages_);
        cairo_move_to(cr_, (PageWidth - width(number)) / 2, PageHeight - mm(10));
        cairo_show_text(cr_, number.c_str());
        cairo_set_source_rgb(cr_, 0, 0, 0);
    }

    void endPage() {
        if (draw_) {
            cairo_show_page(cr_);
        }
    }

    // Makes room for `height` on this page or the next.
    void room(double height, const std::string& chapter) {
        if (y_ + height > Bottom && !empty_) {
            endPage();
            startPage(chapter);
        }
        empty_ = false;
    }

    double symbolWidth(const tools::Symbol& s) {
        return (s.columns + 2 * tools::QuietZoneModules) * Module;
    }
    double symbolHeight(const tools::Symbol& s) {
        return s.symbology == tools::Symbology::Code128
                   ? BarHeight
                   : s.rows * tools::rowHeightModules(s.symbology) * Module;
    }

    // The symbol's modules as black rectangles, its quiet zone left white, its top at y.
    void drawSymbol(const tools::Symbol& s, double x, double top) {
        if (!draw_) {
            return;
        }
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
                cairo_rectangle(cr_, x + start * Module, top + row * rowHeight,
                                (column - start) * Module, rowHeight);
            }
        }
        cairo_fill(cr_);
    }

    double blockHeight(const Block& b) {
        switch (b.kind) {
            case BlockKind::Heading:
                return mm(3) + textHeight(b.text, Heading, TextWidth) + mm(1);
            case BlockKind::Paragraph:
                return textHeight(b.text, Body, TextWidth) + mm(2.5);
            case BlockKind::Step:
                return textHeight(b.text, Body, TextWidth - mm(7)) + mm(2);
            case BlockKind::IndexLine:
                return std::max(textHeight(b.text, Body, mm(80)),
                                textHeight(b.caption, Body, TextWidth - mm(84)));
            case BlockKind::Barcode: {
                const double x = captionX(b);
                return std::max(symbolHeight(b.symbol), captionHeight(b, x)) + BarcodeGap;
            }
            case BlockKind::TestBarcode: {
                const double beside = Right - (Left + symbolWidth(b.symbol) + BarcodeGap);
                const double words = textHeight(b.caption, Body, TextWidth) +
                                     textHeight(b.detail, Output, TextWidth);
                return beside >= mm(60) ? std::max(symbolHeight(b.symbol),
                                                   textHeight(b.caption, Body, beside) +
                                                       textHeight(b.detail, Output, beside))
                                        : symbolHeight(b.symbol) + BarcodeGap + words;
            }
        }
        return 0;
    }

    double captionX(const Block& b) {
        return Left + std::max(CaptionColumn, symbolWidth(b.symbol) + mm(2));
    }

    struct CaptionLine {
        const Font* font;
        double x;
        std::string text;
    };

    // A barcode's caption from x to the right margin: its text in bold type, what it does after
    // it and on the lines below, then the detail in small type.
    std::vector<CaptionLine> captionLines(const Block& b, double x) {
        std::vector<CaptionLine> out;
        // A code too long for the column goes on as many lines as it needs.
        for (std::string& line : lines(b.text, Code, Right - x)) {
            out.push_back({&Code, x, std::move(line)});
        }
        setFont(Code);
        const double after = out.size() == 1 ? x + width(b.text) + mm(2.5) : Right;
        setFont(Body);
        std::string rest = b.caption;
        // The caption starts beside the code only when a word of it fits there.
        const std::size_t firstWord = std::min(rest.find(' '), rest.size());
        if (!rest.empty() && width(rest.substr(0, firstWord)) <= Right - after) {
            const std::string first = lines(rest, Body, Right - after).front();
            out.push_back({&Body, after, first});
            rest.erase(0, first.size());
            if (!rest.empty() && rest.front() == ' ') {
                rest.erase(0, 1);
            }
        }
        if (!rest.empty()) {
            for (std::string& line : lines(rest, Body, Right - x)) {
                out.push_back({&Body, x, std::move(line)});
            }
        }
        if (!b.detail.empty()) {
            for (std::string& line : lines(b.detail, Small, Right - x)) {
                out.push_back({&Small, x, std::move(line)});
            }
        }
        return out;
    }

    // The first two lines share a baseline.
    double captionHeight(const Block& b, double x) {
        double h = 0;
        const std::vector<CaptionLine> caption = captionLines(b, x);
        for (std::size_t i = 0; i < caption.size(); ++i) {
            if (caption[i].x == x) {
                h += caption[i].font->leading;
            }
        }
        return h;
    }

    void block(const Block& b, const std::string& chapter) {
        room(blockHeight(b), chapter);
        const double top = y_;
        switch (b.kind) {
            case BlockKind::Heading:
                y_ += mm(3);
                text(b.text, Heading, Left, TextWidth);
                y_ += mm(1);
                return;
            case BlockKind::Paragraph:
                text(b.text, Body, Left, TextWidth);
                y_ += mm(2.5);
                return;
            case BlockKind::Step: {
                ++step_;
                setFont(Body);
                textAt(std::to_string(step_) + ".", Body, Left, y_, mm(7));
                text(b.text, Body, Left + mm(7), TextWidth - mm(7));
                y_ += mm(2);
                return;
            }
            case BlockKind::IndexLine: {
                const double below = textAt(b.text, Body, Left + mm(4), top, mm(80));
                y_ = std::max(below,
                              textAt(b.caption, Body, Left + mm(84), top, TextWidth - mm(84)));
                return;
            }
            case BlockKind::Barcode: {
                const double x = captionX(b);
                const double h = std::max(symbolHeight(b.symbol), captionHeight(b, x));
                drawSymbol(b.symbol, Left, top + (h - symbolHeight(b.symbol)) / 2);
                double y = top + (h - captionHeight(b, x)) / 2;
                const std::vector<CaptionLine> caption = captionLines(b, x);
                for (std::size_t i = 0; i < caption.size(); ++i) {
                    const CaptionLine& line = caption[i];
                    const bool sameLine = line.x != x;
                    const double lineTop = sameLine ? y - caption[0].font->leading : y;
                    if (line.font == &Small) {
                        cairo_set_source_rgb(cr_, 0.27, 0.27, 0.27);
                    }
                    const double below =
                        textAt(line.text, *line.font, line.x, lineTop, Right - line.x);
                    cairo_set_source_rgb(cr_, 0, 0, 0);
                    if (!sameLine) {
                        y = below;
                    }
                }
                y_ = top + h + BarcodeGap;
                return;
            }
            case BlockKind::TestBarcode: {
                drawSymbol(b.symbol, Left, top);
                const double besideX = Left + symbolWidth(b.symbol) + BarcodeGap;
                if (Right - besideX >= mm(60)) {
                    double y = textAt(b.caption, Body, besideX, top, Right - besideX);
                    y = textAt(b.detail, Output, besideX, y, Right - besideX);
                    y_ = std::max(top + symbolHeight(b.symbol), y);
                } else {
                    y_ = top + symbolHeight(b.symbol) + BarcodeGap;
                    text(b.caption, Body, Left, TextWidth);
                    text(b.detail, Output, Left, TextWidth);
                }
                y_ += BarcodeGap;
                return;
            }
        }
    }

    void chapter(const Chapter& c) {
        if (c.newPage && !empty_) {
            endPage();
            startPage(c.title);
        }
        step_ = 0;
        // The title stays with its lead and the first block.
        const double lead = c.lead.empty() ? 0 : textHeight(c.lead, Body, TextWidth) + mm(3);
        const double head = mm(4) + textHeight(c.title, ChapterTitle, TextWidth) + mm(2) + lead;
        room(head + (c.blocks.empty() ? 0 : blockHeight(c.blocks.front())), c.title);
        if (!empty_ || y_ > Top) {
            y_ += mm(4);
        }
        text(c.title, ChapterTitle, Left, TextWidth);
        y_ += mm(2);
        if (!c.lead.empty()) {
            text(c.lead, Body, Left, TextWidth);
            y_ += mm(3);
        }
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            // A heading stays with what follows it.
            if (c.blocks[i].kind == BlockKind::Heading && i + 1 < c.blocks.size()) {
                room(blockHeight(c.blocks[i]) + blockHeight(c.blocks[i + 1]), c.title);
            }
            block(c.blocks[i], c.title);
        }
    }

    cairo_t* cr_;
    const Document& document_;
    bool draw_;
    int pages_;
    int page_ = 0;
    int step_ = 0;
    double y_ = Top;
    bool empty_ = true;
};

}  // namespace

bool pdfOf(const Document& document, std::string* pdf, std::string* error) {
    std::string bytes;
    const std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
        cairo_pdf_surface_create_for_stream(appendTo, &bytes, PageWidth, PageHeight));
    const std::string date = documentDate();
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, document.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "tarvel-sheet");
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
    {
        const std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
        const int pages = Writer(cr.get(), document, false, 0).write();
        Writer(cr.get(), document, true, pages).write();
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

void releasePdfLibraries() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace sheet
