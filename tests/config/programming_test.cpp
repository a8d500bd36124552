// Programming barcodes through the loaded plug-in: command barcodes in every state, multi-code
// and single-code programming, the file after every save and flag rewrite, restarts and
// failures to write the file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "plugin/plugin.h"
#include "support/barcode.h"
#include "support/console_lines.h"
#include "support/module_fixture.h"

namespace {

using support::ConfigFile;

// ---- Refusal lines, as the console shows them ----
const std::string UnknownFirstCharacter = "\nMorvantic_QVD - Unknown format\n";
const std::string UnknownCommand = "\r\n Morvantic_QVD - Unknown format.\r\n";
const std::string NotInProgrammingMode =
    "\r\n Morvantic_QVD - Plug-in is not in multi-code programming mode. \r\n";
const std::string InProgrammingMode =
    "\r\n Morvantic_QVD - Plug-in is in multi-code programming mode. \r\n";
const std::string NotEnabled = "\r\n Morvantic_QVD - Plug-in is not enabled.\r\n";
const std::string ImproperField = "\r\n Morvantic_QVD - Improper field code\r\n";
const std::string ImproperSeparator = "\r\n Morvantic_QVD - Improper separator field code\r\n";
const std::string ImproperHeader = "\r\n Morvantic_QVD - Improper Header field code\r\n";
const std::string NoFieldToken = "Data Fields are not configured.\r\n";
const std::string NoFieldSingle = "Data fields are not configured.\r\n";
const std::string OptionNotAllowed = "Incorrect format option.\r\n";
const std::string NotProgramming = "\r\n Morvantic_QVD - Not a valid Programming barcode. \r\n";
const std::string BadBrackets =
    "\r\n Morvantic_QVD - Not a valid single code programming barcode. \r\n";
const std::string TooMany =
    "\r\n Morvantic_QVD - Configured string is exceeding the buffer size. \r\n";
using support::DisableNotSaved;
using support::EnableNotSaved;
using support::SaveFailed;

// The barcode through which a data-edit call shows the state.
const std::string Barcode = support::composeBarcode({{"RG", {"RBT1"}}});

// The five diagnostic items every call writes first.
std::string diagnostics(const std::string& text) {
    return "\r\n Morvantic_QVD plugin - TarvelPluginProcessingBarcode\r\nMenu Data is: " +
           std::string(text.c_str()) + "\r\nLength: " + std::to_string(text.size()) + "\n\r\n";
}

std::string repeat(const std::string& token, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += token;
    }
    return out;
}

struct Scan {
    std::int32_t result;
    std::string console;  // after the diagnostic items
};

class Programming : public support::ModuleFixture {
  protected:
    void restart() {
        ASSERT_TRUE(host.restart()) << host.lastError();
        host.takeConsole();
        host.takeBeeps();
    }

    // One programming barcode. Checks what every call must do: the diagnostic items first,
    // then exactly one beep sequence, the one that goes with the result.
    Scan scan(const std::string& text) {
        Scan s;
        s.result = host.programmingBarcode(text);
        std::string console = host.takeConsole();
        const std::string head = diagnostics(text);
        EXPECT_EQ(console.substr(0, head.size()), head) << "diagnostics of " << text;
        s.console = console.size() >= head.size() ? console.substr(head.size()) : "";
        EXPECT_TRUE(s.result == 0 || s.result == -1) << text;
        EXPECT_EQ(host.takeBeeps(), std::vector<std::string>{s.result == 0 ? "menu" : "error"})
            << "beeps of " << text;
        return s;
    }

    // Scans each barcode and expects it accepted with nothing on the console.
    void accepted(const std::vector<std::string>& barcodes) {
        for (const std::string& b : barcodes) {
            const Scan s = scan(b);
            EXPECT_EQ(s.result, 0) << b << ": " << s.console;
            EXPECT_EQ(s.console, "") << b;
        }
    }

    // Expects the barcode refused with `line` (after `before`, the single-code count text).
    void refused(const std::string& barcode, const std::string& line,
                 const std::string& before = "") {
        const Scan s = scan(barcode);
        EXPECT_EQ(s.result, -1) << barcode;
        EXPECT_EQ(s.console, before + line) << barcode;
    }

    std::string file() const { return host.readFile(ConfigFile).value_or("<no file>"); }

    // What a data-edit call shows of the state: "disabled", "programming", "unformatted"
    // (enabled with an empty format) or the edited output.
    std::string state() {
        const tarvel::EditResult r = host.dataEdit(Barcode);
        const std::string console = host.takeConsole();
        const std::vector<std::string> beeps = host.takeBeeps();
        if (r.result == -1 && console.find("NOT Enabled") != std::string::npos) {
            return "disabled";
        }
        if (r.result == -1 && beeps == std::vector<std::string>{"error"} &&
            console == support::EditLine) {
            return "programming";
        }
        if (r.result == 0 && r.untouched) {
            return "unformatted";
        }
        return r.result == 0 ? support::text(r.data) : "refused: " + console;
    }
};

// ---- Commands in every state ----

TEST_F(Programming, CommandsInEveryState) {
    enum class From { Disabled, Enabled, ProgrammingMode, Flag7 };
    struct Case {
        From from;
        const char* command;
        std::string line;  // empty: accepted
        std::string fileAfter;
        std::string stateAfter;
    } cases[] = {
        {From::Disabled, "#ACTIVATE#", "", "1S41", "A"},
        {From::Disabled, "#ACTIVATE#.", "", "1S41", "A"},
        {From::Disabled, "#DEACTIVATE#", UnknownCommand, "0S41", "disabled"},
        {From::Disabled, "#START#", UnknownCommand, "0S41", "disabled"},
        {From::Disabled, "#END#", UnknownCommand, "0S41", "disabled"},
        {From::Enabled, "#ACTIVATE#", UnknownCommand, "1S41", "A"},
        {From::Enabled, "#DEACTIVATE#", "", "0S41", "disabled"},
        {From::Enabled, "#DEACTIVATE#.", "", "0S41", "disabled"},
        {From::Enabled, "#START#", "", "1S41", "programming"},
        {From::Enabled, "#END#", UnknownCommand, "1S41", "A"},
        {From::ProgrammingMode, "#ACTIVATE#", UnknownCommand, "1S41", "programming"},
        {From::ProgrammingMode, "#DEACTIVATE#", UnknownCommand, "1S41", "programming"},
        {From::ProgrammingMode, "#START#", UnknownCommand, "1S41", "programming"},
        // Nothing was programmed: the saved format is empty.
        {From::ProgrammingMode, "#END#", "", "1", "unformatted"},
        {From::ProgrammingMode, "#END#.", "", "1", "unformatted"},
        // A flag of 2 to 9 is neither 1 nor 0: both commands apply, programming does not.
        {From::Flag7, "#ACTIVATE#", "", "1S41", "A"},
        {From::Flag7, "#DEACTIVATE#", "", "0S41", "disabled"},
        {From::Flag7, "#START#", UnknownCommand, "7S41", "disabled"},
        {From::Flag7, "#END#", UnknownCommand, "7S41", "disabled"},
        // Other texts beginning with "#".
        {From::Enabled, "#", UnknownCommand, "1S41", "A"},
        {From::Enabled, "#START#..", UnknownCommand, "1S41", "A"},
        {From::Enabled, "#start#", UnknownCommand, "1S41", "A"},
        {From::Enabled, "#STAR", UnknownCommand, "1S41", "A"},
        {From::Disabled, "#ACTIVATE#X", UnknownCommand, "0S41", "disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from state " +
                     std::to_string(static_cast<int>(c.from)));
        start(c.from == From::Disabled ? "0S41" : c.from == From::Flag7 ? "7S41" : "1S41");
        if (c.from == From::ProgrammingMode) {
            accepted({"#START#"});
        }
        if (c.line.empty()) {
            accepted({c.command});
        } else {
            refused(c.command, c.line);
        }
        EXPECT_EQ(file(), c.fileAfter);
        EXPECT_EQ(state(), c.stateAfter);
        host.unload();
    }
}

TEST_F(Programming, EveryOddFlagIsEnabledAndDisabledByCommand) {
    for (char flag = '2'; flag <= '9'; ++flag) {
        SCOPED_TRACE(std::string("flag ") + flag);
        const std::string format = "S41S42";
        start(flag + format);
        EXPECT_EQ(state(), "disabled");
        refused("[S43]", NotEnabled);
        refused("S43", NotInProgrammingMode);
        refused("#START#", UnknownCommand);
        EXPECT_EQ(file(), flag + format);
        accepted({"#ACTIVATE#"});
        EXPECT_EQ(file(), "1" + format);
        EXPECT_EQ(state(), "AB");

        start(flag + format);
        accepted({"#DEACTIVATE#"});
        EXPECT_EQ(file(), "0" + format);
        EXPECT_EQ(state(), "disabled");
        host.unload();
    }
}

// The flag rewrite changes the first byte alone, whatever follows it.
TEST_F(Programming, FlagRewriteKeepsTheFormatBytesAndTheLength) {
    const std::string odd = std::string("S41\0F8CTV", 9) + repeat("S42", 150);
    start("1" + odd);
    accepted({"#DEACTIVATE#"});
    EXPECT_EQ(file(), "0" + odd);
    accepted({"#ACTIVATE#"});
    EXPECT_EQ(file(), "1" + odd);
}

TEST_F(Programming, RefusedFlagRewriteKeepsTheNewFlagInMemoryOnly) {
    start("1S41");
    host.faults.failOpenReadwrite = true;
    refused("#DEACTIVATE#", DisableNotSaved);
    EXPECT_EQ(file(), "1S41");
    EXPECT_EQ(state(), "disabled");
    refused("#ACTIVATE#", EnableNotSaved);
    EXPECT_EQ(file(), "1S41");
    EXPECT_EQ(state(), "A");
    // The file is never created by a flag rewrite.
    host.faults.failOpenReadwrite = false;
    host.removeFile(ConfigFile);
    refused("#DEACTIVATE#", DisableNotSaved);
    EXPECT_EQ(file(), "<no file>");
}

// ---- Dispatch and diagnostics ----

TEST_F(Programming, UnknownFirstCharacters) {
    start("1S41");
    for (const std::string& barcode : std::vector<std::string>{
             "", "f01", "s09", "x11", "h00", "A", "]", ".", " F01", std::string("\0F01", 4)}) {
        refused(barcode, UnknownFirstCharacter);
    }
    EXPECT_EQ(file(), "1S41");
    EXPECT_EQ(state(), "A");
}

TEST_F(Programming, DiagnosticsStopAtTheZeroByte) {
    start("1S41");
    // scan() checks the diagnostics: the text is shown up to its zero byte, the whole length
    // is reported.
    refused(std::string("Z\0Z", 3), UnknownFirstCharacter);
    accepted({"#START#"});
    accepted({std::string("S42\0X", 5)});
    accepted({"#END#"});
    EXPECT_EQ(file(), "1S42");
}

// The host passes a zero byte after the text; the shown text stops at the length all the same.
TEST(ProgrammingDiagnostics, NeverReadPastTheLength) {
    tarvel::Host host;
    const std::uint32_t length = 2;
    for (const std::string text : {"Z12345", "#AB"}) {
        // Exactly `length` bytes, no zero byte after them.
        std::vector<char> bytes(text.begin(), text.begin() + length);
        EXPECT_EQ(TarvelPluginProcessingBarcode(bytes.data(), length), -1);
        const std::string console = host.takeConsole();
        EXPECT_EQ(console.substr(0, diagnostics(text.substr(0, 2)).size()),
                  diagnostics(text.substr(0, 2)));
        EXPECT_EQ(host.takeBeeps(), std::vector<std::string>{"error"});
    }
}

// ---- Multi-code programming ----

TEST_F(Programming, MultiCodeProgrammingBuildsAndSavesTheFormat) {
    start("1S41");
    accepted({"#START#", "F01", "S09", "F04"});
    refused("X11", OptionNotAllowed);  // field 04 takes no option 11
    accepted({"F08", "X11"});
    // Nothing reaches the file before "#END#".
    EXPECT_EQ(file(), "1S41");
    EXPECT_EQ(state(), "programming");
    accepted({"#END#"});
    EXPECT_EQ(file(), "1F01S09F04F08X11");
    // Programming mode is off again.
    refused("F01", NotInProgrammingMode);
    restart();
    EXPECT_EQ(file(), "1F01S09F04F08X11");
}

TEST_F(Programming, TokenBarcodeRefusals) {
    start("1S41");
    accepted({"#START#"});
    refused("X11", NoFieldToken);
    refused("X0F", NoFieldToken);
    accepted({"S42"});
    refused("X2B", OptionNotAllowed);  // after a separator
    accepted({"F02"});
    refused("X0f", OptionNotAllowed);  // the table's text is upper case
    accepted({"X0F"});
    refused("X0F", OptionNotAllowed);  // one option per field
    accepted({"F00", "X00"});
    refused("X01", OptionNotAllowed);  // also when the option reads as a field that takes it
    accepted({"H00"});
    refused("X00", OptionNotAllowed);  // after a header item
    accepted({"F0a"});                 // field 0A written in lower case takes no option
    refused("X2B", OptionNotAllowed);
    refused("F8C", ImproperField);
    refused("FFF", ImproperField);
    refused("S80", ImproperSeparator);
    refused("H04", ImproperHeader);
    accepted({"F8B", "S7F", "S00", "H03", "FZZ"});
    // Too short to hold a token: refused before anything past the end is read or stored.
    for (const char* shortToken : {"F", "S0", "X", "H0", "X1"}) {
        refused(shortToken, NotProgramming);
    }
    // Characters after the third are not part of the token.
    accepted({"F01.", "S09ABCDEF"});
    accepted({"#END#"});
    EXPECT_EQ(file(), "1S42F02X0FF00X00H00F0aF8BS7FS00H03FZZF01S09");
}

TEST_F(Programming, TokenBarcodesOutsideProgrammingMode) {
    start("1S41");
    for (const char* token : {"F01", "S09", "H00", "X11", "F", "F8C"}) {
        refused(token, NotInProgrammingMode);
    }
    start("0S41");
    refused("F01", NotInProgrammingMode);
    EXPECT_EQ(file(), "0S41");
}

TEST_F(Programming, MultiCodeFormatHoldsAtMost166Tokens) {
    start("1S41");
    accepted({"#START#"});
    for (int i = 0; i < 166; ++i) {
        ASSERT_EQ(scan("S42").result, 0) << "token " << i + 1;
    }
    for (const char* token : {"S43", "F01", "X00", "F8C"}) {
        refused(token, TooMany);
    }
    accepted({"#END#"});
    EXPECT_EQ(file(), "1" + repeat("S42", 166));
    EXPECT_EQ(state(), std::string(166, 'B'));
}

TEST_F(Programming, RestartDuringProgrammingBringsBackTheSavedFormat) {
    start("1S41");
    accepted({"#START#", "S42", "S43"});
    restart();
    EXPECT_EQ(file(), "1S41");
    EXPECT_EQ(state(), "A");
    refused("S44", NotInProgrammingMode);
    refused("#END#", UnknownCommand);
    // Programming afresh works as ever.
    accepted({"#START#", "S44", "#END#"});
    EXPECT_EQ(file(), "1S44");
    EXPECT_EQ(state(), "D");
    restart();
    EXPECT_EQ(state(), "D");
}

TEST_F(Programming, EndThatCannotSaveIsRefusedAndTheFormatStaysInMemory) {
    start("1S41");
    accepted({"#START#", "S42"});
    host.faults.failOpenWrite = true;
    refused("#END#", SaveFailed);
    EXPECT_EQ(file(), "1S41");
    // Programming mode is over and the new format applies until the next start.
    EXPECT_EQ(state(), "B");
    refused("S43", NotInProgrammingMode);
    host.faults.failOpenWrite = false;
    restart();
    EXPECT_EQ(state(), "A");
}

// ---- Single-code programming ----

TEST_F(Programming, SingleCodeBarcodesAccepted) {
    struct Case {
        std::string barcode;
        std::string count;  // the count text written after the tokens
        std::string saved;  // the format saved
    } cases[] = {
        {"[F01S09F04]", "1 DL", "F01S09F04"},
        {"[F01S09F04].", "2 DL", "F01S09F04"},
        {"[F08X11]", "1 DL", "F08X11"},
        {"[F02X0FS09F0AX2BH03]", "1 DL", "F02X0FS09F0AX2BH03"},
        {"[F8BS7FS00H03FZZF0a]", "1 DL", "F8BS7FS00H03FZZF0a"},
        {"[S41S42]", "1 DL", "S41S42"},
    };
    for (const Case& c : cases) {
        start("1S43");
        const Scan s = scan(c.barcode);
        EXPECT_EQ(s.result, 0) << c.barcode;
        EXPECT_EQ(s.console, c.count) << c.barcode;
        EXPECT_EQ(file(), "1" + c.saved) << c.barcode;
        restart();
        EXPECT_EQ(file(), "1" + c.saved) << c.barcode;
        host.unload();
    }
    // The saved format edits barcodes from the next start on.
    start("1S43");
    scan("[F28S2DF28]");
    EXPECT_EQ(state(), "1-1");
    restart();
    EXPECT_EQ(state(), "1-1");
}

TEST_F(Programming, BracketsAloneChangeNothing) {
    start("1S43");
    for (const char* barcode : {"[]", "[]."}) {
        const Scan s = scan(barcode);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.console, barcode[2] == '.' ? "2 DL" : "1 DL");
    }
    EXPECT_EQ(file(), "1S43");
    EXPECT_EQ(state(), "C");
    // Not even a missing file is created.
    host.removeFile(ConfigFile);
    scan("[]");
    EXPECT_EQ(file(), "<no file>");
}

TEST_F(Programming, SingleCodeRefusalsChangeNothing) {
    struct Case {
        std::string barcode;
        std::string line;
        std::string count;  // written before the line once the tokens have been read
    } cases[] = {
        // Brackets and full stop, checked before the tokens.
        {"[", BadBrackets, ""},
        {"[.", BadBrackets, ""},
        {"[F01S09F04", BadBrackets, ""},
        {"[F01S09F04.", BadBrackets, ""},
        {"[F01S09F04]..", BadBrackets, ""},
        {"[F01]X", BadBrackets, ""},
        // Their exact count, after the tokens.
        {"[F01X]", BadBrackets, "2 DL"},
        {"[F01X].", BadBrackets, "3 DL"},
        {"[F0]", BadBrackets, "3 DL"},
        {"[S41S4]", BadBrackets, "3 DL"},
        {"[F01S4].", BadBrackets, "1 DL"},  // "S4]" reads as a token
        // Tokens, one by one in barcode order.
        {"[Q01]", NotProgramming, ""},
        {"[F01f01]", NotProgramming, ""},
        {"[F99S09]", ImproperField, ""},
        {"[F01S80]", ImproperSeparator, ""},
        {"[F01H04]", ImproperHeader, ""},
        {"[X11]", NoFieldSingle, ""},
        {"[F01X11]", OptionNotAllowed, ""},
        {"[F08S09X2B]", OptionNotAllowed, ""},
        {"[F08X11X11]", OptionNotAllowed, ""},
        {"[F00X00X01]", OptionNotAllowed, ""},  // X00 read as a field code would take X01
        {"[F02X0f]", OptionNotAllowed, ""},
        {"[F0aX2B]", OptionNotAllowed, ""},
        {"[F8CX00]", ImproperField, ""},
        // The first failing check decides.
        {"[F8CS80Q01]", ImproperField, ""},
        {"[Q01F8C]", NotProgramming, ""},
    };
    for (const Case& c : cases) {
        start("1S43");
        refused(c.barcode, c.line, c.count);
        EXPECT_EQ(file(), "1S43") << c.barcode;
        // The format in memory is the one before the barcode, as the file is.
        EXPECT_EQ(state(), "C") << c.barcode;
        host.unload();
    }
}

TEST_F(Programming, SingleCodeBarcodesOnlyWhenEnabledAndNotProgramming) {
    start("0S43");
    refused("[S41]", NotEnabled);
    refused("[", NotEnabled);  // the state is checked before the brackets
    EXPECT_EQ(file(), "0S43");
    start("1S43");
    accepted({"#START#"});
    refused("[S41]", InProgrammingMode);
    accepted({"#END#"});
    EXPECT_EQ(file(), "1");
}

TEST_F(Programming, SingleCodeFormatHoldsAtMost166Tokens) {
    start("1S43");
    const Scan full = scan("[" + repeat("S41", 166) + "]");
    EXPECT_EQ(full.result, 0);
    EXPECT_EQ(file(), "1" + repeat("S41", 166));
    EXPECT_EQ(file().size(), 499u);
    EXPECT_EQ(state(), std::string(166, 'A'));

    // One token more is refused, and the format in memory and in the file stays as it was.
    refused("[" + repeat("S42", 167) + "]", TooMany, "1 DL");
    refused("[" + repeat("S42", 167) + "].", TooMany, "2 DL");
    EXPECT_EQ(file(), "1" + repeat("S41", 166));
    EXPECT_EQ(state(), std::string(166, 'A'));
}

TEST_F(Programming, TokensPastTheLimitAreStillChecked) {
    start("1S43");
    const std::string many = repeat("F08X11", 300);
    refused("[" + many + "]", TooMany, "1 DL");
    refused("[" + many + "S80]", ImproperSeparator);
    refused("[" + many + "X11]", OptionNotAllowed);
    refused("[" + many + "F08X11", BadBrackets);
    refused("[" + many + "S0]", BadBrackets, "3 DL");
    EXPECT_EQ(file(), "1S43");
    EXPECT_EQ(state(), "C");
}

TEST_F(Programming, SingleCodeThatCannotSaveIsRefusedAndTheFormatStaysInMemory) {
    start("1S43");
    host.faults.failOpenWrite = true;
    refused("[S41S42]", SaveFailed, "1 DL");
    EXPECT_EQ(file(), "1S43");
    EXPECT_EQ(state(), "AB");
    host.faults.failOpenWrite = false;
    restart();
    EXPECT_EQ(state(), "C");
}

TEST_F(Programming, SavesAndFlagRewritesFollowEachOther) {
    // The flag rewrite keeps what the last save wrote, and the next save keeps the flag.
    start("1S43");
    scan("[S41]");
    accepted({"#DEACTIVATE#"});
    EXPECT_EQ(file(), "0S41");
    accepted({"#ACTIVATE#", "#START#", "S42", "#END#"});
    EXPECT_EQ(file(), "1S42");
}

}  // namespace
