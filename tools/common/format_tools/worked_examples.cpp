// The inputs of the guide's worked examples: a table for the options, the fetch options' examples
// from the plug-in's fetch table, the rebuilt fields' from its look-up tables.
#include "worked_examples.h"

#include <string_view>

#include "aamva/catalogue.h"
#include "aamva/lookups.h"
#include "description/vehicle_description.h"
#include "edit/fetch_table.h"
#include "option_meanings.h"
#include "shared/code_units.h"

namespace tools {
namespace {

struct Example {
    const char* tokens;
    const char* input;
};

constexpr char Expiry[] = "RG RAG=20240918";
constexpr char StationAddress[] = "VS IAN=12 MAIN ST@APT 4@SPRINGFIELD@USIL@62701";

// The options other than 2B and 2C, each tried on a field that takes it; the fetch options'
// examples follow the plug-in's fetch table.
constexpr Example OptionTable[] = {
    {"F7CX00", "VH VAN=G"},
    {"F14X00", "TD TAW=N"},
    {"F7CX00", "VH VAN=Q"},
    {"F22X01", "RG RBL=US17"},
    {"F22X02", "RG RBL=USIL"},
    {"F1CX03", Expiry},
    {"F1CX03", "RG RAG=2024"},
    {"F1CX04", Expiry},
    {"F1CX05", Expiry},
    {"F1CX06", Expiry},
    {"F1CX07", Expiry},
    {"F1CX08", Expiry},
    {"F1CX09", Expiry},
    {"F1CX0A", Expiry},
    {"F1CX0B", Expiry},
    {"F1CX0C", Expiry},
    {"F1CX0D", Expiry},
    {"F1CX0E", Expiry},
    {"F7AX0E", "VH VAL=2019"},
    {"F7AX0E", "VH VAL=19"},
    {"F1CX0F", Expiry},
    {"F1CX10", Expiry},
    {"F1CX10", "RG RAG=20247718"},
    {"F1CX10", "RG RAG=20241318"},
    {"F08X11", "TD NAA=OKAFOR@CHIDI@N"},
    {"F18X12", "TD TAI=123456 KM"},
    {"F50X13", "VS ORI=000123"},
    {"F06X14", "TD TAF=100 MI"},
    {"F1DX15", "RG RAM=DK48219"},
    {"F2DX16", "RG VAT=4500 KG"},
    {"F2DX17", "RG VAT=3310 LB"},
    {"F50X18", "VS ORI=45210 KM"},
    {"F73X19", "VH VAE=\\x20\\x206"},
    {"F84X1A", "VH VAV=4500 KG"},
    {"F84X1B", "VH VAV=0450 KG"},
    {"F84X1C", "VH VAV=3310 LB"},
    {"F84X1D", "VH VAV=0331 LB"},
    {"F85X1E", "VH VAW=1998"},
    {"F85X1F", "VH VAW=1998"},
    {"F85X1F", "VH VAW=1499"},
    {"F1CX20", Expiry},
    {"F1CX21", Expiry},
    {"F51X22", StationAddress},
    {"F51X23", StationAddress},
    {"F51X24", StationAddress},
    {"F51X25", StationAddress},
    {"F51X26", StationAddress},
    {"F51X27", "VS IAN=12 MAIN ST@APT 4@SPRINGFIELD@USIL@62701-1234"},
    {"F52X28", "VS IPD=ABC"},
    {"F52X29", "VS IPD=ABC"},
    {"F1CX2A", Expiry},
};

// Values for the fetch examples: one fetched from another subfile for each option, and one the
// field's own.
struct Sample {
    std::string_view id;
    std::string_view cut;  // fetched for option 2B
    std::string_view fit;  // fetched for option 2C
    std::string_view own;
};
constexpr Sample Samples[] = {
    {"RBT", "20240918", "2024", "2024"},
    {"VAL", "12", "12", "2012"},
    {"VAM", "CAMRY", "CAMRY", "CAMRY"},
    {"VBC", "5", "5", "123"},
};

Sample sampleOf(std::string_view id) {
    for (const Sample& s : Samples) {
        if (s.id == id) {
            return s;
        }
    }
    return {id, "1", "1", "1"};
}

std::string elementOf(unsigned code) {
    char id[3];
    elementIdentifier(code, id);
    return std::string(id, 3);
}

std::string subfileOf(unsigned code) {
    char type[2];
    identifySubfile(code, type);
    return std::string(type, 2);
}

// Another subfile that holds element `id`, for the fetch to find it in.
std::string otherSubfile(const std::string& id, const std::string& own) {
    for (unsigned code = 0; code <= LastFieldCode; ++code) {
        if (elementOf(code) == id && subfileOf(code) != own) {
            return subfileOf(code);
        }
    }
    return "VH";
}

// An element of the subfile of field `code` other than its own, so that the subfile is there but
// lacks the element.
std::string fillerOf(unsigned code) {
    const std::uint32_t t = subfileIndex(code);
    const IdentifierArray& ids = identifier_arrays[t];
    for (std::uint32_t e = 0; e < ids.count; ++e) {
        const std::string id(ids.identifiers + IdentifierLength * e, IdentifierLength);
        if (id != elementOf(code)) {
            return id + "=1";
        }
    }
    return "";
}

std::string tokens(unsigned code, std::uint8_t option) {
    return "F" + vell::hex2(code) + "X" + vell::hex2(option);
}

// Each element of the fetch table at its field code and at the first other field of the element
// that takes the option.
std::vector<WorkedExample> fetchTableExamples(std::uint8_t option) {
    std::vector<WorkedExample> out;
    for (const FetchEntry& entry : Fetch_mapping_array) {
        if (entry.fieldCode <= LastFieldCode && fieldTakes(entry.fieldCode, option)) {
            const std::vector<WorkedExample> at =
                fetchExamples(static_cast<std::uint8_t>(entry.fieldCode), option);
            out.insert(out.end(), at.begin(), at.end());
        }
        for (unsigned code = 0; code <= LastFieldCode; ++code) {
            if (code != entry.fieldCode && elementOf(code) == entry.id &&
                fieldTakes(code, option)) {
                const std::vector<WorkedExample> at =
                    fetchExamples(static_cast<std::uint8_t>(code), option);
                out.insert(out.end(), at.begin(), at.end());
                break;
            }
        }
    }
    return out;
}

// The position of `id` in a packed identifier table of `count` entries, or -1.
int positionIn(const char* table, std::uint32_t count, const std::string& id) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (std::string_view(table + IdentifierLength * i, IdentifierLength) == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The odometer elements (TAF, TAI) rebuilt in the title subfile, and the owner name parts in the
// owner subfile, as the plug-in's look-up tables list them.
int odometerEntry(unsigned code) {
    const int at = positionIn(odometer_reading_fields,
                              sizeof odometer_reading_fields / IdentifierLength, elementOf(code));
    return subfileOf(code) == "TD" && at >= 1 ? at : -1;
}

int namePartEntry(unsigned code) {
    const int at = positionIn(name_fields, sizeof name_fields / IdentifierLength, elementOf(code));
    return subfileOf(code) == "OW" && at >= 2 ? at : -1;
}

std::string identifierAt(const char* table, int entry) {
    return std::string(table + IdentifierLength * entry, IdentifierLength);
}

}  // namespace

std::vector<WorkedExample> fetchExamples(std::uint8_t code, std::uint8_t option) {
    const std::string id = elementOf(code);
    const std::string own = subfileOf(code);
    const Sample sample = sampleOf(id);
    std::vector<WorkedExample> out;
    out.push_back({tokens(code, option),
                   own + " " + fillerOf(code) + "\n" + otherSubfile(id, own) + " " + id + "=" +
                       std::string(option == 0x2C ? sample.fit : sample.cut)});
    if (option == 0x2C) {
        out.push_back({tokens(code, option), own + " " + id + "=" + std::string(sample.own)});
    }
    return out;
}

std::vector<WorkedExample> optionExamples(std::uint8_t option) {
    if (option == 0x2B || option == 0x2C) {
        return fetchTableExamples(option);
    }
    std::vector<WorkedExample> out;
    for (const Example& e : OptionTable) {
        if (std::string_view(e.tokens).substr(4) == vell::hex2(option)) {
            out.push_back({e.tokens, e.input});
        }
    }
    return out;
}

std::string fieldRebuild(std::uint8_t code) {
    if (const int entry = odometerEntry(code); entry >= 0) {
        return "when the title subfile lacks " + elementOf(code) +
               ", rebuilt from the barcode's odometer reading (the vehicle safety subfile's " +
               identifierAt(odometer_reading_fields, 0) + ", else the title subfile's), in " +
               (entry == 1 ? "miles" : "kilometres");
    }
    if (const int entry = namePartEntry(code); entry >= 0) {
        const int owner = entry % 2;
        return "when the owner subfile lacks " + elementOf(code) + ", cut from the " +
               (owner == 0 ? "first" : "second") + " owner's full name (" +
               identifierAt(name_fields, owner) + ")";
    }
    return "";
}

std::vector<WorkedExample> fieldExamples(std::uint8_t code) {
    const std::string token = "F" + vell::hex2(code);
    if (odometerEntry(code) >= 0) {
        return {
            {token, "TD TAA=T100\nVS " + identifierAt(odometer_reading_fields, 0) + "=45210 KM"}};
    }
    if (const int entry = namePartEntry(code); entry >= 0) {
        const int owner = entry % 2;
        return {{token, "OW " + identifierAt(name_fields, owner) +
                            (owner == 0 ? "=OKAFOR@CHIDI@N" : "=RIVERA@ANA@M")}};
    }
    return {};
}

std::string exampleBarcode(const WorkedExample& example) {
    VehicleDescription description;
    DescriptionError error;
    // The inputs are the tools' own and always parse.
    parseVehicleDescription("header 636035 01 LF RS CR\n" + example.input + "\n", &description,
                            &error);
    return composeVehicleBarcode(description);
}

std::string shownInput(const WorkedExample& example) {
    std::string shown;
    for (const char c : example.input) {
        shown += c == '\n' ? std::string(", ") : std::string(1, c);
    }
    return shown;
}

}  // namespace tools
