// The tools' command-line table: handlers called in command-line order, values given apart or
// after "=", "--" ending the options, the help made from the same rows.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A program whose every option and operand records what it was given, in order.
struct Recorder {
    // One "name=value" entry for each handler call, in the order of the calls; a flag leaves an
    // empty value, as in "quiet=".
    std::vector<std::string> seen;
    cli::Program program;

    // The handlers hold a pointer to this Recorder, so those in a copy would still write to the
    // original's list. The tests build each Recorder in place and do not copy it.
    Recorder() {
        const auto record = [this](const std::string& what) {
            return [this, what](const std::string& value) {
                seen.push_back(what + "=" + value);
                // An empty string accepts the value; any other text refuses it and ends the parse.
                // The value is recorded first, so a refused one still shows in the list.
                return value == "bad" ? std::string("bad value for " + what) : std::string();
            };
        };
        // An empty second member makes the option a flag without a value. The closing true on -e
        // lets it take an empty value, which --out refuses.
        program = {"probe",
                   {"[-q] [--out FILE] ARG...", "--list"},
                   "About the probe.\n",
                   {
                       {{"-q", "--quiet"}, "", "say less", record("quiet")},
                       {{"--out"}, "FILE", "where to write", record("out"), "a file"},
                       {{"-e"}, "STEP", "a step", record("e"), "a step", true},
                   },
                   record("arg"),
                   "Exit status: 0.\n"};
    }

    // Gives nullopt when the program should go on, otherwise its exit status. The program name
    // goes in before the pointers are collected, since inserting moves the strings they would
    // point to.
    std::optional<int> parse(std::vector<std::string> args) {
        args.insert(args.begin(), "probe");
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        return cli::parse(program, static_cast<int>(argv.size()), argv.data());
    }
};

TEST(Cli, HandlersRunInCommandLineOrder) {
    Recorder r;
    // A lone "-" is an operand, and "--" itself reaches no handler.
    EXPECT_EQ(r.parse({"a", "--out", "x", "-q", "--out=y", "-e", "", "-", "--", "-q", "--out"}),
              std::nullopt);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"arg=a", "out=x", "quiet=", "out=y", "e=", "arg=-",
                                                "arg=-q", "arg=--out"}));
}

TEST(Cli, UsageErrorsStopTheParseWithStatusTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> seen;  // what ran before the error
    };
    // Handlers run as the parse goes along, so what stood before the error has already taken
    // effect and nothing after it runs.
    const Case cases[] = {
        {"unknown option", {"a", "--bogus", "b"}, {"arg=a"}},
        {"value missing at the end", {"-q", "--out"}, {"quiet="}},
        {"empty value", {"--out="}, {}},
        {"flag given a value", {"--quiet=1"}, {}},
        {"handler refuses", {"--out", "bad", "a"}, {"out=bad"}},
        {"operand refused", {"bad", "a"}, {"arg=bad"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        EXPECT_EQ(r.parse(c.args), cli::ExitUsage);
        EXPECT_EQ(r.seen, c.seen);
    }
}

TEST(Cli, HelpAndVersionWinBeforeAnythingRuns) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"a", "--bogus", "--help"}, {"-h"}, {"--version", "--out"}}) {
        Recorder r;
        // "a" is not recorded although it stands before --help, so the whole line has to be
        // searched before the first handler is called.
        EXPECT_EQ(r.parse(args), 0);
        EXPECT_TRUE(r.seen.empty());
    }
    // An option's value and whatever follows "--" are not the help.
    Recorder value;
    // The search must know which options take a value, or it would mistake this one for a request
    // for help.
    EXPECT_EQ(value.parse({"--out", "--help"}), std::nullopt);
    EXPECT_EQ(value.seen, std::vector<std::string>{"out=--help"});
    Recorder ended;
    EXPECT_EQ(ended.parse({"--", "--help"}), std::nullopt);
    EXPECT_EQ(ended.seen, std::vector<std::string>{"arg=--help"});
}

TEST(Cli, HelpListsEveryRowInOneColumn) {
    const Recorder r;
    // The longest left side, "-q, --quiet", has 11 characters, so every text starts after 2 + 11 +
    // 2 = 15. The last two rows are added by the help itself.
    EXPECT_EQ(cli::help(r.program),
              "Usage: probe [-q] [--out FILE] ARG...\n"
              "  or:  probe --list\n"
              "\n"
              "About the probe.\n"
              "\n"
              "Options:\n"
              "  -q, --quiet  say less\n"
              "  --out FILE   where to write\n"
              "  -e STEP      a step\n"
              "  -h, --help   this text\n"
              "  --version    the version of the tools and the plug-in\n"
              "\n"
              "Exit status: 0.\n");
}

TEST(Cli, WrapBreaksAtBlanksAndKeepsLineBreaks) {
    // The first line gets no indent, but the later ones do, and it counts towards the width: "
    // three four" would take 12 of the 11 columns.
    EXPECT_EQ(cli::wrap("one two three four", 2, 11), "one two\n  three\n  four");
    EXPECT_EQ(cli::wrap("first\nsecond line", 4, 80), "first\n    second line");
    // A word longer than the width stands on a line of its own.
    EXPECT_EQ(cli::wrap("a abcdefghijkl b", 0, 5), "a\nabcdefghijkl\nb");
    EXPECT_EQ(cli::wrap("", 3, 10), "");
}

}  // namespace
