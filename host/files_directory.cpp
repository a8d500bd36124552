// The directory file backend: each file a file in one directory of the machine's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "files.h"
#include "shared/files.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Keeps the files as real files in one directory and reaches them through POSIX calls and the
// standard library. DirectoryFiles settles on the directory, given or freshly made, and its open
// hands out a DirectoryFile that owns the native descriptor until it is closed or destroyed. Whole
// files are loaded, stored and removed by name, independently of open descriptors.
fs::path makeTemporaryDirectory() {
    // mkdtemp replaces the X's in this string with a unique ending, so it must be a writable
    // buffer, and afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "tarvel-fs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("tarvel host: cannot create a temporary directory: " +
                                 std::string(std::strerror(errno)));
    }
    return pattern;
}

class DirectoryFile final : public OpenFile {
  public:
    explicit DirectoryFile(int fd) : fd_(fd) {}
    ~DirectoryFile() override { close(); }

    long read(std::uint8_t* into, std::size_t count) override {
        return static_cast<long>(::read(fd_, into, count));
    }

    long write(const std::uint8_t* from, std::size_t count) override {
        std::size_t done = 0;
        // ::write may take fewer bytes than offered, so the loop goes on with the rest: of 10
        // bytes, 6 may go first and 4 next. A result of 0 also counts as failure, or the loop
        // might never end.
        while (done < count) {
            const ssize_t n = ::write(fd_, from + done, count - done);
            if (n <= 0) {
                return -1;
            }
            done += static_cast<std::size_t>(n);
        }
        return static_cast<long>(done);
    }

    long long seek(long long offset, int origin) override {
        const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
        return static_cast<long long>(::lseek(fd_, static_cast<off_t>(offset), whence));
    }

    long long size() override {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            return -1;
        }
        return static_cast<long long>(status.st_size);
    }

    // fd_ becomes -1 whatever the result, so the destructor's call after an explicit close does
    // nothing. Otherwise it could close a number that has meanwhile been given to another file.
    bool close() override {
        if (fd_ < 0) {
            return true;
        }
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0;
    }

  private:
    int fd_;
};

class DirectoryFiles final : public FileBackend {
  public:
    explicit DirectoryFiles(const fs::path& dir) {
        if (dir.empty()) {
            dir_ = makeTemporaryDirectory();
            own_ = true;
        } else {
            dir_ = dir;
            fs::create_directories(dir_);
        }
    }

    ~DirectoryFiles() override {
        // Only a temporary directory made here is removed; one the caller named stays, with its
        // files. The error_code form keeps file system errors from being thrown out of the
        // destructor.
        if (own_) {
            std::error_code ignored;
            fs::remove_all(dir_, ignored);
        }
    }

    std::unique_ptr<OpenFile> open(const std::string& name, std::uint32_t flags,
                                   std::uint32_t* error) override {
        // Only the write flags create a file; the other two modes fail on a missing one, which is
        // answered with NoEntry.
        const int native = flags == open_flags::Read                  ? O_RDONLY
                           : flags == open_flags::WriteCreateTruncate ? O_WRONLY | O_CREAT | O_TRUNC
                                                                      : O_RDWR;
        // O_CLOEXEC keeps the descriptor from passing to a program started by exec. The 0644
        // permissions matter only when the file is created.
        const int fd = ::open((dir_ / name).c_str(), native | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = errno == ENOENT ? error_word::NoEntry : error_word::Denied;
            return nullptr;
        }
        return std::make_unique<DirectoryFile>(fd);
    }

    std::optional<std::string> load(const std::string& name) const override {
        return vell::readFile(dir_ / name);
    }

    void store(const std::string& name, const std::string& bytes) override {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("tarvel host: cannot write " + (dir_ / name).string());
        }
    }

    void remove(const std::string& name) override {
        std::error_code ignored;
        fs::remove(dir_ / name, ignored);
    }

    const fs::path& directory() const override { return dir_; }

  private:
    fs::path dir_;
    bool own_ = false;
};

}  // namespace

std::unique_ptr<FileBackend> directoryFiles(const std::filesystem::path& dir) {
    return std::make_unique<DirectoryFiles>(dir);
}

}  // namespace tarvel
