// The memory file backend: files as byte strings, no system calls, gone with the backend.
#include <algorithm>
#include <cstring>

#include "files.h"

namespace tarvel {
namespace {

// An open file shares its bytes with the backend, so that a file truncated or removed while
// open behaves as on a directory: the open file keeps what it refers to.
class MemoryFile final : public OpenFile {
  public:
    // The bytes are shared, but the position belongs to this object alone: two opens of one name
    // see each other's writes and move independently.
    explicit MemoryFile(std::shared_ptr<std::string> bytes) : bytes_(std::move(bytes)) {}

    long read(std::uint8_t* into, std::size_t count) override {
        const std::string& bytes = *bytes_;
        // A seek may have put the position past the end; without this test the subtraction below
        // would wrap around to a huge count. With 10 bytes and the position at 8, a read of 5 gets
        // 2.
        if (position_ >= bytes.size()) {
            return 0;
        }
        const std::size_t n = std::min(count, bytes.size() - position_);
        std::memcpy(into, bytes.data() + position_, n);
        position_ += n;
        return static_cast<long>(n);
    }

    long write(const std::uint8_t* from, std::size_t count) override {
        std::string& bytes = *bytes_;
        // Writing 3 bytes at position 6 of a 4-byte file makes it 9 bytes long, while a write that
        // stays inside the file leaves the length alone.
        if (bytes.size() < position_ + count) {
            bytes.resize(position_ + count, '\0');  // a gap after a seek past the end reads 0
        }
        std::memcpy(bytes.data() + position_, from, count);
        position_ += count;
        return static_cast<long>(count);
    }

    long long seek(long long offset, int origin) override {
        const long long base = origin == 0   ? 0
                               : origin == 1 ? static_cast<long long>(position_)
                                             : static_cast<long long>(bytes_->size());
        // The position changes only once the target is known not to be negative. A target past the
        // end is accepted without lengthening the file; a later write does that.
        if (base + offset < 0) {
            return -1;
        }
        position_ = static_cast<std::size_t>(base + offset);
        return base + offset;
    }

    long long size() override { return static_cast<long long>(bytes_->size()); }
    bool close() override { return true; }

  private:
    std::shared_ptr<std::string> bytes_;
    std::size_t position_ = 0;
};

class MemoryFiles final : public FileBackend {
  public:
    std::unique_ptr<OpenFile> open(const std::string& name, std::uint32_t flags,
                                   std::uint32_t* error) override {
        auto file = files_.find(name);
        if (flags == open_flags::WriteCreateTruncate) {
            if (file == files_.end()) {
                file = files_.emplace(name, std::make_shared<std::string>()).first;
            }
            // Emptying the string in place, not replacing it, makes the truncation visible to
            // files already open under this name.
            file->second->clear();
        } else if (file == files_.end()) {
            *error = error_word::NoEntry;
            return nullptr;
        }
        return std::make_unique<MemoryFile>(file->second);
    }

    std::optional<std::string> load(const std::string& name) const override {
        const auto file = files_.find(name);
        if (file == files_.end()) {
            return std::nullopt;
        }
        return *file->second;
    }

    void store(const std::string& name, const std::string& bytes) override {
        // operator[] adds a null pointer for a new name, hence the test below. An existing string
        // is overwritten in place, so open files see the new bytes.
        std::shared_ptr<std::string>& file = files_[name];
        if (file == nullptr) {
            file = std::make_shared<std::string>();
        }
        *file = bytes;
    }

    // Drops only the backend's share of the bytes; creating the name again starts a separate
    // string that files still open do not see.
    void remove(const std::string& name) override { files_.erase(name); }

    const std::filesystem::path& directory() const override { return none_; }

  private:
    std::map<std::string, std::shared_ptr<std::string>> files_;
    std::filesystem::path none_;
};

}  // namespace

std::unique_ptr<FileBackend> memoryFiles() {
    return std::make_unique<MemoryFiles>();
}

}  // namespace tarvel
