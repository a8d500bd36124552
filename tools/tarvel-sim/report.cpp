// What one simulator step did, reported for people and as one JSON object per line.
#include "report.h"

#include "json.h"
#include "shared/code_units.h"
#include "text/readable.h"

namespace sim {
namespace {

// The width of this string, 11 columns, is the layout of the whole report: labelled pads to it and
// labelledLines indents by it, so values line up only while both use it.
constexpr const char* Indent = "           ";  // under the values of the labelled lines

void labelled(std::string& out, const char* label, const std::string& value) {
    std::string line = std::string("   ") + label;
    // resize pads a short label and cuts a long one. Three blanks and "console" make 10 columns,
    // so one blank is left before the value; a label of eight letters would touch its value and a
    // longer one would lose its end.
    line.resize(std::string(Indent).size(), ' ');
    out += line + value + "\n";
}

// A labelled value over several report lines, a new one after each `breakAfter` unit (a line
// feed of the console, the segment terminator ending a subfile), each with its visible form.
void labelledLines(std::string& out, const char* label, const std::vector<std::uint16_t>& units,
                   std::uint16_t breakAfter) {
    std::size_t at = 0;
    bool first = true;
    // The test comes after the body so that an empty value still gets its labelled line.
    do {
        std::size_t end = at;
        while (end < units.size() && units[end] != breakAfter) {
            ++end;
        }
        // The break unit stays with the line it ends. With '\r' as the break, "AB\rC" gives "AB\r"
        // (units 0 to 2) and then "C"; "AB\r" alone gives one line, since `at` is then 3, the
        // size.
        end = end < units.size() ? end + 1 : end;
        const std::string text = tools::readable(
            std::vector<std::uint16_t>(units.begin() + static_cast<std::ptrdiff_t>(at),
                                       units.begin() + static_cast<std::ptrdiff_t>(end)));
        if (first) {
            labelled(out, label, text);
            first = false;
        } else {
            out += Indent + text + "\n";
        }
        at = end;
    } while (at < units.size());
}

}  // namespace

std::string humanReport(const Outcome& o) {
    std::string out = "== " + std::to_string(o.number) + " " + o.shown + "\n";
    if (!o.error.empty()) {
        labelled(out, "error", o.error);
        return out;
    }
    // The other operations carry no text worth a line here: a power-cut's number already stands in
    // `shown`.
    if (o.op == Op::Scan || o.op == Op::Menu || o.op == Op::Config) {
        labelledLines(out, "input", vell::unitsFromBytes(o.input), '\r');
    }
    std::string result = std::to_string(o.result);
    // Only for a scan or a menu step is zero worded as accepted; the other operations show the
    // bare number.
    if (o.op == Op::Scan || o.op == Op::Menu) {
        result += o.result == 0 ? " (accepted)" : " (refused)";
    }
    labelled(out, "result", result);
    if (o.record) {
        // An untouched record gets neither its data nor its length here; jsonReport writes both in
        // either case.
        if (o.record->untouched) {
            labelled(out, "output", "(as scanned)");
        } else {
            labelledLines(out, "output", o.record->data, '\r');
            labelled(out, "length", std::to_string(o.record->length));
        }
    }
    if (!o.beeps.empty()) {
        std::string beeps;
        for (const std::string& beep : o.beeps) {
            beeps += (beeps.empty() ? "" : " ") + beep;
        }
        labelled(out, "beeps", beeps);
    }
    if (!o.console.empty()) {
        labelledLines(out, "console", vell::unitsFromBytes(o.console), '\n');
    }
    if (o.measured) {
        labelled(out, "ran",
                 std::to_string(o.instructions) + " ARM instructions, stack " +
                     std::to_string(o.stack) + " bytes");
    }
    if (!o.note.empty()) {
        labelled(out, "note", o.note);
    }
    return out;
}

// Differs from humanReport in what it leaves out: `note` is never written, while `input`, `beeps`
// and `console` are written even when empty, so that a reader of the lines finds them in each step
// without an error. Record and measurements appear only when there are some.
std::string jsonReport(const Outcome& o) {
    JsonObject object;
    object["step"] = o.number;
    object["op"] = jsonText(opName(o.op));
    if (!o.error.empty()) {
        object["error"] = jsonText(o.error);
        return jsonLine(object) + "\n";
    }
    object["input"] = jsonText(o.input);
    object["result"] = o.result;
    if (o.record) {
        object["output"] = jsonText(o.record->data);
        object["length"] = o.record->length;
    }
    JsonObject beeps = JsonObject::array();
    for (const std::string& beep : o.beeps) {
        beeps.push_back(jsonText(beep));
    }
    object["beeps"] = std::move(beeps);
    object["console"] = jsonText(o.console);
    if (o.measured) {
        object["instructions"] = o.instructions;
        object["stack"] = o.stack;
    }
    return jsonLine(object) + "\n";
}

}  // namespace sim
