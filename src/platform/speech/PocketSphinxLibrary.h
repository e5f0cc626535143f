#pragma once

#include <cstddef>
#include <memory>
#include <string>

// PocketSphinx's own types, only ever handled through pointers.
struct arg_s;
struct cmd_ln_s;
struct ps_decoder_s;

namespace ondrel::platform {

// The functions of PocketSphinx (and of sphinxbase below it) that keyword spotting
// needs, resolved at run time. Ondrel does not link the library: it loads it with
// dlopen, so that the program starts and runs, without spoken commands, on a machine
// where the library is not installed. The table's types are checked against the
// library's own headers when this builds.
class PocketSphinxLibrary {
public:
    // The ABI the table is written against: Debian 12's 0.8+5prealpha.
    static constexpr const char* kSoname = "libpocketsphinx.so.3";

    // The process's copy of kSoname, loaded on first use and kept until the process
    // ends. Null, with `error` saying why, when it cannot be loaded. Any thread.
    static const PocketSphinxLibrary* shared(std::string* error = nullptr);

    // Loads `soname` and resolves every function of the table. Null, with `error`
    // naming the library or the missing function, when either fails.
    static std::unique_ptr<PocketSphinxLibrary> load(const std::string& soname,
                                                     std::string* error = nullptr);
    ~PocketSphinxLibrary();
    PocketSphinxLibrary(const PocketSphinxLibrary&) = delete;
    PocketSphinxLibrary& operator=(const PocketSphinxLibrary&) = delete;

    // Named as in the library; see its headers for what each does.
    const arg_s* (*ps_args)() = nullptr;
    cmd_ln_s* (*cmd_ln_init)(cmd_ln_s* config, const arg_s* definitions, int strict, ...) = nullptr;
    int (*cmd_ln_free_r)(cmd_ln_s* config) = nullptr;
    ps_decoder_s* (*ps_init)(cmd_ln_s* config) = nullptr;
    int (*ps_free)(ps_decoder_s* decoder) = nullptr;
    // The result is the library's malloc'ed string, or null: free() it.
    char* (*ps_lookup_word)(ps_decoder_s* decoder, const char* word) = nullptr;
    int (*ps_set_kws)(ps_decoder_s* decoder, const char* name, const char* file) = nullptr;
    int (*ps_set_search)(ps_decoder_s* decoder, const char* name) = nullptr;
    int (*ps_start_utt)(ps_decoder_s* decoder) = nullptr;
    int (*ps_end_utt)(ps_decoder_s* decoder) = nullptr;
    int (*ps_process_raw)(ps_decoder_s* decoder, const short* samples, std::size_t count,
                          int noSearch, int fullUtterance) = nullptr;
    const char* (*ps_get_hyp)(ps_decoder_s* decoder, int* bestScore) = nullptr;

private:
    explicit PocketSphinxLibrary(void* handle) : handle_(handle) {}

    void* handle_;
};

}  // namespace ondrel::platform
