// The file services: descriptors, open modes, names and injected faults over a backend.
#include "files.h"

#include <algorithm>
#include <limits>

namespace tarvel {
namespace {

// Numbers 0 to 2 are never entered in the table, so a request that names one of them here is
// refused as not open.
constexpr std::int32_t FirstDescriptor = 3;
constexpr std::size_t MaxOpenFiles = 16;
constexpr std::size_t MaxPathBytes = 256;

}  // namespace

// Only the exact names "." and ".." and names holding a slash are turned away: "a/b" fails, while
// "..a" passes.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

Files::Files(std::unique_ptr<FileBackend> backend, Faults& faults)
    : backend_(std::move(backend)), faults_(faults) {}

// A file opened in the excluded mode is answered just like a missing one. Callers compare the
// result with open_.end() and return the refusal as it stands. The iterator stays good until its
// entry is erased, since open_ is a std::map.
Files::OpenFiles::iterator Files::opened(Request& request, std::int32_t* refusal, const char* use,
                                         std::optional<std::uint32_t> notWith) {
    const std::int32_t descriptor = request.signedWord(argWord(arg::Descriptor));
    const auto file = open_.find(descriptor);
    if (file == open_.end() || (notWith && file->second.flags == *notWith)) {
        *refusal = request.refuse("descriptor " + std::to_string(descriptor) + " is not open" + use,
                                  error_word::BadDescriptor);
        return open_.end();
    }
    return file;
}

std::int32_t Files::open(Request& request) {
    const std::uint64_t path = request.address(argWord(arg::OpenPath));
    const std::uint32_t flags = request.word(argWord(arg::OpenFlags));
    const std::uint32_t mode = request.word(argWord(arg::OpenMode));
    if (path == 0) {
        return request.refuse("no file name");
    }
    const std::optional<std::string> name = readText(request.space(), path, MaxPathBytes);
    if (!name) {
        return request.refuse("a file name without an end within 256 bytes");
    }
    if (!plainFileName(*name)) {
        return request.refuse(
            "file name \"" + *name + "\" is not a plain name in the file directory",
            error_word::NoEntry);
    }
    if (mode != open_flags::Mode) {
        return request.refuse("mode " + std::to_string(mode) + " (only 438 is used)");
    }
    // The argument checks above come first, so a malformed name or mode is refused even while the
    // power is off.
    if (!powered_) {
        return request.fail(error_word::Io);
    }
    bool refused = false;
    // Besides picking the injected fault for the mode, this keeps any other flags from reaching
    // the backend.
    switch (flags) {
        case open_flags::Read:
            refused = faults_.failOpenRead;
            break;
        case open_flags::WriteCreateTruncate:
            refused = faults_.failOpenWrite;
            break;
        case open_flags::ReadWrite:
            refused = faults_.failOpenReadwrite;
            break;
        default:
            return request.refuse("open flags " + std::to_string(flags));
    }
    if (refused) {
        return request.fail(error_word::Denied);
    }
    // Checked before the backend is called, because opening for writing would already have created
    // or emptied the file.
    if (open_.size() >= MaxOpenFiles) {
        return request.fail(error_word::TooManyFiles);
    }
    // Preset, so that a backend that returns nullptr without setting a word still yields an error.
    std::uint32_t error = error_word::Denied;
    std::unique_ptr<OpenFile> file = backend_->open(*name, flags, &error);
    if (file == nullptr) {
        return request.fail(error);
    }
    // With 3, 4 and 6 open this gives 5. At most 15 files are open at this point, so the search
    // ends at 18 at the latest.
    std::int32_t descriptor = FirstDescriptor;
    while (open_.count(descriptor) != 0) {
        ++descriptor;
    }
    open_[descriptor] = Descriptor{std::move(file), flags, *name};
    return descriptor;
}

std::int32_t Files::read(Request& request) {
    const std::uint32_t count = request.word(argWord(arg::FileCount));
    std::int32_t refusal = 0;
    const auto file = opened(request, &refusal, " for reading", open_flags::WriteCreateTruncate);
    if (file == open_.end()) {
        return refusal;
    }
    std::uint8_t* buffer = request.buffer(argWord(arg::FileBuffer), count);
    if (buffer == nullptr) {
        return request.refuseBuffer(argWord(arg::FileBuffer), count);
    }
    if (!powered_) {
        return request.fail(error_word::Io);
    }
    // Refused requests and those without power have returned by now and do not count. With
    // failRead at 2, the first read to get here passes and the second fails before the backend is
    // asked.
    if (fires(faults_.failRead)) {
        return request.fail(error_word::Io);
    }
    const long got = file->second.file->read(buffer, count);
    if (got < 0) {
        return request.fail(error_word::Io);
    }
    return static_cast<std::int32_t>(got);
}

std::int32_t Files::write(Request& request) {
    const std::uint32_t count = request.word(argWord(arg::FileCount));
    const std::uint8_t* bytes = request.buffer(argWord(arg::FileBuffer), count);
    if (bytes == nullptr) {
        return request.refuseBuffer(argWord(arg::FileBuffer), count);
    }
    std::int32_t refusal = 0;
    const auto file = opened(request, &refusal, " for writing", open_flags::Read);
    if (file == open_.end()) {
        return refusal;
    }
    if (!powered_) {
        return request.fail(error_word::Io);
    }
    if (fires(faults_.failWrite)) {
        return request.fail(error_word::Io);
    }
    std::size_t moving = count;
    // The counter is tested first, so it runs down even when shortWriteBytes is negative and the
    // write stays whole. The minimum means a write is never lengthened.
    if (fires(faults_.shortWrite) && faults_.shortWriteBytes >= 0) {
        moving = std::min<std::size_t>(moving, static_cast<std::size_t>(faults_.shortWriteBytes));
    }
    bool powerLost = false;
    // The budget is charged after any shortening. With 10 left, a write of 6 leaves 4, and another
    // 6 then moves 4 and loses the power. A write of exactly 4 would leave 0 with the power still
    // on, until the next write that has bytes to move.
    if (faults_.writeBudget >= 0) {
        const auto budget = static_cast<std::size_t>(faults_.writeBudget);
        if (moving > budget) {
            moving = budget;
            powerLost = true;
        }
        faults_.writeBudget -= static_cast<long>(moving);
    }
    // Switched off before the backend write, so the loss holds even if that write fails. The last
    // bytes still go out below, as the power is not tested again.
    if (powerLost) {
        powered_ = false;
        faults_.writeBudget = -1;
    }
    // An empty write skips the backend and answers 0, unless a fault fired earlier.
    if (moving != 0 && file->second.file->write(bytes, moving) != static_cast<long>(moving)) {
        return request.fail(error_word::Io);
    }
    if (powerLost) {
        return request.fail(error_word::NoSpace);
    }
    return static_cast<std::int32_t>(moving);
}

std::int32_t Files::seek(Request& request) {
    const std::int32_t offset = request.signedWord(argWord(arg::SeekOffset));
    const std::uint32_t origin = request.word(argWord(arg::SeekOrigin));
    std::int32_t refusal = 0;
    const auto file = opened(request, &refusal);
    if (file == open_.end()) {
        return refusal;
    }
    // The origin is read unsigned, so a negative one turns up as a large number and is refused
    // here too.
    if (origin > 2) {
        return request.refuse("origin " + std::to_string(origin));
    }
    if (!powered_) {
        return request.fail(error_word::Io);
    }
    const long long position = file->second.file->seek(offset, static_cast<int>(origin));
    if (position < 0) {
        return request.fail(error_word::Invalid);
    }
    // A position past 2 GiB cannot be answered.
    if (position > std::numeric_limits<std::int32_t>::max()) {
        // 2147483647 is the last position that fits the answer. The file has already moved by now
        // and is not moved back.
        return request.fail(error_word::Overflow);
    }
    return static_cast<std::int32_t>(position);
}

std::int32_t Files::close(Request& request) {
    std::int32_t refusal = 0;
    const auto file = opened(request, &refusal);
    if (file == open_.end()) {
        return refusal;
    }
    // Without power the descriptor is gone all the same, and nothing more reaches the file.
    const bool closed = file->second.file->close();
    // Erasing ends the iterator's life, so the result of closing is taken beforehand.
    open_.erase(file);
    if (!powered_) {
        return request.fail(error_word::Io);
    }
    // The counter is on the left so that it counts this close even when the backend's own close
    // failed.
    if (fires(faults_.failClose) || !closed) {
        return request.fail(error_word::Io);
    }
    return 0;
}

std::int32_t Files::status(Request& request) {
    std::int32_t refusal = 0;
    const auto file = opened(request, &refusal);
    if (file == open_.end()) {
        return refusal;
    }
    std::uint8_t* word = request.bytes(argWord(arg::StatusSize), sizeof(std::uint32_t));
    if (word == nullptr) {
        return request.refuse("no word for the size");
    }
    if (!powered_) {
        return request.fail(error_word::Io);
    }
    const long long fileSize = file->second.file->size();
    // Tested before the unsigned comparison below, where -1 would become a huge size and be
    // reported as an overflow.
    if (fileSize < 0) {
        return request.fail(error_word::Io);
    }
    if (static_cast<unsigned long long>(fileSize) > std::numeric_limits<std::uint32_t>::max()) {
        return request.fail(error_word::Overflow);
    }
    // Written only on success; on every failure above, the plug-in's word keeps its old value.
    setLittleEndianWord(word, 0, static_cast<std::uint32_t>(fileSize));
    return 0;
}

std::vector<std::pair<std::int32_t, std::string>> Files::closeAll() {
    std::vector<std::pair<std::int32_t, std::string>> wereOpen;
    // Goes by ascending descriptor. Close results are ignored, and neither the power nor failClose
    // plays a part.
    for (auto& [descriptor, open] : open_) {
        wereOpen.emplace_back(descriptor, open.name);
        open.file->close();
    }
    open_.clear();
    return wereOpen;
}

}  // namespace tarvel
