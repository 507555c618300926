/*
 * Finds a presenter's module beside the platform library, opens it and calls its entry to make the
 * presenter. ModuleFolder() gives the folder, Open() loads the file and looks up the entry, and
 * LoadPresenter() keeps the outcome for the life of the process. A failure on the way becomes a
 * sentence in Loaded, which UnavailablePresenter hands on through Error().
 */
#include "present/PresenterModule.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace platform::present {

namespace {

using CreateFunction = decltype(&lumitick_create_presenter);
// Looked up by dlsym() as text, so it must stay the same as the name declared extern "C".
constexpr const char kEntry[] = "lumitick_create_presenter";

// A presenter that could not be made: it says why and does not run.
class UnavailablePresenter : public Presenter {
public:
    explicit UnavailablePresenter(std::string error) : fError(std::move(error)) {}
    status_t InitCheck() const override { return B_ERROR; }
    const char* Error() const override { return fError.c_str(); }
    StopReason Run() override { return StopReason::kClosed; }

private:
    std::string fError;
};

// Where the modules lie: the folder libplatform.so was loaded from ("" when unknown).
std::string ModuleFolder()
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded. It still adds a reference,
    // which dlclose() below gives back.
    void* platform = dlopen(PLATFORM_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
    if (platform == NULL)
        return "";
    link_map* map = NULL;
    std::string folder;
    if (dlinfo(platform, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name != NULL) {
        folder = map->l_name;
        const size_t slash = folder.rfind('/');
        // "/opt/lib/libplatform.so" becomes "/opt/lib"; a name without a slash becomes ".".
        folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    }
    dlclose(platform);
    return folder;
}

struct Loaded {
    CreateFunction create = NULL;
    std::string error;
};

Loaded Open(const PresenterModule& module)
{
    Loaded loaded;
    const std::string prefix = std::string(module.prefix) + ": ";
    const std::string folder = ModuleFolder();
    if (folder.empty()) {
        loaded.error = prefix + "cannot find where " PLATFORM_LIBRARY " was loaded from";
        return loaded;
    }
    const std::string path = folder + "/" + module.file;
    // RTLD_NOW makes a missing symbol fail here, where it can be reported, and not in the middle
    // of a run.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        loaded.error = prefix + "cannot load the " + module.what + ": " + dlerror();
        return loaded;
    }
    loaded.create = reinterpret_cast<CreateFunction>(dlsym(handle, kEntry));
    if (loaded.create == NULL)
        loaded.error = prefix + path + " has no " + kEntry;
    return loaded;
}

} // namespace

std::unique_ptr<Presenter> LoadPresenter(const PresenterModule& module,
                                         const PresenterOptions& options)
{
    static std::mutex lock;
    static std::map<std::string, Loaded> modules;
    Loaded loaded;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Failures are kept too: a module that did not open is not tried again in this process.
        // The lock is held during Open(), so two threads cannot both open it.
        auto found = modules.find(module.file);
        if (found == modules.end())
            found = modules.emplace(module.file, Open(module)).first;
        loaded = found->second;
    }
    if (loaded.create == NULL)
        return std::make_unique<UnavailablePresenter>(loaded.error);
    return std::unique_ptr<Presenter>(loaded.create(&options));
}

} // namespace platform::present
