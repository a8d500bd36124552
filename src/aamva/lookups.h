// Look-ups that take an element from elsewhere in the barcode when its own subfile lacks it.
// Each writes into the edited output at `out` and never more than `room` code units from there:
// a value that would not fit is not written at all, and the look-up answers 0 (the caller then
// refuses the barcode); 1 otherwise, also when nothing was found.
#pragma once

#include <cstdint>

#include "aamva/catalogue.h"
#include "plugin/types.h"

// The odometer reading of the vehicle safety subfile, and the two title-subfile odometer
// elements that can be rebuilt from a reading found elsewhere: TAF in miles, TAI in kilometres.
constexpr char odometer_reading_fields[3 * IdentifierLength] = {
    'O', 'R', 'I', 'T', 'A', 'F', 'T', 'A', 'I',  // ORI TAF TAI
};

// The owner subfile's full names and their parts, indexed by 2 x part + owner: part 0 is the
// full name ("@" between the parts), 1 to 3 the parts; owner 0 the first, 1 the second.
constexpr char name_fields[8 * IdentifierLength] = {
    'N', 'A', 'A', 'N', 'A', 'E',  // full name
    'N', 'A', 'B', 'N', 'A', 'F',  // part 1
    'N', 'A', 'C', 'N', 'A', 'G',  // part 2
    'N', 'A', 'D', 'N', 'A', 'H',  // part 3
};

// Elements that may be taken from whichever subfile holds them.
constexpr char fetch_any_subfile_fields[21 * IdentifierLength] = {
    'V', 'A', 'K', 'V', 'A', 'D', 'V', 'A', 'O', 'R', 'A', 'G',  // VAK VAD VAO RAG
    'R', 'A', 'M', 'R', 'B', 'I', 'R', 'B', 'K', 'R', 'B', 'M',  // RAM RBI RBK RBM
    'V', 'A', 'T', 'R', 'B', 'L', 'V', 'B', 'B', 'V', 'B', 'D',  // VAT RBL VBB VBD
    'B', 'B', 'C', 'V', 'A', 'M', 'V', 'B', 'C', 'V', 'A', 'L',  // BBC VAM VBC VAL
    'R', 'B', 'T', 'N', 'A', 'U', 'N', 'A', 'R', 'N', 'A', 'T',  // RBT NAU NAR NAT
    'N', 'A', 'V',                                               // NAV
};

static_assert(sizeof odometer_reading_fields == 9 && sizeof name_fields == 24 &&
              sizeof fetch_any_subfile_fields == 63);

// The longest full name taken apart; a longer one is cut to its first this many characters.
constexpr std::uint32_t FullNameLength = 34;

// For TAF or TAI (any other `id` does nothing): the first of ORI, TAF and TAI in the vehicle
// safety subfile, or in the title subfile when the barcode has no vehicle safety subfile (or one
// of length 0), converted from kilometres to miles for TAF and from miles to kilometres for TAI
// when its unit says so. A damaged vehicle safety subfile gives nothing. `data` holds
// `dataLength` code units; the value's length is stored through `length` (0 when none).
[[nodiscard]] int populateOdometerReading(const CodeUnit* data, const char* id,
                                          std::int32_t dataLength, CodeUnit* out,
                                          std::uint32_t* length, std::uint32_t room);

// For NAB, NAC, NAD (first owner) and NAF, NAG, NAH (second owner): that part of the owner's full
// name (NAA or NAE) in the owner subfile `subfile` (as locateSubfile finds it in the data).
// `length` holds the subfile's length on entry and the part's length on return (0 when the name or
// the "@" before the part is missing).
[[nodiscard]] int populateNames(const CodeUnit* subfile, const char* id, CodeUnit* out,
                                std::int32_t* length, std::uint32_t room);

// The first occurrence, in data order, of one of the elements that may stand in any subfile.
// The value is written from out[*length] on and *length grows by its length. Returns 0, having
// written nothing, when the value would not fit in `room` code units from `out` (the caller
// then refuses the barcode); 1 otherwise (also when nothing was found).
[[nodiscard]] int populateFromAnySubfile(const CodeUnit* data, const char* id,
                                         std::int32_t dataLength, CodeUnit* out,
                                         std::uint32_t* length, std::uint32_t room);

// Where each element of fetch_any_subfile_fields first stands in one barcode, filled in as the
// elements are fetched: one scan serves every element it passes, so that one call's format scans
// the barcode at most once however many tokens fetch however many elements. All zero (nothing
// looked for yet) at the start of every call.
struct AnySubfilePositions {
    std::int32_t at[sizeof fetch_any_subfile_fields / IdentifierLength];  // position + 1 when
    // found; else 0 or -(n + 1): none before position n, where the scans so far stopped
};

// As above, for the barcode `positions` belongs to.
[[nodiscard]] int populateFromAnySubfile(const CodeUnit* data, const char* id,
                                         std::int32_t dataLength, CodeUnit* out,
                                         std::uint32_t* length, std::uint32_t room,
                                         AnySubfilePositions* positions);
