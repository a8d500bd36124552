// The host's file services (open, read, write, seek, close, file status) over a file backend.
//
// The services own what the plug-in sees: the descriptor table (descriptors from 3, the lowest
// free one first, at most 16 open), the three open modes, file names that must be one plain
// name, and the faults tests inject. A backend only stores bytes under names; two come with the
// host: a directory (the simulator's --fs) and memory (tests and fuzzing, no system calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "faults.h"
#include "request.h"

namespace tarvel {

// One open file of a backend; destroying it closes it.
class OpenFile {
  public:
    virtual ~OpenFile() = default;
    // Bytes moved, or -1. A write moves all of the bytes or fails.
    virtual long read(std::uint8_t* into, std::size_t count) = 0;
    virtual long write(const std::uint8_t* from, std::size_t count) = 0;
    // origin 0 from the start, 1 from the position, 2 from the end: the new position, or -1
    // (before the start).
    virtual long long seek(long long offset, int origin) = 0;
    virtual long long size() = 0;  // -1 when it cannot be told
    virtual bool close() = 0;      // false when closing failed; the file is closed all the same
};

class FileBackend {
  public:
    virtual ~FileBackend() = default;
    // Opens a plain name for one of the three open flags; nullptr with the error word set when
    // the file cannot be opened (error_word::NoEntry for a missing file that is not created).
    virtual std::unique_ptr<OpenFile> open(const std::string& name, std::uint32_t flags,
                                           std::uint32_t* error) = 0;
    // Whole files by name, for tests and tools.
    virtual std::optional<std::string> load(const std::string& name) const = 0;
    virtual void store(const std::string& name, const std::string& bytes) = 0;
    virtual void remove(const std::string& name) = 0;
    // The directory behind the files, or an empty path for memory.
    virtual const std::filesystem::path& directory() const = 0;
};

// Files in `dir`, created if missing; an empty path makes a fresh temporary directory that is
// removed with the backend.
std::unique_ptr<FileBackend> directoryFiles(const std::filesystem::path& dir);
// Files in memory, gone with the backend.
std::unique_ptr<FileBackend> memoryFiles();

// A file name the plug-in may use: one plain name, no directory part.
bool plainFileName(const std::string& name);

class Files {
  public:
    Files(std::unique_ptr<FileBackend> backend, Faults& faults);

    std::int32_t open(Request& request);
    std::int32_t read(Request& request);
    std::int32_t write(Request& request);  // not the console: see devices.h
    std::int32_t seek(Request& request);
    std::int32_t close(Request& request);
    std::int32_t status(Request& request);

    std::size_t openCount() const { return open_.size(); }
    // Off once a write has used up Faults::writeBudget; every file operation then fails.
    bool powered() const { return powered_; }
    void powerOn() { powered_ = true; }
    // Closes every open file and says which were open: descriptor and name.
    std::vector<std::pair<std::int32_t, std::string>> closeAll();
    FileBackend& backend() { return *backend_; }
    const FileBackend& backend() const { return *backend_; }

  private:
    struct Descriptor {
        std::unique_ptr<OpenFile> file;
        std::uint32_t flags;
        std::string name;
    };

    using OpenFiles = std::map<std::int32_t, Descriptor>;

    // The open file the request's descriptor names, when it was not opened with `notWith`
    // flags; otherwise open_.end(), with the request refused ("descriptor N is not open" and
    // `use`, a bad descriptor) and its answer in *refusal.
    OpenFiles::iterator opened(Request& request, std::int32_t* refusal, const char* use = "",
                               std::optional<std::uint32_t> notWith = std::nullopt);

    std::unique_ptr<FileBackend> backend_;
    Faults& faults_;
    OpenFiles open_;
    bool powered_ = true;
};

}  // namespace tarvel
