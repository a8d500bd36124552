// The data-edit cases the benchmarks and the instruction counts share, and the harness that
// runs them: the linked plug-in started on a simulated host, and the copy floor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "plugin/host_interface.h"
#include "plugin/types.h"

namespace bench {

struct EditCase {
    std::string name;
    std::vector<CodeUnit> barcode;
    std::string format;  // empty: no configuration file, so the default format
};

// The default format on each bundled sample ("default/<sample>"), then the worst case
// ("worst").
const std::vector<EditCase>& editCases();

// 166 tokens of any-subfile fetches (options 2B and 2C) and descriptions, as the worst case
// uses them; also the body of the 166-token programming barcode.
std::string worstFormat();

// A host with the linked plug-in started on `format` (no file when empty), its start-up output
// taken; null when the plug-in did not start.
std::unique_ptr<tarvel::Host> startedHost(const std::string& format);

// The record's data area as the host hands it over: the barcode, then the guaranteed slack.
struct DataArea {
    explicit DataArea(const std::vector<CodeUnit>& barcode)
        : units(barcode.size() + DataAreaSlack, 0), barcodeBytes(barcode.size() * 2) {}
    std::vector<CodeUnit> units;
    std::size_t barcodeBytes;
};

// One data-edit call as the host makes it: the barcode copied into the data area, then the call.
std::int32_t editOnce(const EditCase& c, DataArea& area);

// Runs "CASE" (data-edit calls) or "floor/CASE" (the copy floor) `count` times with nothing
// else around it. Writes what went wrong to stderr and returns non-zero when it cannot.
int repeatCase(const std::string& name, long count);

// Prints each case's name and barcode length, one a line.
void listCases();

// The copy floor's buffers: the barcode, the data area and the output, each starting on a
// 64-byte boundary. The library's copy routines take a number of steps that depends on how their
// buffers are aligned, so buffers placed wherever the heap puts them would make the floor move
// with unrelated changes (even with the build directory's path).
struct FloorBuffers {
    explicit FloorBuffers(const std::vector<CodeUnit>& barcode);
    CodeUnit* barcode;
    CodeUnit* area;
    CodeUnit* out;
    std::size_t units;

  private:
    std::vector<CodeUnit> storage_;
};

// Runs the copy floor once over the buffers.
void copyFloorOnce(FloorBuffers& buffers);

}  // namespace bench

// The copy floor: copy the barcode into the data area and out again, then clear the area over
// the barcode's length plus the slack, as every call that rewrites the record must. Not inlined,
// so that instruction counts can take it alone.
extern "C" void vell_copy_floor(const CodeUnit* barcode, std::size_t units, CodeUnit* area,
                                CodeUnit* out);
