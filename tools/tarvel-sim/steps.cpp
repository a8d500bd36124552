#include "steps.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "image_steps.h"
#include "text/escapes.h"

namespace sim {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool readFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

const char* opName(Op op) {
    switch (op) {
        case Op::Scan:
            return "scan";
        case Op::Menu:
            return "menu";
        case Op::Version:
            return "version";
        case Op::Restart:
            return "restart";
        case Op::Config:
            return "config";
    }
    return "?";
}

bool parseStepLine(const std::string& line, const std::string& where,
                   const std::filesystem::path& base, std::vector<Step>& steps,
                   std::string& error) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    if (start == line.size() || line[start] == ';') {
        return true;
    }
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end])) {
        ++end;
    }
    const std::string name = line.substr(start, end - start);
    // The argument is everything after the one blank that ends the name, byte for byte.
    const std::string argument = end < line.size() ? line.substr(end + 1) : std::string();
    const bool blankArgument = argument.find_first_not_of(" \t") == std::string::npos;

    Step step{Op::Scan, {}, name, where, {}};
    if (name == "scan" || name == "menu" || name == "config") {
        step.op = name == "scan" ? Op::Scan : name == "menu" ? Op::Menu : Op::Config;
        std::string why;
        std::optional<std::string> bytes = tools::unescape(argument, "", &why);
        if (!bytes) {
            error = where + ": " + why;
            return false;
        }
        step.text = std::move(*bytes);
    } else if (name == "scan-file") {
        if (blankArgument) {
            error = where + ": scan-file needs the path of a file holding the barcode";
            return false;
        }
        std::filesystem::path path = argument;
        if (path.is_relative()) {
            path = base / path;
        }
        if (!readFile(path, step.text)) {
            error = where + ": cannot read the barcode file " + path.string();
            return false;
        }
        step.op = Op::Scan;
        step.shown = "scan-file " + argument;
    } else if (isImageStep(name)) {
        return addImageSteps(name, argument, where, base, steps, error);
    } else if (name == "version" || name == "restart") {
        if (!blankArgument) {
            error = where + ": " + name + " takes no argument";
            return false;
        }
        step.op = name == "version" ? Op::Version : Op::Restart;
    } else {
        error = where + ": unknown step \"" + name +
                "\" (the steps are scan, scan-file, scan-image, menu, menu-image, version, restart "
                "and config)";
        return false;
    }
    steps.push_back(std::move(step));
    return true;
}

bool parseScript(const std::string& content, const std::string& name,
                 const std::filesystem::path& base, std::vector<Step>& steps, std::string& error) {
    std::size_t number = 0;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(at, end - at);
        // A script saved with CR LF line ends reads the same; a carriage return in a barcode is
        // written \r.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++number;
        if (!parseStepLine(line, name + ":" + std::to_string(number), base, steps, error)) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

}  // namespace sim
