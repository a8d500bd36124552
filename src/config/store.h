// The configuration store: the enabled flag and the format string, in memory and in the file
// "VellAAMVACodes" (the flag as one digit, then the format bytes; nothing else).
#pragma once

#include <cstdint>

constexpr std::uint32_t FormatStringSize = 500;
// A programmed format holds whole tokens only: 166 of them.
constexpr std::uint32_t MaxFormatBytes = 498;

constexpr char ConfigurationFileName[] = "VellAAMVACodes";
// The plug-in's own second file, beside the configuration file: the last full save's image with
// its length and checksum, and whether the configuration file is known to hold it whole.
constexpr char JournalFileName[] = "VellAAMVAJournal";

// The format installed when there is no file: 19 fields separated by tabs.
constexpr char DefaultFormatString[] =
    "F01S09F04S09F03S09F25S09F26S09F24S09F32S09F34S09F35S09F4DS09F54S09F55S09F59S09F5DS09F79S09"
    "F7AS09F72S09F7FS09F7E";
static_assert(sizeof DefaultFormatString - 1 == 111);

extern std::uint8_t Is_Plugin_Enabled;  // edits barcodes only when exactly 1; persisted
extern std::uint8_t Is_In_Config_Mode;  // 1 during multi-code programming; never persisted
extern char Format_String[FormatStringSize];
extern std::uint32_t Format_Index;  // bytes of Format_String in use; a zero byte follows them

// The format as the token walk reads it: each token's letter and value, read once whenever the
// format changes rather than on every barcode. Format_String stays the format's only saved
// form; these are rebuilt from it by every path that changes it.
struct CompiledToken {
    // The text's letter when it is below 80 (the walk reports all but F, H, S and X as unknown),
    // zero when it is not; FieldThenSeparator plus the separator for a field token of a code of
    // at most 8B followed by a separator token below 80.
    std::uint8_t letter;
    std::uint8_t value;  // as tokenValue reads the two characters after the letter
};
// A field token and the separator token after it, compiled as one: the walk stores the
// separator right after the field. Every separator it stands for is below 80.
constexpr std::uint8_t FieldThenSeparator = 0x80;
// A format of FormatStringSize - 1 bytes (the most a zero byte leaves room for), in tokens.
constexpr std::uint32_t MaxCompiledTokens = (FormatStringSize - 1 + 2) / 3;
extern CompiledToken Format_Tokens[MaxCompiledTokens];
extern std::uint32_t Format_Token_Count;  // compiled tokens that cover Format_Index bytes
// Rebuilds Format_Tokens from Format_String and Format_Index.
void compileFormat();
// The four as loading the module leaves them: enabled, not programming, an empty format (see
// resetModuleState).
void resetConfiguration();

// Start-up: reads the file, or installs the defaults and creates it when it cannot be opened.
// When the journal shows a save that power loss interrupted, the configuration is the
// journal's and the file is written again from it first.
void loadConfiguration();

// Writes the whole file from the flag and the format, through the journal. 0 on success, -1
// when the journal or the file could not be opened, written in full or closed, or the journal
// not marked done (reported on the console).
[[nodiscard]] std::int32_t TarvelPluginUpdateFormatFile();

// Rewrites the flag byte alone, leaving the format bytes behind it and the file's length as they
// are. 0 on success, -1 when the file could not be opened, the byte not written or the file not
// closed; the file is never created here.
[[nodiscard]] std::int32_t rewriteEnabledFlag();
