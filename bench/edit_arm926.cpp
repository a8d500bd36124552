// The deployable file's own figures on the emulated ARM926: for the data-edit cases the
// instruction counts are taken for (scripts/callgrind-counts), the exact number of ARM
// instructions of one call, its deepest stack use and its copy floor on the same core; and the
// same for the other entry points (the start on each case's configuration, the 166-token
// programming barcode, the version). With --profile, each case's call by function instead.
//
//   vell_edit_arm926 [--json] FILE              FILE: build/arm926/VellAAMVA.plugin
//   vell_edit_arm926 --profile FILE [CASE...]   one JSON line per case
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "arm_core.h"
#include "edit_cases.h"
#include "loader_elf.h"
#include "shared/files.h"
#include "support/config_file.h"

namespace {

// One line of the report: main fills these and print writes them out. Rows for entry points leave
// units and floor at 0, so a ratio to the floor has a meaning only for the data-edit rows.
struct Row {
    std::string name;   // the case, or the entry point's call
    std::size_t units;  // the barcode's code units; 0 for a call without one
    tarvel::CallFigures figures;
    std::uint64_t floor = 0;  // the case's copy floor on the same core
};

// A host with the file started on `format` (no file when empty); null when it would not start.
std::unique_ptr<tarvel::Host> started(const std::string& file, const std::string& format,
                                      tarvel::CallFigures* start, bool profile = false) {
    tarvel::HostOptions options;
    // 4 MiB, the same heap that bench::startedHost gives the linked plug-in.
    options.heapBytes = 1u << 22;
    options.profile = profile;
    auto host = std::make_unique<tarvel::Host>(options);
    // Placed before the load, so that the start finds it. The stored text is the format behind a
    // leading "1": F04X2B becomes 1F04X2B. An empty format places no file at all, not a file with
    // an empty body.
    support::placeConfigFile(
        *host, format.empty() ? std::nullopt : std::optional<std::string>("1" + format));
    // The order matters: the start's result is asked for only once the load has succeeded.
    if (!host->load(file) || host->initResult() != 0) {
        std::fprintf(stderr, "vell_edit_arm926: %s does not start: %s\n", file.c_str(),
                     host->lastError().c_str());
        return nullptr;
    }
    *start = host->takeFigures().value_or(tarvel::CallFigures{});
    // Absent figures have become a default CallFigures above, so this one test also covers a file
    // for which the host measured nothing. Callers can then rely on the host giving figures.
    if (start->calls == 0) {
        std::fprintf(stderr, "vell_edit_arm926: %s is not the deployable file\n", file.c_str());
        return nullptr;
    }
    // The start's figures were taken above and its profile is dropped here, so what a caller takes
    // after its own call belongs to that call alone.
    host->takeProfile();
    return host;
}

// Takes the violations the host has gathered, writes each to stderr under the label `what`, and
// returns true only when there were none.
bool clean(tarvel::Host& host, const std::string& what) {
    bool ok = true;
    for (const std::string& v : host.takeViolations()) {
        std::fprintf(stderr, "vell_edit_arm926: %s: %s\n", what.c_str(), v.c_str());
        ok = false;
    }
    return ok;
}

// The copy floor on the emulated core: the file's own copy and clear called as vell_copy_floor
// calls memcpy and memset, over buffers laid out as the native floor's (each on a 64-byte
// boundary), in instructions: the file's word-wise copy of code units and clear of bytes
// (plugin/unit_copy.h), which stand in for the library's in the file.
class ArmFloor {
  public:
    // Where the barcode buffer starts in the emulated memory. It must stay a multiple of 64: the
    // other buffers are placed at the native layout's offsets from it, and would lose their
    // 64-byte alignment with it.
    static constexpr std::uint32_t Buffers = 0x01000000u;

    // Places the file in the emulated memory and finds its copy and clear. It has to succeed
    // before instructions() is called, which uses the two addresses found here.
    bool load(const std::string& file) {
        const std::optional<std::string> bytes = vell::readFile(file);
        std::string error;
        if (bytes) {
            image_ =
                tarvel::elf::load(std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
                                  {tarvel::elf::Placement{}.base, core_.serviceEntry()}, error);
        }
        // Still empty when the file could not be read as well as when it could not be placed, so
        // one test covers both.
        if (!image_) {
            std::fprintf(stderr, "vell_edit_arm926: %s cannot be placed: %s\n", file.c_str(),
                         error.c_str());
            return false;
        }
        namespace rights = tarvel::arm::rights;
        // The image is one run of bytes split at writable_start: what lies below is mapped to read
        // and execute, the rest to read and write.
        const std::uint32_t readOnly = image_->writable_start - image_->base;
        // The image's size rounded up to whole pages: PageSize + 1 bytes take two pages. Only the
        // bytes the image really has are written below.
        const auto whole =
            static_cast<std::uint32_t>((image_->bytes.size() + tarvel::elf::PageSize - 1) /
                                       tarvel::elf::PageSize * tarvel::elf::PageSize);
        core_.map(image_->base, readOnly, rights::Read | rights::Execute);
        core_.map(image_->writable_start, whole - readOnly, rights::Read | rights::Write);
        core_.write(image_->base, image_->bytes.data(), readOnly);
        core_.write(image_->writable_start, image_->bytes.data() + readOnly,
                    static_cast<std::uint32_t>(image_->bytes.size()) - readOnly);
        core_.setCode(image_->code_start, image_->code_end);
        for (const tarvel::elf::Image::Function& f : image_->functions) {
            // Compared as mangled symbols, which spell out the parameter types too. Renaming
            // either function or changing its parameters leaves its address at 0, and the load
            // then fails below.
            if (f.name == "_Z17copyUnitsWordwisePtPKtm") {
                copyUnits_ = f.address;
            } else if (f.name == "_Z18clearBytesWordwisePvm") {
                clearBytes_ = f.address;
            }
        }
        if (copyUnits_ == 0 || clearBytes_ == 0) {
            std::fprintf(stderr, "vell_edit_arm926: %s has no copy or clear of its own\n",
                         file.c_str());
            return false;
        }
        return true;
    }

    // Instructions of the two copies and the clear together for this barcode, or nothing when one
    // of the calls breaks. The native buffers are built only for their layout; no data is read
    // from them.
    std::optional<std::uint64_t> instructions(const std::vector<CodeUnit>& barcode) {
        bench::FloorBuffers native(barcode);
        // Turns a native buffer address into the emulated one at the same offset. With 100
        // two-byte units the barcode's room is rounded up to 128 units, so the area starts 256
        // bytes on, at 0x01000100.
        const auto at = [&](const CodeUnit* p) {
            return Buffers + static_cast<std::uint32_t>((p - native.barcode) * sizeof(CodeUnit));
        };
        const auto bytes = static_cast<std::uint32_t>(barcode.size() * sizeof(CodeUnit));
        // The output is the last of the three buffers, so its end is the end of them all.
        const std::uint32_t end = at(native.out) + bytes;
        // The region only grows and is kept between cases, so a shorter barcode after a longer one
        // maps nothing. Growth is in steps of 64 KiB: 0x1801 missing bytes map 0x10000.
        if (end > mapped_) {
            const std::uint32_t more = (end - mapped_ + 0xFFFFu) & ~0xFFFFu;
            core_.map(mapped_, more, tarvel::arm::rights::Read | tarvel::arm::rights::Write);
            mapped_ += more;
        }
        core_.write(Buffers, barcode.data(), bytes);
        const std::uint32_t area = at(native.area);
        const std::uint32_t out = at(native.out);
        std::uint64_t total = 0;
        const auto units = static_cast<std::uint32_t>(barcode.size());
        const auto areaBytes = static_cast<std::uint32_t>(barcode.size() + DataAreaSlack);
        // The steps of vell_copy_floor in its order, each as a function address and three
        // arguments; a change there has to be made here too. The copies count code units, the
        // clear counts bytes. The clear comes last because the second copy reads the area, and its
        // final 0 only fills the row.
        const std::vector<std::vector<std::uint32_t>> calls = {{copyUnits_, area, Buffers, units},
                                                               {copyUnits_, out, area, units},
                                                               {clearBytes_, area, areaBytes, 0}};
        for (const auto& c : calls) {
            const tarvel::arm::CallResult r = core_.call("copy floor", c[0], {c[1], c[2], c[3]});
            // One broken call voids the whole floor, since a partial sum would make the ratio look
            // worse than it is.
            if (!r.returned || !r.violations.empty()) {
                std::fprintf(stderr, "vell_edit_arm926: the copy floor broke: %s\n",
                             r.violations.empty() ? "" : r.violations.front().c_str());
                return std::nullopt;
            }
            total += r.instructions;
        }
        return total;
    }

  private:
    tarvel::arm::Core core_;
    std::optional<tarvel::elf::Image> image_;
    // 0 until load finds the function.
    std::uint32_t copyUnits_ = 0, clearBytes_ = 0;
    std::uint32_t mapped_ = Buffers;  // the buffers' region ends here
};

// A symbol as a reader knows it: demangled, without its parameters or its namespace.
std::string readable(const std::string& symbol) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    // A symbol that is not a mangled C++ name, such as init_plugin, does not demangle and is kept
    // as it stands.
    std::string name = status == 0 && demangled != nullptr ? demangled : symbol;
    // The demangler allocates its result with malloc and leaves it to the caller; the name has
    // been copied by now, and freeing null does nothing.
    std::free(demangled);
    const std::string anonymous = "(anonymous namespace)::";
    // This has to come before the cut at the parenthesis, because the marker itself begins with
    // one. "(anonymous namespace)::parse(int)" becomes "parse(int)" here and "parse" below. A
    // named namespace stays in the name.
    for (std::size_t at; (at = name.find(anonymous)) != std::string::npos;) {
        name.erase(at, anonymous.size());
    }
    if (const std::size_t open = name.find('('); open != std::string::npos && open > 0) {
        name.erase(open);
    }
    return name;
}

// One JSON line per case: its data-edit call by function.
int profile(const std::string& file, const std::vector<std::string>& only) {
    for (const bench::EditCase& c : bench::editCases()) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) {
            continue;
        }
        tarvel::CallFigures start;
        auto host = started(file, c.format, &start, true);
        if (!host) {
            return 1;
        }
        const tarvel::EditResult r = host->dataEdit(c.barcode);
        const tarvel::CallFigures figures = host->takeFigures().value();
        const std::vector<tarvel::FunctionCount> counts = host->takeProfile().value();
        if (!clean(*host, c.name) || r.result != 0) {
            return 1;
        }
        std::printf("{\"case\": \"%s\", \"units\": %zu, \"instructions\": %llu, \"functions\": [",
                    c.name.c_str(), c.barcode.size(),
                    static_cast<unsigned long long>(figures.instructions));
        for (std::size_t i = 0; i < counts.size(); ++i) {
            std::printf(
                "%s{\"name\": \"%s\", \"self\": %llu, \"inclusive\": %llu, \"calls\": %llu}",
                i == 0 ? "" : ", ", readable(counts[i].name).c_str(),
                static_cast<unsigned long long>(counts[i].self),
                static_cast<unsigned long long>(counts[i].inclusive),
                static_cast<unsigned long long>(counts[i].calls));
        }
        std::printf("]}\n");
    }
    return 0;
}

// With json, one object on a single line; otherwise a table for reading, in which the entry points
// leave the units, floor and ratio columns blank.
void print(const std::vector<Row>& edits, const std::vector<Row>& entries, bool json,
           const std::string& file) {
    if (json) {
        std::printf("{\"cases\": [");
        for (std::size_t i = 0; i < edits.size(); ++i) {
            std::printf(
                "%s{\"case\": \"%s\", \"units\": %zu, \"instructions\": %llu, "
                "\"stack\": %u, \"floor\": %llu}",
                i == 0 ? "" : ", ", edits[i].name.c_str(), edits[i].units,
                static_cast<unsigned long long>(edits[i].figures.instructions),
                edits[i].figures.stack, static_cast<unsigned long long>(edits[i].floor));
        }
        std::printf("], \"entries\": [");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::printf("%s{\"call\": \"%s\", \"instructions\": %llu, \"stack\": %u}",
                        i == 0 ? "" : ", ", entries[i].name.c_str(),
                        static_cast<unsigned long long>(entries[i].figures.instructions),
                        entries[i].figures.stack);
        }
        std::printf("]}\n");
        return;
    }
    std::printf("ARM instructions per call of the deployable file (emulated ARM926, %s)\n",
                file.c_str());
    std::printf("%-44s %6s %12s %8s %8s %7s\n", "case", "units", "instructions", "stack", "floor",
                "ratio");
    // The ratio is the call's instructions over its floor: 12000 over 4000 prints as 3.0x.
    for (const Row& r : edits) {
        std::printf("%-44s %6zu %12llu %8u %8llu %6.1fx\n", r.name.c_str(), r.units,
                    static_cast<unsigned long long>(r.figures.instructions), r.figures.stack,
                    static_cast<unsigned long long>(r.floor),
                    static_cast<double>(r.figures.instructions) / static_cast<double>(r.floor));
    }
    for (const Row& r : entries) {
        std::printf("%-44s %6s %12llu %8u\n", r.name.c_str(), "",
                    static_cast<unsigned long long>(r.figures.instructions), r.figures.stack);
    }
}

}  // namespace

// Returns 0 when all went well, 1 when the file could not be measured or a call went wrong, and 2
// for a wrong command line.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--profile") {
        return profile(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    const bool json = args.size() == 2 && args[0] == "--json";
    if (args.size() != 1 && !json) {
        std::fprintf(stderr,
                     "usage: vell_edit_arm926 [--json] FILE\n"
                     "       vell_edit_arm926 --profile FILE [CASE...]\n");
        return 2;
    }
    const std::string file = args.back();
    // One floor serves all the cases. It is loaded first, so a file without its own copy and clear
    // is turned away before any host is started.
    ArmFloor floor;
    if (!floor.load(file)) {
        return 1;
    }
    std::vector<Row> edits, entries;
    bool ok = true;
    for (const bench::EditCase& c : bench::editCases()) {
        tarvel::CallFigures start;
        auto host = started(file, c.format, &start);
        const std::optional<std::uint64_t> floorCount = floor.instructions(c.barcode);
        if (!host || !floorCount) {
            return 1;
        }
        // Only the first case with the default format adds this row; the later ones start the same
        // way.
        if (c.format.empty() && entries.empty()) {
            entries.push_back({"init_plugin (no file: the default written)", 0, start});
        }
        const tarvel::EditResult r = host->dataEdit(c.barcode);
        // The figures are taken straight after the call. The start's were already taken in
        // started, so these cover the one data-edit call.
        edits.push_back({c.name, c.barcode.size(), host->takeFigures().value(), *floorCount});
        // clean stands first so that it always runs and reports, even after an earlier failure. A
        // bad case clears ok but the remaining cases are still measured.
        ok = clean(*host, c.name) && r.result == 0 && ok;
    }
    {
        tarvel::CallFigures start;
        auto host = started(file, bench::worstFormat(), &start);
        if (!host) {
            return 1;
        }
        entries.push_back({"init_plugin (the worst format read)", 0, start});
        // The square brackets make the format a programming barcode. Each call's figures are taken
        // before the next call is made, so that the two do not run together.
        host->programmingBarcode("[" + bench::worstFormat() + "]");
        entries.push_back(
            {"TarvelPluginProcessingBarcode (166 tokens)", 0, host->takeFigures().value()});
        host->getVersion(0);
        entries.push_back({"TarvelPluginGetVersion", 0, host->takeFigures().value()});
        ok = clean(*host, "entry points") && ok;
    }
    // The report is printed even when a case was refused or broke a rule; the exit code then tells
    // that the figures are not to be relied on.
    print(edits, entries, json, file);
    return ok ? 0 : 1;
}
