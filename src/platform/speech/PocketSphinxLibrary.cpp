#include "platform/speech/PocketSphinxLibrary.h"

#include <dlfcn.h>
#include <pocketsphinx.h>

#include <type_traits>

namespace ondrel::platform {

namespace {

// The table must say exactly what the headers say, or a call through it would
// pass its arguments wrongly.
#define ONDREL_SAME_TYPE(name) \
    static_assert(std::is_same_v<decltype(PocketSphinxLibrary::name), decltype(&::name)>, #name)
ONDREL_SAME_TYPE(ps_args);
ONDREL_SAME_TYPE(cmd_ln_init);
ONDREL_SAME_TYPE(cmd_ln_free_r);
ONDREL_SAME_TYPE(ps_init);
ONDREL_SAME_TYPE(ps_free);
ONDREL_SAME_TYPE(ps_lookup_word);
ONDREL_SAME_TYPE(ps_set_kws);
ONDREL_SAME_TYPE(ps_set_search);
ONDREL_SAME_TYPE(ps_start_utt);
ONDREL_SAME_TYPE(ps_end_utt);
ONDREL_SAME_TYPE(ps_process_raw);
ONDREL_SAME_TYPE(ps_get_hyp);
#undef ONDREL_SAME_TYPE

}  // namespace

const PocketSphinxLibrary* PocketSphinxLibrary::shared(std::string* error) {
    // Never unloaded, not even at exit: a recogniser that outlives the statics
    // would otherwise call into unmapped code.
    static std::string loadError;
    static const PocketSphinxLibrary* const library = load(kSoname, &loadError).release();
    if (!library && error) {
        *error = loadError;
    }
    return library;
}

std::unique_ptr<PocketSphinxLibrary> PocketSphinxLibrary::load(const std::string& soname,
                                                               std::string* error) {
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* why = ::dlerror();
            *error = "cannot load " + soname + (why ? std::string(": ") + why : std::string());
        }
        return nullptr;
    }
    std::unique_ptr<PocketSphinxLibrary> library(new PocketSphinxLibrary(handle));
    bool complete = true;
    // dlsym on the handle also searches the libraries it depends on, which is where
    // sphinxbase's cmd_ln_* come from.
    auto resolve = [&](auto& slot, const char* name) {
        if (!complete) {
            return;
        }
        void* symbol = ::dlsym(handle, name);
        if (!symbol) {
            complete = false;
            if (error) {
                *error = soname + " has no function " + name;
            }
            return;
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
#define ONDREL_RESOLVE(name) resolve(library->name, #name)
    ONDREL_RESOLVE(ps_args);
    ONDREL_RESOLVE(cmd_ln_init);
    ONDREL_RESOLVE(cmd_ln_free_r);
    ONDREL_RESOLVE(ps_init);
    ONDREL_RESOLVE(ps_free);
    ONDREL_RESOLVE(ps_lookup_word);
    ONDREL_RESOLVE(ps_set_kws);
    ONDREL_RESOLVE(ps_set_search);
    ONDREL_RESOLVE(ps_start_utt);
    ONDREL_RESOLVE(ps_end_utt);
    ONDREL_RESOLVE(ps_process_raw);
    ONDREL_RESOLVE(ps_get_hyp);
#undef ONDREL_RESOLVE
    return complete ? std::move(library) : nullptr;
}

PocketSphinxLibrary::~PocketSphinxLibrary() {
    ::dlclose(handle_);
}

}  // namespace ondrel::platform
