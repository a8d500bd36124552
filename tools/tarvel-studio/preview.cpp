// Formats tried for the studio on fresh simulated scanners, barcode by barcode.
#include "preview.h"

#include <algorithm>
#include <mutex>

#include "config/store.h"
#include "format_tools/fresh_scanner.h"
#include "host.h"

namespace studio {
namespace {

using tools::FreshScanner;

// Wraps only the first `count` tokens, with nothing between them: of AB, CD and EF, a count of 2
// gives "[ABCD]".
std::string bracketed(const std::vector<std::string>& tokens, std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += tokens[i];
    }
    return text + "]";
}

// The plug-in call is written as the argument for `result`, so it has finished before the body
// takes the console text and beeps it caused.
CallOutcome taken(tarvel::Host& host, std::int32_t result) {
    return {result, host.takeConsole(), host.takeBeeps()};
}

// On failure `outcome` stays as it was and only `error` is set. A start-up that loads but gives a
// nonzero result still returns true, and the result is left for the caller to judge.
bool start(tarvel::Host& host, CallOutcome* outcome, std::string* error) {
    if (!host.load()) {
        *error = "the plug-in cannot be started: " + host.lastError();
        return false;
    }
    *outcome = taken(host, host.initResult());
    return true;
}

// Appends rather than replaces, so a run can collect once after scanning and again after
// unloading.
void collectViolations(tarvel::Host& host, std::vector<std::string>& violations) {
    for (std::string& v : host.takeViolations()) {
        violations.push_back(std::move(v));
    }
}

// Splits each edited output by token: the format is programmed again one token shorter at a
// time, and each shorter format's output must be the start of the whole one.
void splitByToken(tarvel::Host& host, const std::vector<std::string>& tokens,
                  const std::vector<Barcode>& barcodes, std::vector<BarcodeOutcome>& results) {
    // Indexes that serve both `results` and `barcodes`: scanAll adds one result per barcode, in
    // order.
    std::vector<std::size_t> edited;
    for (std::size_t b = 0; b < results.size(); ++b) {
        if (results[b].call.result == 0 && !results[b].untouched) {
            edited.push_back(b);
            results[b].tokenEnds.assign(tokens.size(), 0);
            // The whole format's length is already known, so the loop below stops one token short
            // of it. `tokens` must not be empty here, which runPreview checks.
            results[b].tokenEnds.back() = results[b].length;
        }
    }
    for (std::size_t count = 1; count < tokens.size() && !edited.empty(); ++count) {
        // A field and its option make one part: the option rewrites what the field wrote.
        if (tokens[count][0] == 'X') {
            continue;
        }
        const bool programmed = host.programmingBarcode(bracketed(tokens, count)) == 0;
        for (auto it = edited.begin(); it != edited.end();) {
            BarcodeOutcome& r = results[*it];
            tarvel::EditResult edit;
            // Stays -1 when the shorter format is refused, so every barcode still in `edited`
            // fails the test below and loses its split.
            edit.result = -1;
            if (programmed) {
                edit = host.dataEdit(barcodes[*it].bytes);
            }
            // An empty output leaves the record as it came: it is the empty start of the whole.
            const std::size_t length =
                edit.untouched ? 0 : static_cast<std::size_t>(std::max(edit.length, 0));
            // The length is compared with the whole output first, so that std::equal never reads
            // past the end of `r.output`.
            const bool isStart =
                edit.result == 0 && length <= r.output.size() &&
                (edit.untouched ||
                 std::equal(edit.data.begin(), edit.data.begin() + length, r.output.begin()));
            if (!isStart) {
                // Empty `tokenEnds` means no split; the barcode's result and output are kept.
                r.tokenEnds.clear();
                it = edited.erase(it);
                continue;
            }
            r.tokenEnds[count - 1] = static_cast<std::int32_t>(length);
            ++it;
        }
    }
    for (const std::size_t b : edited) {
        // A field followed by its option ends where the option does. The parts run forwards: a
        // later token never ends before an earlier one.
        std::vector<std::int32_t>& ends = results[b].tokenEnds;
        // Runs backwards so that an end passes through several options in a row: for a field, two
        // X tokens and another field, ends of 0, 0, 5, 8 become 5, 5, 5, 8.
        for (std::size_t i = ends.size() - 1; i-- > 0;) {
            if (tokens[i + 1][0] == 'X') {
                ends[i] = ends[i + 1];
            }
        }
        // Two shorter outputs can both be starts of the whole and still shrink: ends of 4, 3, 8
        // would give the second token a negative part, so the split is dropped.
        for (std::size_t i = 1; i < ends.size(); ++i) {
            if (ends[i] < ends[i - 1]) {
                ends.clear();
                break;
            }
        }
    }
    // What the trial formats printed and beeped belongs to no result, so it is thrown away.
    host.takeConsole();
    host.takeBeeps();
}

void scanAll(tarvel::Host& host, const std::vector<Barcode>& barcodes, Preview* preview) {
    for (const Barcode& b : barcodes) {
        const tarvel::EditResult edit = host.dataEdit(b.bytes);
        BarcodeOutcome r;
        r.name = b.name;
        r.output = edit.data;
        r.length = edit.length;
        r.untouched = edit.untouched;
        // Taken after each barcode, so that messages stay with the scan that caused them.
        r.call = taken(host, edit.result);
        preview->results.push_back(std::move(r));
    }
    collectViolations(host, preview->violations);
}

}  // namespace

// A refused programming barcode is not a failure here: the barcodes are scanned all the same, and
// the refusal shows in `preview->programming`.
bool runPreview(const std::string& barcode, const std::vector<std::string>& tokens,
                const std::vector<Barcode>& barcodes, Preview* preview, std::string* error) {
    FreshScanner scanner;
    tarvel::Host& host = scanner.host();
    if (!start(host, &preview->start, error)) {
        return false;
    }
    preview->programmed = true;
    preview->programming = taken(host, host.programmingBarcode(barcode));
    scanAll(host, barcodes, preview);
    // Comes after scanAll because it compares against the full outputs and leaves the host
    // programmed with a shorter format.
    if (preview->programming.result == 0 && !tokens.empty()) {
        splitByToken(host, tokens, barcodes, preview->results);
    }
    host.unload();
    // Collected again after unloading, to include violations from the split's trials and from the
    // unload itself.
    collectViolations(host, preview->violations);
    return true;
}

bool runPreviewFromFile(const std::string& file, const std::vector<Barcode>& barcodes,
                        Preview* preview, std::string* error) {
    FreshScanner scanner;
    tarvel::Host& host = scanner.host();
    // Written before the start, so that the plug-in finds the file when it loads.
    host.writeFile(ConfigurationFileName, file);
    if (!start(host, &preview->start, error)) {
        return false;
    }
    scanAll(host, barcodes, preview);
    host.unload();
    collectViolations(host, preview->violations);
    return true;
}

bool configurationFile(const std::string& barcode, CallOutcome* programming, std::string* file,
                       std::string* error) {
    FreshScanner scanner;
    tarvel::Host& host = scanner.host();
    CallOutcome started;
    if (!start(host, &started, error)) {
        return false;
    }
    *programming = taken(host, host.programmingBarcode(barcode));
    // `programming` is already filled in, so the caller can show the refusal's console text and
    // beeps; `file` is not touched.
    if (programming->result != 0) {
        *error = "programming refuses the format";
        return false;
    }
    const std::optional<std::string> bytes = host.readFile(ConfigurationFileName);
    host.unload();
    if (!bytes) {
        *error = "the plug-in wrote no configuration file";
        return false;
    }
    *file = *bytes;
    return true;
}

}  // namespace studio
