// The studio's JSON API and page as the server's service: which requests, and each answer.
#include "api.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "description/vehicle_description.h"
#include "format_tools/catalogue.h"
#include "format_tools/explanation.h"
#include "format_tools/format_check.h"
#include "format_tools/fresh_scanner.h"
#include "image/picture_scan.h"
#include "image/raster.h"
#include "page.h"
#include "sheet/guide.h"
#include "sheet/html.h"
#include "sheet/pdf.h"
#include "sheet/sheet.h"
#include "text/readable.h"
#include "text/unit_text.h"
#include "workers.h"

namespace studio {
namespace {

using nlohmann::json;

// A request the API answers with a 4xx status and a message.
struct Refusal {
    // The HTTP status to answer with: 4xx when the request is at fault, 500 when a sheet, its PDF
    // or the guide could not be made for a reason on the studio's side.
    int status;
    std::string message;
};

std::string dumped(const json& value) {
    // Texts are built as UTF-8 by tools::utf8OfUnits; should one ever not be, its bad bytes are
    // written as U+FFFD rather than the answer lost.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Sizes above which a request's memory is given back to the system once it is answered.
constexpr std::size_t LargeRequest = 64 * 1024;

// The common way out for JSON answers. The limit is measured on the serialised text, so escapes
// and base64 count as they are sent.
void answer(Reply& res, int status, const json& body) {
    std::string text = dumped(body);
    // JSON cut at the limit could not be parsed, so the whole answer is replaced by a short error,
    // and the status the caller chose is replaced with it.
    if (text.size() > MaxAnswer) {
        status = 422;
        text = dumped(json{{"error", "the answer would be larger than " +
                                         std::to_string(MaxAnswer / (1024 * 1024)) +
                                         " MiB, the most the studio sends"}});
    }
    if (text.size() > LargeRequest) {
        noteLargeRequest();
    }
    res.status = status;
    res.set_content(text, "application/json; charset=utf-8");
}

void refuse(Reply& res, const Refusal& refusal) {
    answer(res, refusal.status, json{{"error", refusal.message}});
}

// The JSON object of a request body; a Refusal otherwise.
json objectBody(const std::string& text) {
    // The false turns off the parser's exceptions; text that is not JSON comes back as a discarded
    // value, which the next test turns into a Refusal.
    json body = json::parse(text, nullptr, false);
    if (body.is_discarded()) {
        throw Refusal{400, "the request is not JSON"};
    }
    if (!body.is_object()) {
        throw Refusal{400, "the request is not a JSON object"};
    }
    return body;
}

// Returns a reference into `object`, so the object must outlive its use. Types must match exactly:
// a null member is not missing but of the wrong type. `what` completes the message after "must
// be", as "a string" does.
const json& member(const json& object, const char* name, json::value_t type, const char* what) {
    const auto it = object.find(name);
    if (it == object.end()) {
        throw Refusal{400, std::string("\"") + name + "\" is missing"};
    }
    if (it->type() != type) {
        throw Refusal{400, std::string("\"") + name + "\" must be " + what};
    }
    return *it;
}

// JSON carries barcode bytes as characters U+0000 to U+00FF, one for each byte: U+00E9 takes two
// bytes in the UTF-8 of the request and becomes the single byte E9. It is the way back from
// tools::utf8OfBytes, which the answers use.
std::string byteText(const json& object, const char* name) {
    const std::string& text =
        member(object, name, json::value_t::string, "a string").get_ref<const std::string&>();
    std::optional<std::string> bytes = tools::bytesOfUtf8(text);
    if (!bytes) {
        throw Refusal{400, std::string("\"") + name +
                               "\" holds a character above U+00FF: a barcode carries bytes"};
    }
    return *bytes;
}

// A format that programming refuses throws nothing here. The outcome is in the result, and each
// route decides about it: answerCheck reports a refused format with status 200, answerConfig with
// 422.
tools::FormatCheck formatOf(const json& body) {
    return tools::checkFormat(byteText(body, "format"));
}

std::vector<std::string> tokensOf(const tools::FormatCheck& check) {
    std::vector<std::string> tokens;
    for (const tools::CheckedToken& t : check.tokens) {
        tokens.push_back(t.text);
    }
    return tokens;
}

// The console is sent twice, once exact with one character for each byte and once in visible form
// for display. previewJson uses the same object for the start, the programming and each scan, and
// adds a scan's own members to it.
json callJson(const CallOutcome& call) {
    return {{"result", call.result},
            {"console", tools::utf8OfBytes(call.console)},
            {"readableConsole", tools::readable(call.console)},
            {"beeps", call.beeps}};
}

// An array and not one string, because a unit's visible form can be longer than one character:
// entry i belongs to unit i of the output.
json readableUnits(const std::vector<std::uint16_t>& units) {
    json shown = json::array();
    for (const std::uint16_t u : units) {
        shown.push_back(tools::readableUnit(u));
    }
    return shown;
}

json refusedFormat(const tools::FormatCheck& check) {
    json out{{"error", "programming refuses this format: " + check.reason},
             {"refusal", tools::utf8OfBytes(check.refusalLine)}};
    // A negative index means that the refusal points at no token. The member is then left out
    // here, whereas checkJson writes it as null.
    if (check.refusedAt >= 0) {
        out["refusedAt"] = check.refusedAt;
    }
    return out;
}

// Depends on no request, so studioService builds it once and answerCatalogue sends the finished
// text. The limits in it are the same constants that the routes and barcodesOf enforce, so a page
// that reads them agrees with the server after a change.
json catalogueJson() {
    json fields = json::array();
    for (const tools::FieldEntry& f : tools::fieldCatalogue()) {
        fields.push_back({{"code", f.code},
                          {"subfile", f.subfile},
                          {"subfileName", f.subfileName},
                          {"element", f.element},
                          {"meaning", f.meaning},
                          {"options", f.options},
                          {"optionMeanings", f.optionWords}});
    }
    // The three lists below share one shape, a code and its meaning.
    auto list = [](const std::vector<tools::CodeWords>& items) {
        json out = json::array();
        for (const tools::CodeWords& w : items) {
            out.push_back({{"code", w.code}, {"meaning", w.meaning}});
        }
        return out;
    };
    return {{"fields", fields},
            {"options", list(tools::optionCatalogue())},
            {"separators", list(tools::separatorCatalogue())},
            {"header", list(tools::headerCatalogue())},
            {"maxTokens", tools::MaxFormatTokens},
            {"limits",
             {{"request", MaxJsonBody},
              {"picture", MaxPictureBody},
              {"barcode", MaxBarcodeBytes},
              {"previewBarcodes", MaxPreviewBarcodes},
              {"previewBytes", MaxPreviewBytes}}}};
}

json checkJson(const tools::FormatCheck& check) {
    json tokens = json::array();
    // Each token is explained with a verdict of its own. `refusal` and `why` are present only for
    // a token that is not accepted, and `note` only when there is one, so a reader has to test for
    // them.
    for (const tools::TokenWords& w : tools::explainFormat(check)) {
        json t{{"token", tools::utf8OfBytes(w.token)},
               {"meaning", w.meaning},
               {"accepted", w.verdict == tools::Verdict::Accepted}};
        if (!w.note.empty()) {
            t["note"] = w.note;
        }
        if (w.verdict != tools::Verdict::Accepted) {
            t["refusal"] = w.refusal;
            t["why"] = w.why;
        }
        tokens.push_back(std::move(t));
    }
    json out{{"format", tools::utf8OfBytes(tools::formatText(check))},
             {"barcode", tools::utf8OfBytes(check.barcode)},
             {"changes", check.changes},
             {"tokens", tokens},
             {"count", check.tokens.size()},
             {"maxTokens", tools::MaxFormatTokens},
             {"accepted", !check.refused},
             {"formatChanged", check.formatChanged},
             {"programming",
              {{"console", tools::utf8OfBytes(check.console)},
               {"readableConsole", tools::readable(check.console)},
               {"beeps", check.beeps}}}};
    // These members describe the refusal of the format as a whole, beside the verdicts of the
    // single tokens, and are absent for an accepted format.
    if (check.refused) {
        out["refusal"] = tools::utf8OfBytes(check.refusalLine);
        out["reason"] = check.reason;
        out["refusedAt"] = check.refusedAt >= 0 ? json(check.refusedAt) : json(nullptr);
    }
    return out;
}

// The division drops the remainder: 2048 bytes give "2 KiB", and so would 3071.
std::string kib(std::size_t bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

// A string member of a barcode item; a Refusal naming the item otherwise.
const std::string& textMember(const json& item, const char* name, const std::string& where) {
    try {
        // The returned reference points into `item`, which has to outlive it. A Refusal from
        // member is thrown again with the item's place before it, such as: barcode 2 (card):
        // "base64" is missing.
        return member(item, name, json::value_t::string, "a string").get_ref<const std::string&>();
    } catch (const Refusal& refusal) {
        throw Refusal{refusal.status, where + ": " + refusal.message};
    }
}

// Reads the items in order and throws at the first one that breaks a rule, so the caller gets
// either the whole list or a Refusal. Limits are tested on the count first, then on each barcode,
// then on the running sum. An empty array is accepted.
std::vector<Barcode> barcodesOf(const json& body, const std::vector<Barcode>& samples) {
    const json& list = member(body, "barcodes", json::value_t::array, "an array");
    if (list.size() > MaxPreviewBarcodes) {
        throw Refusal{413, "a preview takes at most " + std::to_string(MaxPreviewBarcodes) +
                               " barcodes; this one has " + std::to_string(list.size())};
    }
    std::vector<Barcode> barcodes;
    std::size_t total = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& item = list[i];
        // Grows by the barcode's name once that is known, so that later messages name the item
        // both by its place, counted from 1, and by its name.
        std::string where = "barcode " + std::to_string(i + 1);
        if (!item.is_object()) {
            throw Refusal{400, where +
                                   " must be an object ({\"sample\": N} or {\"name\": ..., "
                                   "\"base64\": ...})"};
        }
        Barcode b;
        // An item with "sample" is read as a sample even if it also has a name and base64 text.
        if (item.contains("sample")) {
            const json& sample = item["sample"];
            // Testing for an unsigned number first rejects negative numbers, fractions and strings
            // before get converts the value. With five samples, 0 to 4 pass and 5 is refused.
            if (!sample.is_number_unsigned() || sample.get<std::size_t>() >= samples.size()) {
                throw Refusal{400, where + ": \"sample\" must be the number of a sample (0 to " +
                                       std::to_string(samples.size()) + ", not included)"};
            }
            // A copy, because the samples are shared by all requests and the item is moved into
            // the result below.
            b = samples[sample.get<std::size_t>()];
            where += " (" + b.name + ")";
        } else {
            b.name = textMember(item, "name", where);
            where += " (" + b.name + ")";
            const std::string& text = textMember(item, "base64", where);
            // Tested on the encoded text, so that a barcode far too large is refused before memory
            // is spent on decoding it.
            if (text.size() > base64Length(MaxBarcodeBytes)) {
                throw Refusal{413, where + ": larger than " + kib(MaxBarcodeBytes) +
                                       ", the largest barcode a preview takes"};
            }
            std::optional<std::string> bytes = base64Decode(text);
            if (!bytes) {
                throw Refusal{400, where + ": \"base64\" is not base64"};
            }
            b.bytes = std::move(*bytes);
        }
        // Needed although the encoded length was tested: four base64 characters can hold one, two
        // or three bytes, so that length does not settle the exact size. It also covers the
        // samples, which are not decoded here.
        if (b.bytes.size() > MaxBarcodeBytes) {
            throw Refusal{413, where + ": larger than " + kib(MaxBarcodeBytes) +
                                   ", the largest barcode a preview takes"};
        }
        total += b.bytes.size();
        // Testing after each addition names the barcode that crosses the limit. It also keeps the
        // sum small, since at most one barcode's size is ever added to a total within the limit.
        if (total > MaxPreviewBytes) {
            throw Refusal{413, where + ": the preview's barcodes come to more than " +
                                   kib(MaxPreviewBytes) + " together"};
        }
        barcodes.push_back(std::move(b));
    }
    return barcodes;
}

// What a scanner does with a configuration file, read by the plug-in's own start-up.
json configurationJson(const std::string& file) {
    const tools::StartUp up = tools::startUpFrom(file);
    std::string says;
    // Only the flag 1 means enabled. Any other number is reported as disabled together with its
    // value, and the format found in the file is still sent beside it.
    if (up.enabled != 1) {
        says = "disabled (flag " + std::to_string(up.enabled) +
               "): the scanner leaves every barcode as it comes until #ACTIVATE# is scanned";
    } else if (up.format.empty()) {
        says = "enabled with an empty format";
    } else {
        says = "enabled with the format " + tools::readable(up.format);
    }
    return {{"enabled", up.enabled == 1},
            {"flag", up.enabled},
            {"format", tools::utf8OfBytes(up.format)},
            {"says", says},
            {"console", tools::utf8OfBytes(up.console)},
            {"readableConsole", tools::readable(up.console)}};
}

// The file travels as base64, not as text like a format, so its bytes arrive unchanged whatever
// they are. Both answerPreview and answerConfig read their file through here.
std::string fileOf(const json& body, const char* name) {
    const json& data = member(body, name, json::value_t::string, "a string");
    std::optional<std::string> bytes = base64Decode(data.get_ref<const std::string&>());
    if (!bytes) {
        throw Refusal{400, std::string("\"") + name + "\" is not base64"};
    }
    return *bytes;
}

json previewJson(const Preview& p) {
    json results = json::array();
    for (const BarcodeOutcome& r : p.results) {
        // The scan's result, console and beeps come first; update then adds what the scan left of
        // the barcode to the same object.
        json item = callJson(r.call);
        item.update({{"name", r.name},
                     {"output", tools::utf8OfUnits(r.output)},
                     {"readable", readableUnits(r.output)},
                     {"length", r.length},
                     {"untouched", r.untouched}});
        // Null tells the page that there are no token ends for this barcode; an empty array is
        // never sent.
        item["tokenEnds"] = r.tokenEnds.empty() ? json(nullptr) : json(r.tokenEnds);
        results.push_back(std::move(item));
    }
    return {{"start", callJson(p.start)},
            {"programming", p.programmed ? callJson(p.programming) : json(nullptr)},
            {"results", results},
            {"violations", p.violations}};
}

// A sheet that cannot be made: 422 for what the request asks (a refused or empty format, a
// barcode that cannot be drawn, a test barcode past the limit it names), 500 for the scanner.
[[noreturn]] void refuseSheet(const sheet::SheetError& error) {
    const bool request = error.problem != sheet::SheetProblem::CannotStart &&
                         error.problem != sheet::SheetProblem::CannotScan;
    throw Refusal{request ? 422 : 500, error.message};
}

// The sheet's barcodes of an accepted format.
sheet::DrawnSheet drawnSheetOf(const tools::FormatCheck& check) {
    sheet::DrawnSheet drawn;
    sheet::SheetError error;
    // The order matters: drawSheet runs only for a format that printableFormat has passed.
    // Whichever fails fills `error`, and since refuseSheet does not return, `drawn` is returned
    // only after both succeeded.
    if (!sheet::printableFormat(check, &error) || !sheet::drawSheet(check, &drawn, &error)) {
        refuseSheet(error);
    }
    return drawn;
}

// Pixels to a module of the downloadable barcode pictures.
constexpr int PngModulePixels = 3;

// What every route sees: the samples and the catalogue, made once at start.
struct Studio {
    // The studio's own copy, read by the routes through a const reference.
    StudioSetup setup;
    // Already serialised JSON text, not a value, so a request for it costs no building.
    std::string catalogue;
};

// The routes. Each answers one request from its body (empty for a GET).
using RouteAnswer = void (*)(const Studio& studio, const std::string& body, Reply& res);

void answerCatalogue(const Studio& studio, const std::string&, Reply& res) {
    // Set directly and not through answer, which would serialise the text a second time as a JSON
    // string.
    res.set_content(studio.catalogue, "application/json; charset=utf-8");
}

void answerSamples(const Studio& studio, const std::string&, Reply& res) {
    json list = json::array();
    const std::vector<Barcode>& samples = studio.setup.samples;
    // The index sent as "sample" is the number a preview or a sheet test sends back, and
    // barcodesOf looks it up in the same list. The order of the samples must therefore not change
    // while the studio runs.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        list.push_back(
            {{"sample", i}, {"name", samples[i].name}, {"base64", base64Encode(samples[i].bytes)}});
    }
    answer(res, 200, json{{"samples", list}});
}

void answerCheck(const Studio&, const std::string& body, Reply& res) {
    const tools::FormatCheck check = formatOf(objectBody(body));
    // `started` is tested first because without a started scanner there is no verdict to explain.
    // A refused format is an ordinary result of this route and goes out with status 200.
    if (!check.started) {
        answer(res, 500, json{{"error", check.error}});
        return;
    }
    answer(res, 200, checkJson(check));
}

void answerPreview(const Studio& studio, const std::string& text, Reply& res) {
    const json body = objectBody(text);
    // Read before either kind of preview runs, so a bad or oversized barcode is refused without
    // starting a scanner.
    const std::vector<Barcode> barcodes = barcodesOf(body, studio.setup.samples);
    Preview preview;
    std::string error;
    // A configuration file: the scanner starts from it, nothing is programmed.
    if (body.contains("configuration")) {
        // When a configuration is present, "format" is not read at all, and the answer has neither
        // "barcode" nor "changes".
        const std::string file = fileOf(body, "configuration");
        if (!runPreviewFromFile(file, barcodes, &preview, &error)) {
            answer(res, 500, json{{"error", error}});
            return;
        }
        json out = previewJson(preview);
        out["configuration"] = configurationJson(file);
        answer(res, 200, out);
        return;
    }
    // The very barcode the check judges and the sheet prints.
    const tools::ProgrammingBarcode barcode = tools::programmingBarcodeOf(byteText(body, "format"));
    // Used only to cut the barcode into tokens for runPreview. Its verdict is not tested, so a
    // format that programming refuses is previewed too, and the answer's "programming" member
    // shows how that went.
    const tools::FormatCheck cut = tools::explainBarcode(barcode.text);
    if (!runPreview(barcode.text, tokensOf(cut), barcodes, &preview, &error)) {
        answer(res, 500, json{{"error", error}});
        return;
    }
    json out = previewJson(preview);
    // The barcode can differ from the format that was sent; "changes" tells the page in what way.
    out["barcode"] = tools::utf8OfBytes(barcode.text);
    out["changes"] = barcode.changes;
    answer(res, 200, out);
}

void answerDecode(const Studio&, const std::string& body, Reply& res) {
    // The body is the picture's raw bytes, neither JSON nor base64. An empty one is turned away
    // before a reader process is asked for.
    if (body.empty()) {
        throw Refusal{400, "send the picture (PNG or JPEG) as the request body"};
    }
    // The picture is read by a reader process of its own (image/picture_scan.h); its outcome
    // decides the answer.
    res = pictureReply(tools::readPictureBytes(body));
}

void answerBuild(const Studio&, const std::string& text, Reply& res) {
    const json body = objectBody(text);
    tools::VehicleDescription description;
    tools::DescriptionError error;
    if (!tools::parseVehicleDescription(byteText(body, "description"), &description, &error)) {
        answer(res, 422,
               json{{"error", error.line > 0
                                  ? "line " + std::to_string(error.line) + ": " + error.message
                                  : error.message},
                    {"line", error.line}});
        return;
    }
    answer(res, 200, json{{"base64", base64Encode(tools::composeVehicleBarcode(description))}});
}

// The test barcodes a sheet chooses from: the body's "test" ({"sample": N} or {"name": ...,
// "base64": ...}), else the bundled samples.
std::vector<sheet::TestVehicle> testVehiclesOf(const json& body, const Studio& studio) {
    // Without "test" the sheet gets the whole bundled list to choose from; with it the list has
    // exactly one entry, so the sheet has no other to fall back on.
    if (!body.contains("test")) {
        return sheet::bundledTestVehicles();
    }
    // Read as a preview's first barcode is, its refusals naming the member.
    const std::string where = "barcode 1";
    try {
        // Wrapping the member as a list of one lets barcodesOf apply the same forms and limits as
        // for a preview. It either throws or returns one barcode for one item, so front always has
        // an element.
        const json list = json::array({body["test"]});
        const Barcode b = barcodesOf(json{{"barcodes", list}}, studio.setup.samples).front();
        return {{"the test barcode below (" + b.name + ")", b.bytes}};
    } catch (const Refusal& refusal) {
        // The text "barcode 1" would mean nothing to someone who sent "test", so it is replaced:
        // barcode 1 (card): "base64" is not base64 becomes "test" (card): "base64" is not base64.
        const bool named = refusal.message.rfind(where, 0) == 0;
        throw Refusal{refusal.status, "\"test\"" + (named ? refusal.message.substr(where.size())
                                                          : refusal.message)};
    }
}

// The printed sheet: its barcodes, then the test barcode and what the scanner types from it,
// as a fresh scanner that scanned the sheet in order types it.
sheet::Document sheetDocumentOf(const Studio& studio, const std::string& text) {
    const json body = objectBody(text);
    sheet::Document document;
    sheet::SheetError error;
    // The format's verdict is not tested here; makeSheet reports whatever keeps the sheet from
    // being made through `error`, and refuseSheet turns that into a status. Both the HTML and the
    // PDF route start from this document, so they show the same sheet.
    if (!sheet::makeSheet(formatOf(body), testVehiclesOf(body, studio), &document, &error)) {
        refuseSheet(error);
    }
    return document;
}

void answerSheet(const Studio& studio, const std::string& body, Reply& res) {
    res.set_content(sheet::documentPage(sheetDocumentOf(studio, body)), "text/html; charset=utf-8");
}

void answerSheetPdf(const Studio& studio, const std::string& body, Reply& res) {
    std::string pdf;
    std::string why;
    // sheetDocumentOf may throw a Refusal of its own, for a bad request as well as for a scanner
    // that fails; a failure of pdfOf itself is the studio's, hence 500.
    if (!sheet::pdfOf(sheetDocumentOf(studio, body), &pdf, &why)) {
        throw Refusal{500, why};
    }
    res.set_content(pdf, "application/pdf");
}

// The programming guide is the same for every request: made once, when first asked for.
void answerGuidePdf(const Studio&, const std::string&, Reply& res) {
    // A static local is initialised by the first request to get here, and C++ makes requests
    // arriving meanwhile wait for it. A failure is remembered as an empty string, which the test
    // below answers with 500 each time.
    static const std::string pdf = [] {
        sheet::Document guide;
        std::string bytes;
        std::string why;
        return sheet::programmingGuide(sheet::runOnFreshScanner, &guide, &why) &&
                       sheet::pdfOf(guide, &bytes, &why)
                   ? bytes
                   : std::string();
    }();
    if (pdf.empty()) {
        throw Refusal{500, "the programming guide cannot be made"};
    }
    res.set_header("Content-Disposition", "attachment; filename=\"programming-guide.pdf\"");
    res.set_content(pdf, "application/pdf");
}

void answerBarcodes(const Studio&, const std::string& body, Reply& res) {
    const tools::FormatCheck check = formatOf(objectBody(body));
    // Throws for a refused format, so nothing below has to test the check again.
    const sheet::DrawnSheet drawn = drawnSheetOf(check);
    json list = json::array();
    for (std::size_t i = 0; i < drawn.barcodes.size(); ++i) {
        // symbols and barcodes run in parallel: symbol i is the drawing of barcode i. The picture
        // is sent inside the JSON as base64, so one request brings all of them.
        const std::vector<std::uint8_t> png =
            tools::encodePng(tools::rasterize(drawn.symbols[i], PngModulePixels));
        list.push_back({{"section", sheet::sectionTitle(drawn.barcodes[i].section)},
                        {"text", tools::utf8OfBytes(drawn.barcodes[i].text)},
                        {"meaning", drawn.barcodes[i].meaning},
                        {"png", base64Encode(std::string(png.begin(), png.end()))}});
    }
    answer(res, 200, json{{"barcodes", list}});
}

void answerConfig(const Studio&, const std::string& text, Reply& res) {
    const json body = objectBody(text);
    // A file to read: what the plug-in's start-up makes of it.
    if (body.contains("file")) {
        answer(res, 200, configurationJson(fileOf(body, "file")));
        return;
    }
    const tools::FormatCheck check = formatOf(body);
    // `started` comes before `refused`, because a scanner that did not start is the studio's
    // failure (500) and says nothing about the format (422).
    if (!check.started) {
        answer(res, 500, json{{"error", check.error}});
        return;
    }
    if (check.refused) {
        answer(res, 422, refusedFormat(check));
        return;
    }
    CallOutcome programming;
    std::string file;
    std::string error;
    if (!configurationFile(check.barcode, &programming, &file, &error)) {
        // A result other than 0 means that the plug-in did not accept the programming, which is
        // the format's doing: 422. With a result of 0 the failure lies elsewhere, and the status
        // is 500. The programming's console and beeps go along in both cases.
        answer(res, programming.result != 0 ? 422 : 500,
               json{{"error", error}, {"programming", callJson(programming)}});
        return;
    }
    res.set_header("Content-Disposition", "attachment; filename=\"VellAAMVACodes\"");
    // The exact bytes, not JSON: this is the file a scanner's start-up reads, and sent back as
    // "file" it can be examined by the branch above.
    res.set_content(file, "application/octet-stream");
}

struct Route {
    const char* method;  // GET (HEAD too) or POST
    // Compared with the request's path as a whole; no route matches a prefix.
    const char* path;
    // The most bytes a POST body may have, handed to the server by admit before the body is read;
    // 0 for the GET routes.
    std::size_t bodyLimit;
    RouteAnswer answer;
};

// allowedMethods, admit and answerOf all read this table, so a new row is enough to serve a new
// route. Each path may stand here once: a second row for the same path, with another method, would
// not be reached by allowedMethods or answerOf.
constexpr Route ApiRoutes[] = {
    {"GET", "/api/catalogue", 0, answerCatalogue},
    {"GET", "/api/samples", 0, answerSamples},
    {"POST", "/api/check", MaxJsonBody, answerCheck},
    {"POST", "/api/preview", MaxJsonBody, answerPreview},
    {"POST", "/api/decode", MaxPictureBody, answerDecode},
    {"POST", "/api/build", MaxJsonBody, answerBuild},
    {"POST", "/api/sheet", MaxJsonBody, answerSheet},
    {"POST", "/api/sheet.pdf", MaxJsonBody, answerSheetPdf},
    {"GET", "/api/guide.pdf", 0, answerGuidePdf},
    {"POST", "/api/barcodes", MaxJsonBody, answerBarcodes},
    {"POST", "/api/config", MaxJsonBody, answerConfig},
};

// The methods a path is served for ("GET, HEAD", "POST"); empty for no such path.
std::string allowedMethods(const std::string& path) {
    for (const Route& route : ApiRoutes) {
        if (path == route.path) {
            return std::string(route.method) == "GET" ? "GET, HEAD" : route.method;
        }
    }
    // The page's own files are only ever read, so GET and HEAD are all they take.
    for (const PageFile& file : pageFiles()) {
        if (path == file.path) {
            return "GET, HEAD";
        }
    }
    return "";
}

// The Host header must equal one of the configured names as a whole string, so any port in it has
// to be part of the configured name too.
bool allowedHost(const Request& req, const StudioSetup& setup) {
    return std::find(setup.hostNames.begin(), setup.hostNames.end(), req.host) !=
           setup.hostNames.end();
}

// A request from a page of another origin (its Origin header names another server) is refused:
// only the studio's own page uses the API. The Host is one of the studio's own by then.
bool allowedOrigin(const Request& req) {
    return !req.origin || *req.origin == "http://" + req.host;
}

Reply refusal(int status, const std::string& message) {
    Reply res;
    refuse(res, {status, message});
    return res;
}

// Host, origin, path and method, checked on the headers, before any body is read; the body's
// limit for a request taken.
std::optional<Reply> admit(const Studio& studio, const Request& req, BodyLimit* body) {
    // Has to be the first test: allowedOrigin compares the origin with the Host, which proves
    // something only once the Host is known to be the studio's own.
    if (!allowedHost(req, studio.setup)) {
        return refusal(421, "this server answers under its own address only");
    }
    const bool get = req.method == "GET" || req.method == "HEAD";
    // GET and HEAD skip the origin test because what they reach only reads: the page, the
    // catalogue, the samples and the guide. Any other method is tested before its path is looked
    // up.
    if (!get && !allowedOrigin(req)) {
        return refusal(403, "the API answers the studio's own page only");
    }
    const std::string allowed = allowedMethods(req.path);
    if (allowed.empty()) {
        return refusal(404, "no such page: " + req.path);
    }
    // HEAD counts as GET, so HEAD on /api/samples passes, while GET on /api/check is answered with
    // 405 and "Allow: POST", the header HTTP asks for with that status.
    if (allowed == "POST" ? req.method != "POST" : !get) {
        Reply res =
            refusal(405, req.method + " is not allowed on " + req.path + " (only " + allowed + ")");
        res.set_header("Allow", allowed);
        return res;
    }
    *body = {0, req.method + " " + req.path};
    // The limit of 0 set above stays for GET, HEAD and the page files; a POST route replaces it
    // with its own. The text beside the limit says what is being limited and follows from the
    // limit's value, so a route with MaxPictureBody is described as taking a picture.
    for (const Route& route : ApiRoutes) {
        if (req.path == route.path && !get) {
            *body = {route.bodyLimit,
                     route.bodyLimit == MaxPictureBody ? "a picture" : "a JSON request"};
        }
    }
    return std::nullopt;
}

// The answer to a request admitted, its body read whole.
Reply answerOf(const Studio& studio, const Request& req) {
    // Host, origin, method and body limit are not tested again from here on, so a request must
    // have passed admit first.
    if (req.body.size() > LargeRequest) {
        noteLargeRequest();
    }
    Reply res;
    for (const PageFile& file : pageFiles()) {
        if (req.path == file.path) {
            // Built from a pointer and a size, so a zero byte inside a file does not cut it short.
            res.set_content(std::string(file.data, file.size), file.type);
            return res;
        }
    }
    for (const Route& route : ApiRoutes) {
        if (req.path == route.path) {
            try {
                // Routes report a bad request by throwing a Refusal from any depth, and this is
                // the one place that turns it into an answer. refuse sets the status and content
                // anew, whatever the route had set. Other exceptions are not caught here and go on
                // to the caller.
                route.answer(studio, req.body, res);
            } catch (const Refusal& r) {
                refuse(res, r);
            }
            return res;
        }
    }
    // admit already answers an unknown path with 404, so this line is reached only by a request
    // that did not come through it.
    refuse(res, {404, "no such page: " + req.path});
    return res;
}

}  // namespace

Reply pictureReply(const tools::PictureReading& scan) {
    Reply res;
    using tools::ReadingOutcome;
    // NoBarcode is a success like Ok: the picture was read, and the answer is 200 with whatever
    // the two lists hold. The other outcomes end here with an error, and there is no default, so a
    // new outcome needs a case of its own or it would be answered as a success.
    switch (scan.outcome) {
        case ReadingOutcome::Ok:
        case ReadingOutcome::NoBarcode:
            break;
        case ReadingOutcome::Busy:
            // The only outcome worth repeating unchanged, so the client is told to wait one
            // second.
            res.set_header("Retry-After", "1");
            refuse(res, {503, scan.message});
            return res;
        case ReadingOutcome::NotAPicture:
        case ReadingOutcome::Unreadable:
            refuse(res, {415, scan.message});
            return res;
        case ReadingOutcome::TooLarge:
            // A picture, but past what a reader may take: the message names the limit.
        case ReadingOutcome::ReaderFailed:
            refuse(res, {422, scan.message});
            return res;
        case ReadingOutcome::TimedOut:
            refuse(res, {504, scan.message});
            return res;
    }
    json barcodes = json::array();
    // The bytes go out as base64 under the member name a preview takes, so the page can hand a
    // decoded barcode on to a preview after adding a name.
    for (const tools::FoundBarcode& f : scan.barcodes) {
        barcodes.push_back({{"symbology", f.symbology}, {"base64", base64Encode(f.bytes)}});
    }
    // Places of the picture that stopped the reader: the barcodes before each, and why.
    json lost = json::array();
    // "before" counts the barcodes read ahead of the place: with two barcodes and a "before" of 1,
    // the place lies between them in reading order.
    for (const tools::LostRegion& l : scan.lost) {
        lost.push_back({{"before", l.before}, {"error", l.message}});
    }
    answer(res, 200, json{{"barcodes", barcodes}, {"lost", lost}});
    return res;
}

Service studioService(const StudioSetup& setup) {
    // Shared by the two functions returned below, so it lives as long as either of them is kept;
    // the caller's `setup` is copied and may go away.
    auto studio = std::make_shared<Studio>();
    studio->setup = setup;
    // Built before the service is handed over and not changed afterwards, so requests can read it
    // at the same time without a lock.
    studio->catalogue = dumped(catalogueJson());
    // The server is given the two halves separately: the first judges the headers and sets the
    // body limit, the second answers once the body is there. A Reply from the first ends the
    // request; no value lets it go on.
    return {[studio](const Request& head, BodyLimit* body) { return admit(*studio, head, body); },
            [studio](const Request& req) { return answerOf(*studio, req); }};
}

void releaseStudio() {
    // Concerns only what the PDF code holds for the whole process; the Studio itself is freed with
    // the service's functions.
    sheet::releasePdfLibraries();
}

}  // namespace studio
