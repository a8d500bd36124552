// Running a built program as its users do, for the end-to-end tests of the simulator and the
// tools: arguments handed over as they are (no shell between), standard input, and what comes
// back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

struct ProgramRun {
    int status = -1;  // the exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
    std::vector<std::string> lines() const;  // `out`, a line each
};

// Runs `program` with `args` and `input` as its standard input, in `cwd` (where the test runs
// when empty).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::filesystem::path& cwd = {});

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace support
