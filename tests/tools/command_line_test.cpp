// What the four tools share on their command lines: --version from the release's one version
// (which the plug-in's descriptor and version reply and the Debian package show too), --help,
// and usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/plugin.h"
#include "tooltest/tool_run.h"

namespace {

using tooltest::runTool;

struct Tool {
    const char* name;
    const char* program;
};

const Tool Tools[] = {
    {"tarvel-sim", VELL_TARVEL_SIM},
    {"tarvel-build", VELL_TARVEL_BUILD},
    {"tarvel-explain", VELL_TARVEL_EXPLAIN},
    {"tarvel-sheet", VELL_TARVEL_SHEET},
};

// The release's version as the file VERSION at the top of the tree holds it, "1.4.0".
std::string releaseVersion() {
    std::ifstream in(std::string(VELL_SOURCE_DIR) + "/VERSION");
    std::string line;
    std::getline(in, line);
    return line;
}

// "1.4.0" from the descriptor's three version fields.
std::string descriptorVersion() {
    return std::string(_this_plugin.version1) + "." + _this_plugin.version2 + "." +
           _this_plugin.version3;
}

TEST(OneVersion, TheDescriptorTheVersionReplyAndEveryToolShowTheRelease) {
    const std::string version = releaseVersion();
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(descriptorVersion(), version);

    // The reply puts ". " between the numbers, after the version text and a blank.
    std::string reply = version;
    for (std::size_t at = reply.find('.'); at != std::string::npos; at = reply.find('.', at + 2)) {
        reply.insert(at + 1, " ");
    }
    const tooltest::ToolRun sim =
        runTool(VELL_TARVEL_SIM, {"--json", "-e", "scan @#$VellAAMVAVersion$#@."});
    EXPECT_NE(sim.out.find("\"output\":\"Morvantic for QVD Version :  " + reply + "\""),
              std::string::npos)
        << sim.out;

    // The Debian package's version, as this build's packaging configuration holds it.
    std::ifstream packaging(std::filesystem::path(VELL_SAMPLES_DIR).parent_path() /
                            "CPackConfig.cmake");
    bool packageVersionSeen = false;
    for (std::string line; std::getline(packaging, line);) {
        if (line.rfind("set(CPACK_PACKAGE_VERSION ", 0) == 0) {
            EXPECT_EQ(line, "set(CPACK_PACKAGE_VERSION \"" + version + "\")");
            packageVersionSeen = true;
        }
    }
    EXPECT_TRUE(packageVersionSeen);

    for (const Tool& tool : Tools) {
        SCOPED_TRACE(tool.name);
        const tooltest::ToolRun run = runTool(tool.program, {"--version"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string(tool.name) + " " + version + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(CommandLine, HelpWinsAndUsageErrorsExitTwoPointingToIt) {
    for (const Tool& tool : Tools) {
        SCOPED_TRACE(tool.name);
        const std::string name = tool.name;

        // The help, even after an unknown option, and the option table in it.
        const tooltest::ToolRun help = runTool(tool.program, {"--bogus", "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("\n  -h, --help "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("\n  --version "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;

        const tooltest::ToolRun unknown = runTool(tool.program, {"--bogus"});
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
        EXPECT_EQ(unknown.err, name + ": unknown option --bogus\nTry '" + name + " --help'.\n");

        // After "--" an option's name is an operand; "--help" there is not the help.
        const tooltest::ToolRun ended = runTool(tool.program, {"--", "--help"});
        EXPECT_EQ(ended.out.find("Usage:"), std::string::npos) << ended.out;

        const tooltest::ToolRun flagValue = runTool(tool.program, {"--version=2"});
        EXPECT_EQ(flagValue.status, 0);  // the version wins, as the help does
    }
}

// An option's value, given in the next argument or after "=", and a missing one.
TEST(CommandLine, OptionValues) {
    const tooltest::TempDir dir;
    tooltest::writeFile(dir / "d.txt", "header 636000 01\nRG VAL=2005\n");
    const std::string description = (dir / "d.txt").string();
    EXPECT_EQ(runTool(VELL_TARVEL_BUILD,
                      {"--module=4", "--png", "-o", (dir / "a.png").string(), description})
                  .status,
              0);
    EXPECT_EQ(tooltest::readFile(dir / "a.png").substr(1, 3), "PNG");

    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {VELL_TARVEL_BUILD, {description, "--module"}, "--module needs a number of pixels"},
        {VELL_TARVEL_BUILD, {"--module=0", description}, "--module takes 1 to 20 pixels"},
        {VELL_TARVEL_BUILD, {"--png=yes", description}, "--png takes no value"},
        {VELL_TARVEL_BUILD, {"-o", "", description}, "-o needs a value"},
        {VELL_TARVEL_BUILD, {description, description}, "one description at a time"},
        {VELL_TARVEL_BUILD, {}, "no description given"},
        {VELL_TARVEL_SHEET, {"--png"}, "--png needs a directory"},
        {VELL_TARVEL_SHEET, {"--png", "d", "-o", "s.html", "F01"}, "one or the other"},
        {VELL_TARVEL_EXPLAIN, {}, "no format given"},
        {VELL_TARVEL_SIM, {"--plugin="}, "--plugin needs the path of a plug-in module"},
        {VELL_TARVEL_SIM, {"--image"}, "--image needs the path of a picture"},
        {VELL_TARVEL_SIM, {"-e"}, "-e needs a step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const tooltest::ToolRun run = runTool(c.program, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
