// Every format prints: tarvel-sheet makes the PDF and the HTML sheet of every format length from
// 0 to the longest programming takes, of the widest tokens the catalogue has and of generated
// formats, each under a memory limit and a time limit set here, and each sheet reads back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/validation.h"
#include "format_tools/explanation.h"
#include "format_tools/format_check.h"
#include "models/format_model.h"
#include "tooltest/tool_run.h"

namespace {

using tooltest::runTool;
using tooltest::TempDir;

constexpr char SecondsLimit[] = "20";

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves terabytes of address space for its shadow, so there the limit is on
// resident memory, which the sanitizer enforces itself.
std::vector<std::string> memoryLimited(std::vector<std::string> command) {
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
    command.insert(command.begin(), "ASAN_OPTIONS=" + options + "hard_rss_limit_mb=1000");
    return command;
}
#else
// Far above what a sheet of the longest format takes (about 250 MB of address space, most of it
// the libraries' mappings), far below what a runaway layout reaches within the time limit.
constexpr char AddressSpaceLimit[] = "--as=1000000000";

std::vector<std::string> memoryLimited(std::vector<std::string> command) {
    command.insert(command.begin(), {"/usr/bin/prlimit", AddressSpaceLimit});
    return command;
}
#endif

// The arguments of timeout for the command under the time limit (killed, not asked) and the
// memory limit.
std::vector<std::string> limited(const std::vector<std::string>& command) {
    std::vector<std::string> args{"-s", "KILL", SecondsLimit, "/usr/bin/env"};
    const std::vector<std::string> inner = memoryLimited(command);
    args.insert(args.end(), inner.begin(), inner.end());
    return args;
}

struct Printed {
    int status = -1;
    std::string err;
    std::string text;  // the PDF's words (pdftotext), or the HTML page
};

// tarvel-sheet -o DIR/NAME FORMAT under the limits; the PDF's words or the HTML page.
Printed printed(const TempDir& dir, const std::string& name, const std::string& format) {
    const std::string out = (dir / name).string();
    const tooltest::ToolRun run =
        runTool("/usr/bin/timeout", limited({VELL_TARVEL_SHEET, "-o", out, format}));
    Printed p{run.status, run.err, ""};
    if (run.status != 0) {
        return p;
    }
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf") {
        const tooltest::ToolRun text = runTool(VELL_PDFTOTEXT, {out, "-"});
        EXPECT_EQ(text.status, 0) << format << ": " << text.err;
        // Its lines joined, so that words broken across lines are found.
        p.text = text.out;
        std::replace(p.text.begin(), p.text.end(), '\n', ' ');
    } else {
        p.text = tooltest::readFile(out);
    }
    return p;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Prints the format both ways and holds each sheet to it: an accepted format's sheet has every
// programming barcode and the test barcode, a refused one is refused with the plug-in's reason,
// and either is done within the limits.
void expectPrints(const std::string& format) {
    SCOPED_TRACE(format);
    const tools::FormatCheck check = tools::checkFormat(format);
    ASSERT_TRUE(check.started) << check.error;
    const TempDir dir;
    const Printed pdf = printed(dir, "sheet.pdf", format);
    const Printed html = printed(dir, "sheet.html", format);
    if (check.refused || check.tokens.empty()) {
        for (const Printed* p : {&pdf, &html}) {
            EXPECT_EQ(p->status, 1) << p->err;
            EXPECT_NE(p->err.find(check.refused ? "refuses" : "no format to print"),
                      std::string::npos)
                << p->err;
        }
        return;
    }
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    ASSERT_EQ(html.status, 0) << html.err;
    // One figure per programming barcode (#ACTIVATE#, the single-code one, #START#, the tokens
    // and #END#) and the test barcode.
    const std::size_t barcodes = 1 + 1 + 1 + tools::explainFormat(check).size() + 1;
    EXPECT_EQ(occurrences(html.text, "<svg"), barcodes + 1);
    EXPECT_NE(html.text.find("The scanner types"), std::string::npos);
    EXPECT_NE(pdf.text.find("The scanner types"), std::string::npos);
    EXPECT_NE(pdf.text.find("#END#"), std::string::npos);
    // The single-code barcode's caption is whole, however little room the code leaves it.
    const std::size_t n = check.tokens.size();
    const std::string caption = "programs the whole format (" + std::to_string(n) +
                                (n == 1 ? " token" : " tokens") + ") in one scan and saves it";
    EXPECT_NE(pdf.text.find(caption), std::string::npos) << pdf.text.substr(0, 2000);
}

// A format of `count` tokens: `cycle` over and over, cut to length.
std::string repeated(const std::vector<std::string>& cycle, std::size_t count) {
    if (count == 0) {
        return "[]";  // the empty format, as a programming barcode writes it
    }
    std::string format;
    for (std::size_t i = 0; i < count; ++i) {
        format += cycle[i % cycle.size()];
    }
    return format;
}

TEST(SheetBounds, EveryFormatLengthPrints) {
    const std::vector<std::string> cycle = {"F1C", "X05", "S09", "H01", "F7A", "X2C", "S0D"};
    for (std::size_t n = 0; n <= tools::MaxFormatTokens; ++n) {
        expectPrints(repeated(cycle, n));
        if (HasFatalFailure()) {
            return;
        }
    }
    // One past the longest is refused as programming refuses it.
    expectPrints(repeated(cycle, tools::MaxFormatTokens + 1));
}

// The token of `letter` whose words are the longest, among codes 0 to `last`.
std::string widest(char letter, unsigned last) {
    std::string best;
    std::size_t length = 0;
    for (unsigned v = 0; v <= last; ++v) {
        static const char digits[] = "0123456789ABCDEF";
        const std::string token = {letter, digits[v >> 4], digits[v & 15]};
        const tools::FormatCheck check = tools::checkFormat(token);
        if (check.refused || check.tokens.empty()) {
            continue;
        }
        const std::size_t words = tools::explainFormat(check).front().meaning.size();
        if (words > length) {
            best = token;
            length = words;
        }
    }
    return best;
}

TEST(SheetBounds, TheWidestTokensPrintAtTheLongestLength) {
    const std::size_t most = tools::MaxFormatTokens;
    const std::string field = widest('F', 0x8B);
    const std::string separator = widest('S', 0x7F);
    ASSERT_FALSE(field.empty());
    ASSERT_FALSE(separator.empty());
    struct Case {
        const char* what;
        std::vector<std::string> cycle;
    };
    const Case cases[] = {
        {"the widest field", {field}},
        {"the widest separator", {separator}},
        {"every header item", {"H00", "H01", "H02", "H03"}},
        {"fields with the widest option", {"F1C", "X05"}},
        {"fields and separators", {field, separator}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectPrints(repeated(c.cycle, most));
        expectPrints(repeated(c.cycle, 1));
    }
}

// A token programming takes anywhere in a format: a field with an option it takes, a field, a
// separator or a header item; or, when `anyToken`, now and then any token the fuzz models make.
std::string randomToken(fuzz::Rng& rng, bool anyToken) {
    static const char digits[] = "0123456789ABCDEF";
    const auto hex = [](unsigned v) { return std::string{digits[v >> 4], digits[v & 15]}; };
    const int kind = fuzz::pick(rng, 100);
    if (anyToken && kind < 4) {
        return fuzz::randomToken(rng);
    }
    if (kind < 45) {
        return fuzz::randomFieldWithOption(rng);
    }
    if (kind < 65) {
        return "F" + hex(static_cast<unsigned>(fuzz::pick(rng, MaxFieldCode + 1)));
    }
    if (kind < 90) {
        return "S" + hex(static_cast<unsigned>(fuzz::pick(rng, 0x80)));
    }
    return "H" + hex(static_cast<unsigned>(fuzz::pick(rng, MaxHeaderItem + 1)));
}

// Formats as the fuzz models make them: fields with the options they take, separators, header
// items, and in one format of four now and then a token programming refuses; every length up
// to the longest.
TEST(SheetBounds, GeneratedFormatsPrint) {
    fuzz::Rng rng(2027);
    int accepted = 0;
    for (int i = 0; i < 200; ++i) {
        const std::size_t length =
            static_cast<std::size_t>(fuzz::pick(rng, static_cast<int>(tools::MaxFormatTokens))) + 1;
        std::string format;
        while (format.size() < 3 * length) {
            const std::string more = randomToken(rng, i % 4 == 0);
            // An argument cannot hold a zero byte.
            if (more.find('\0') == std::string::npos) {
                format += more;
            }
        }
        format.resize(3 * length);
        const tools::FormatCheck check = tools::checkFormat(format);
        accepted += !check.refused && !check.tokens.empty();
        expectPrints(format);
        if (HasFatalFailure()) {
            return;
        }
    }
    // Most of them are sheets, not refusals.
    EXPECT_GT(accepted, 100);
}

}  // namespace
