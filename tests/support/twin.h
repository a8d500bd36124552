// The plug-in twice: the native build on one simulated host and the deployable file on the
// emulated ARM926 on another, each with a file system of its own, given the same steps. Every
// step must come out the same on both (result, record, console, beeps, files), and neither may
// break a host rule; what differs is named, so that a failing case says what the instruction
// set, the compiler or the C library changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "support/config_file.h"
#include "support/run_program.h"

namespace support {

class Twin {
  public:
    // `native` starts the native side on its host (loads the module, or starts linked code with
    // its state put back) and says whether it could;
    // the deployable side is the file at `deployable`. Both start from `file` as the
    // configuration file (none when empty).
    using StartNative = std::function<bool(tarvel::Host&)>;
    Twin(const std::filesystem::path& deployable, StartNative native,
         const std::optional<std::string>& file)
        : startNative_(std::move(native)) {
        // The native side's host comes last: the native plug-in's service calls go to the
        // newest host, the emulated one's to its own.
        emulated_ = std::make_unique<tarvel::Host>();
        native_ = std::make_unique<tarvel::Host>();
        for (tarvel::Host* host : {emulated_.get(), native_.get()}) {
            placeConfigFile(*host, file);
        }
        if (!emulated_->load(deployable)) {
            difference_ = "the deployable file does not load: " + emulated_->lastError();
            return;
        }
        if (!startNative_(*native_)) {
            difference_ = "the native plug-in does not start: " + native_->lastError();
            return;
        }
        compare("start", emulated_->initResult(), native_->initResult());
    }

    // Both sides start again from `file` as the only file of their file systems, with no
    // faults set: a scanner restart after the file was written from outside.
    void startFrom(const std::optional<std::string>& file) {
        if (!difference_.empty()) {
            return;
        }
        for (tarvel::Host* host : {emulated_.get(), native_.get()}) {
            for (const auto& [name, bytes] : files(*host)) {
                host->removeFile(name);
            }
            placeConfigFile(*host, file);
            host->faults = {};
        }
        restart();
    }

    // The next allocation request numbered `n` fails on both sides (0: none).
    void failAllocation(int n) {
        emulated_->faults.failAllocation = n;
        native_->faults.failAllocation = n;
    }

    // Empty while both sides agree; else what differed first.
    const std::string& difference() const { return difference_; }
    tarvel::Host& emulated() { return *emulated_; }
    tarvel::Host& native() { return *native_; }

    void edit(const std::vector<std::uint16_t>& units) {
        if (!difference_.empty()) {
            return;
        }
        const tarvel::EditResult e = emulated_->dataEdit(units);
        const tarvel::EditResult n = native_->dataEdit(units);
        if (e.length != n.length || e.data != n.data || e.untouched != n.untouched) {
            difference_ = "scan: the record differs (length " + std::to_string(e.length) +
                          " emulated, " + std::to_string(n.length) + " native)";
        }
        compare("scan", e.result, n.result);
    }

    void programming(const std::string& text) {
        if (difference_.empty()) {
            const std::int32_t e = emulated_->programmingBarcode(text);
            compare("menu", e, native_->programmingBarcode(text));
        }
    }

    void version() {
        if (difference_.empty()) {
            const std::int32_t e = emulated_->getVersion(0);
            compare("version", e, native_->getVersion(0));
        }
    }

    void restart() {
        if (!difference_.empty()) {
            return;
        }
        // The native side starts as it started first: a module is loaded afresh, linked code
        // has its state put back.
        if (!emulated_->restart() || !startNative_(*native_)) {
            difference_ = "restart: a side did not start again";
            return;
        }
        compare("restart", emulated_->initResult(), native_->initResult());
    }

    // Every file of the file system, by name.
    static std::map<std::string, std::string> files(const tarvel::Host& host) {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(host.fsDir())) {
            out[entry.path().filename().string()] = readFile(entry.path());
        }
        return out;
    }

  private:
    void compare(const std::string& step, std::int32_t emulatedResult, std::int32_t nativeResult) {
        if (!difference_.empty()) {
            return;
        }
        const std::vector<std::string> ev = emulated_->takeViolations();
        const std::vector<std::string> nv = native_->takeViolations();
        if (!ev.empty() || !nv.empty()) {
            difference_ = step + ": a host rule broken: " +
                          (ev.empty() ? "native: " + nv.front() : "emulated: " + ev.front());
        } else if (emulatedResult != nativeResult) {
            difference_ = step + ": result " + std::to_string(emulatedResult) + " emulated, " +
                          std::to_string(nativeResult) + " native";
        } else if (emulated_->takeConsole() != native_->takeConsole()) {
            difference_ = step + ": the console differs";
        } else if (emulated_->takeBeeps() != native_->takeBeeps()) {
            difference_ = step + ": the beeps differ";
        } else if (files(*emulated_) != files(*native_)) {
            difference_ = step + ": the files differ";
        }
    }

    StartNative startNative_;
    std::unique_ptr<tarvel::Host> emulated_;
    std::unique_ptr<tarvel::Host> native_;
    std::string difference_;
};

}  // namespace support
