#include "report.h"

#include "json.h"

namespace sim {
namespace {

constexpr const char* ControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

std::vector<std::uint16_t> unitsOf(const std::string& bytes) {
    std::vector<std::uint16_t> units;
    for (const unsigned char c : bytes) {
        units.push_back(c);
    }
    return units;
}

std::string hex(unsigned value, int digits) {
    static const char digitsText[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += digitsText[(value >> shift) & 0xF];
    }
    return out;
}

constexpr const char* Indent = "           ";  // under the values of the labelled lines

void labelled(std::string& out, const char* label, const std::string& value) {
    std::string line = std::string("   ") + label;
    line.resize(std::string(Indent).size(), ' ');
    out += line + value + "\n";
}

// The console, one line of it per report line, each with its visible line end.
void consoleLines(std::string& out, const std::string& console) {
    std::size_t at = 0;
    bool first = true;
    while (at < console.size()) {
        std::size_t end = console.find('\n', at);
        end = end == std::string::npos ? console.size() : end + 1;
        const std::string text = visible(console.substr(at, end - at));
        if (first) {
            labelled(out, "console", text);
            first = false;
        } else {
            out += Indent + text + "\n";
        }
        at = end;
    }
}

}  // namespace

std::string visible(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (const std::uint16_t u : units) {
        if (u < 32) {
            out += std::string("<") + ControlNames[u] + ">";
        } else if (u == 0x7F) {
            out += "<DEL>";
        } else if (u < 0x7F) {
            out += static_cast<char>(u);
        } else if (u <= 0xFF) {
            out += "<x" + hex(u, 2) + ">";
        } else {
            out += "<U+" + hex(u, 4) + ">";
        }
    }
    return out;
}

std::string visible(const std::string& bytes) {
    return visible(unitsOf(bytes));
}

std::string humanReport(const Outcome& o) {
    std::string out = "== " + std::to_string(o.number) + " " + o.shown + "\n";
    if (o.op == "scan" || o.op == "menu" || o.op == "config") {
        labelled(out, "input", visible(o.input));
    }
    std::string result = std::to_string(o.result);
    if (o.op == "scan" || o.op == "menu") {
        result += o.result == 0 ? " (accepted)" : " (refused)";
    }
    labelled(out, "result", result);
    if (o.scanned) {
        if (o.untouched) {
            labelled(out, "output", "(as scanned)");
        } else {
            labelled(out, "output", visible(o.output));
            labelled(out, "length", std::to_string(o.length));
        }
    }
    if (!o.beeps.empty()) {
        std::string beeps;
        for (const std::string& beep : o.beeps) {
            beeps += (beeps.empty() ? "" : " ") + beep;
        }
        labelled(out, "beeps", beeps);
    }
    consoleLines(out, o.console);
    if (!o.note.empty()) {
        labelled(out, "note", o.note);
    }
    return out;
}

std::string jsonReport(const Outcome& o) {
    JsonObject object;
    object.number("step", static_cast<long long>(o.number))
        .text("op", o.op)
        .text("input", o.input)
        .number("result", o.result);
    if (o.scanned) {
        object.text("output", o.output).number("length", o.length);
    }
    object.texts("beeps", o.beeps).text("console", o.console);
    return object.line() + "\n";
}

}  // namespace sim
