// Plug-in code running natively in the host's process, loaded with dlopen or linked into the
// caller: its API table is the plug-in's own PluginApis, and the record and the texts it gets
// are the host's own memory.
#include <dlfcn.h>

#include <set>

#include "loader.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// Runs plug-in code inside the host's own process, either from an opened module or through an init
// function already linked in. Both kinds share the calls that take an API table's address, look up
// one entry and call it; an empty result means that entry is null, which differs from a returned
// 0. A module passes a check against a process-wide set of keys, then dlopen, then a descriptor
// check. The object made from it owns the handle until its destructor closes it and gives the key
// back.
class NativePlugin : public LoadedPlugin {
  public:
    std::optional<std::int32_t> dataEdit(std::uint64_t apis, DataEditCall& call) override;
    std::optional<std::int32_t> processingBarcode(std::uint64_t apis,
                                                  std::vector<char>& text) override;
    std::optional<std::int32_t> getVersion(std::uint64_t apis, std::int32_t value) override;
};

class LinkedPlugin final : public NativePlugin {
  public:
    explicit LinkedPlugin(InitFunction init) : init_(init) {}
    std::int32_t start(std::uint32_t value) override { return init_(value); }
    // Only an init function was given, so there is no cleanup function to call here.
    void stop(std::uint32_t) override {}

  private:
    InitFunction init_;
};

// The address must be that of a PluginApis in this process, since callers read through the result
// at once.
const PluginApis* table(std::uint64_t apis) {
    return reinterpret_cast<const PluginApis*>(static_cast<std::uintptr_t>(apis));
}

// Modules loaded by some host, so that two hosts never share one module's state.
std::set<std::string>& loadedModules() {
    static std::set<std::string> modules;
    return modules;
}

// Resolves links and dot segments so that two spellings of one path give the same key; if that
// fails, the path as given is the key.
std::string moduleKey(const fs::path& module) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(module, error);
    return error ? module.string() : canonical.string();
}

class NativeModule final : public NativePlugin {
  public:
    NativeModule(void* handle, const PluginDescriptor* descriptor, fs::path path, std::string key,
                 Violations& violations)
        : handle_(handle),
          descriptor_(descriptor),
          path_(std::move(path)),
          key_(std::move(key)),
          violations_(violations) {
        // Uses the member, because the parameter was moved from in the initializer list.
        loadedModules().insert(key_);
    }

    ~NativeModule() override {
        ::dlclose(handle_);
        loadedModules().erase(key_);
        // RTLD_NOLOAD loads nothing and gives a handle only if the module is still resident. That
        // handle adds a reference, so it needs its own dlclose. The violations list must outlive
        // this object.
        if (void* still = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            ::dlclose(still);
            violations_.push_back("the module " + path_.string() +
                                  " stayed loaded after unloading");
        }
    }

    std::int32_t start(std::uint32_t value) override { return descriptor_->init(value); }
    void stop(std::uint32_t value) override { descriptor_->cleanup(value); }

  private:
    void* handle_;
    const PluginDescriptor* descriptor_;
    fs::path path_;
    std::string key_;
    Violations& violations_;
};

std::optional<std::int32_t> NativePlugin::dataEdit(std::uint64_t apis, DataEditCall& call) {
    const PluginApis* entries = table(apis);
    if (entries->dataEdit == nullptr) {
        return std::nullopt;
    }
    // The plug-in edits the text in place through this record; its changes to the length and
    // reserved word reach the caller only by the copies after the call.
    BarcodeRecord record{call.reserved, call.area.data(), call.length};
    const std::int32_t result = entries->dataEdit(&record);
    call.reserved = record.reserved;
    call.length = record.length;
    // A replaced data pointer is only reported, not followed: the caller's area stays the text's
    // memory.
    call.moved = record.data != call.area.data();
    return result;
}

std::optional<std::int32_t> NativePlugin::processingBarcode(std::uint64_t apis,
                                                            std::vector<char>& text) {
    const PluginApis* entries = table(apis);
    if (entries->processingBarcode == nullptr) {
        return std::nullopt;
    }
    // The count leaves out the vector's last element, so 5 elements are passed as 4; the vector
    // must not be empty.
    return entries->processingBarcode(text.data(), static_cast<std::uint32_t>(text.size() - 1));
}

std::optional<std::int32_t> NativePlugin::getVersion(std::uint64_t apis, std::int32_t value) {
    const PluginApis* entries = table(apis);
    if (entries->getVersion == nullptr) {
        return std::nullopt;
    }
    return entries->getVersion(value);
}

}  // namespace

std::unique_ptr<LoadedPlugin> linkedPlugin(InitFunction init) {
    return std::make_unique<LinkedPlugin>(init);
}

std::unique_ptr<LoadedPlugin> loadNativeModule(const fs::path& module, Violations& violations,
                                               std::string* error) {
    std::string key = moduleKey(module);
    // Must come before dlopen, which would hand back the module already loaded, with its static
    // data shared.
    if (loadedModules().count(key) != 0) {
        *error = module.string() + " is loaded by another host";
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here instead of in a later call; RTLD_LOCAL keeps
    // the module's symbols out of the lookups of others.
    void* opened = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr) {
        // Reading the message also clears it, so it is fetched once and kept.
        const char* why = ::dlerror();
        *error = "cannot load " + module.string() + ": " + (why != nullptr ? why : "?");
        return nullptr;
    }
    const auto* found = static_cast<const PluginDescriptor*>(::dlsym(opened, "_this_plugin"));
    std::string wrong = "it has no _this_plugin";
    if (found != nullptr) {
        wrong = descriptorFault(descriptorImage(*found));
    }
    // An empty text means the descriptor was accepted. Otherwise the handle has no owner yet and
    // is closed here, after which the descriptor pointer is dead.
    if (!wrong.empty()) {
        ::dlclose(opened);
        *error = module.string() + " is no plug-in for this host: " + wrong;
        return nullptr;
    }
    return std::make_unique<NativeModule>(opened, found, module, std::move(key), violations);
}

}  // namespace tarvel
