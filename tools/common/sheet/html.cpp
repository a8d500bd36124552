#include "html.h"

#include "image/raster.h"

namespace sheet {
namespace {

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

constexpr char Style[] =
    "body{font-family:sans-serif;margin:15mm}"
    "h1{font-size:16pt}h2{font-size:13pt;margin-top:10mm}"
    "figure{margin:0 0 8mm 0;break-inside:avoid;page-break-inside:avoid}"
    "figcaption{font-size:10pt;margin-top:1mm}"
    "code{font-size:11pt;font-weight:bold}";

}  // namespace

std::string sheetPage(const std::string& format, const DrawnSheet& sheet) {
    const std::vector<SheetBarcode>& barcodes = sheet.barcodes;
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<title>Programming sheet: " + escaped(format) + "</title>\n";
    page += "<style>" + std::string(Style) + "</style>\n</head>\n<body>\n";
    page += "<h1>Programming sheet</h1>\n<p>Format <code>" + escaped(format) + "</code></p>\n";
    bool open = false;
    for (std::size_t i = 0; i < barcodes.size(); ++i) {
        const SheetBarcode& b = barcodes[i];
        if (i == 0 || b.section != barcodes[i - 1].section) {
            if (open) {
                page += "</section>\n";
            }
            page += "<section>\n<h2>" + std::string(sectionTitle(b.section)) + "</h2>\n<p>" +
                    escaped(sectionAdvice(b.section)) + "</p>\n";
            open = true;
        }
        page += "<figure>\n" + tools::svgOf(sheet.symbols[i], ModuleMillimetres) +
                "\n<figcaption><code>" + escaped(b.text) + "</code> " + escaped(b.meaning) +
                "</figcaption>\n</figure>\n";
    }
    if (open) {
        page += "</section>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace sheet
