// Fuzz target for the start-up of a run: an arbitrary byte string becomes
// the three data files and the initial-value file of this build's profile
// (in that order, split at the byte 0xFF; a part that is not there leaves
// its file absent), written into a private scratch folder. The whole run
// follows, capped at a few passes: reading, sorting, pattern lists, the
// passes the data allow, and the close-down when they converge.
//
// Every input must either complete (status 0, every file closed, the result
// files written) or stop with one of the program's fatal messages: status 1,
// a console that begins with "\n" or "Double Entries" and holds a line that
// ends in '!', the seven output files empty and no result files. Anything
// else, and any sanitizer report, is a finding.
//
// A fault comes back from run_estimator as status 1 with its message on
// the console, the run's resources released as it unwound; the files and the
// parameter set a run holds are tracked through linker wraps of the calls
// that make and release them, and whatever is left is a finding.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/parameter_set.h"
#include "profile/model_profile.h"
#include "program/estimator.h"
#include "program/iteration_log.h"
#include "program/profile_names.h"

using namespace mlfs;

namespace {

// Passes run before the target stops a run that has not converged.
constexpr int kMaxPasses = 4;
constexpr unsigned char kSeparator = 0xFF;

struct PassCap {};

// What the current run holds.
struct RunState {
    bool in_run = false;
    std::vector<std::FILE*> open_files;
    bool params_live = false;
    bool passes_seen = false;
};
RunState g;

std::string g_home;     // the folder the fuzzer was started in
std::string g_scratch;  // the private folder of the runs
int g_saved_stdout = -1;
bool g_verbose = false;  // MLFS_FUZZ_VERBOSE set: print each input's outcome

// The program the target stands in for, as its messages name it.
const std::string kProgram = std::string("mlfs_") + ModelProfile::name;

const char* const kInputs[4] = {ModelProfile::file_L2, ModelProfile::file_L1R,
                                ModelProfile::file_L1C, ModelProfile::file_init};
const char* const kOutputs[7] = {ModelProfile::file_out, ModelProfile::file_alp,
                                 ModelProfile::file_sgRR, ModelProfile::file_sgCC,
                                 ModelProfile::file_v2, ModelProfile::file_S2I,
                                 ModelProfile::file_itr};
const char* const kResults[3] = {"l2res.out", "l1Rres.out", "l1Cres.out"};
constexpr const char* kConsole = "console.txt";

[[noreturn]] void finding(const char* what, const std::string& console) {
    std::fprintf(stderr, "\n*** start-up fuzz target: %s\n--- console (%zu bytes) ---\n%s\n---\n",
                 what, console.size(), console.c_str());
    std::abort();
}

void must(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::abort();
    }
}

void clear_scratch() {
    DIR* dir = ::opendir(".");
    must(dir != nullptr, "opendir");
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    for (const auto& n : names) must(::unlink(n.c_str()) == 0, "unlink");
}

void write_file(const char* name, const uint8_t* data, size_t size) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    must(fd >= 0, "open input");
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        must(n > 0, "write input");
        data += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
}

std::string read_file(const char* name) {
    std::string text;
    int fd = ::open(name, O_RDONLY);
    if (fd < 0) return text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

// -1 when the file does not exist.
long file_size(const char* name) {
    struct stat st;
    if (::stat(name, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

}  // namespace

// Linker wraps (fuzz/CMakeLists.txt passes --wrap for each): they call the
// real function and note what the run now holds.
extern "C" {
std::FILE* __real_fopen(const char* name, const char* mode);
std::FILE* __real_fdopen(int fd, const char* mode);
int __real_fclose(std::FILE* file);
void __real__ZN4mlfs11free_paramsERNS_12ParameterSetE(ParameterSet& ps);
}  // extern "C"
// The two whose symbols name the profile (fuzz/CMakeLists.txt).
void real_alloc_params(ParameterSet& ps, const Dims& dm) __asm__("__real_" MLFS_SYMBOL_ALLOC);
void real_print_iteration(const Dims& dm, Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha,
                          double logl, double newlogl, double Dpar, int iter)
    __asm__("__real_" MLFS_SYMBOL_PRINT);
void wrap_alloc_params(ParameterSet& ps, const Dims& dm) __asm__("__wrap_" MLFS_SYMBOL_ALLOC);
void wrap_print_iteration(const Dims& dm, Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha,
                          double logl, double newlogl, double Dpar, int iter)
    __asm__("__wrap_" MLFS_SYMBOL_PRINT);
extern "C" {

// The run reads its two level-1 files on two threads at once.
std::mutex g_files_mutex;

std::FILE* __wrap_fopen(const char* name, const char* mode) {
    std::FILE* file = __real_fopen(name, mode);
    std::lock_guard<std::mutex> lock(g_files_mutex);
    if (g.in_run && file != nullptr) g.open_files.push_back(file);
    return file;
}

// Output files are made with open and fdopen, under a temporary name.
std::FILE* __wrap_fdopen(int fd, const char* mode) {
    std::FILE* file = __real_fdopen(fd, mode);
    std::lock_guard<std::mutex> lock(g_files_mutex);
    if (g.in_run && file != nullptr) g.open_files.push_back(file);
    return file;
}

int __wrap_fclose(std::FILE* file) {
    if (g.in_run) {
        std::lock_guard<std::mutex> lock(g_files_mutex);
        auto it = std::find(g.open_files.begin(), g.open_files.end(), file);
        if (it == g.open_files.end()) finding("fclose of a file the run did not open", "");
        g.open_files.erase(it);
    }
    return __real_fclose(file);
}


void __wrap__ZN4mlfs11free_paramsERNS_12ParameterSetE(ParameterSet& ps) {
    __real__ZN4mlfs11free_paramsERNS_12ParameterSetE(ps);
    g.params_live = false;
}

}  // extern "C"

void wrap_alloc_params(ParameterSet& ps, const Dims& dm) {
    real_alloc_params(ps, dm);
    g.params_live = true;
}

void wrap_print_iteration(const Dims& dm, Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha,
                          double logl, double newlogl, double Dpar, int iter) {
    g.passes_seen = true;
    if (iter >= kMaxPasses) throw PassCap{};
    real_print_iteration(dm, sgRR, sgCC, v2, alpha, logl, newlogl, Dpar, iter);
}

// The private folder goes when the fuzzer ends.
void remove_scratch() {
    if (g_scratch.empty() || ::chdir(g_scratch.c_str()) != 0) return;
    clear_scratch();
    if (::chdir(g_home.c_str()) == 0) ::rmdir(g_scratch.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char cwd[4096];
    must(::getcwd(cwd, sizeof cwd) != nullptr, "getcwd");
    g_home = cwd;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/mlfs-fuzz-" + ModelProfile::name + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    must(::mkdtemp(buf.data()) != nullptr, "mkdtemp");
    g_scratch = buf.data();
    std::atexit(remove_scratch);
    g_verbose = std::getenv("MLFS_FUZZ_VERBOSE") != nullptr;
    // One thread: with a second one the two fight over the coverage
    // counters and the target runs tens of times slower. The threaded paths
    // are checked by the ThreadSanitizer build of the tests.
    ::setenv("MLFS_THREADS", "1", 0);
    g_saved_stdout = ::dup(1);
    must(g_saved_stdout >= 0, "dup");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    must(::chdir(g_scratch.c_str()) == 0, "chdir scratch");
    clear_scratch();

    // Split at the separator: L2, L1R, L1C, then the rest is the init file.
    size_t start = 0;
    for (int part = 0; part < 4 && start <= size; ++part) {
        size_t end = size;
        if (part < 3) {
            const void* sep = std::memchr(data + start, kSeparator, size - start);
            if (sep != nullptr) end = static_cast<size_t>(static_cast<const uint8_t*>(sep) - data);
        }
        write_file(kInputs[part], data + start, end - start);
        if (end == size) break;
        start = end + 1;
    }

    std::fflush(stdout);
    int fd = ::open(kConsole, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    must(fd >= 0, "open console");
    must(::dup2(fd, 1) == 1, "dup2 console");
    ::close(fd);

    enum class Outcome { completed, capped, fatal } outcome = Outcome::completed;
    int status = -1;
    g = RunState{};
    g.in_run = true;
    try {
        status = run_estimator(kDims, profile_run_names(), kProgram.c_str());
        if (status != 0) outcome = Outcome::fatal;
    } catch (const PassCap&) {
        outcome = Outcome::capped;
    }
    g.in_run = false;
    std::fflush(stdout);
    must(::dup2(g_saved_stdout, 1) == 1, "dup2 stdout");

    // However it ended, the run has released what it held.
    bool files_left_open = !g.open_files.empty();
    for (std::FILE* f : g.open_files) __real_fclose(f);
    bool params_left = g.params_live;
    bool passes_seen = g.passes_seen;
    g = RunState{};

    std::string console = read_file(kConsole);
    if (g_verbose) {
        static const char* const kNames[] = {"completed", "stopped after the pass cap", "fatal"};
        std::string line;  // the last console line that ends in '!'
        size_t end = console.rfind("!\n");
        if (outcome == Outcome::fatal && end != std::string::npos) {
            size_t begin = end == 0 ? std::string::npos : console.rfind('\n', end - 1);
            begin = begin == std::string::npos ? 0 : begin + 1;
            line = ": " + console.substr(begin, end + 1 - begin);
        }
        std::fprintf(stderr, "outcome: %s%s\n", kNames[static_cast<int>(outcome)], line.c_str());
    }
    if (files_left_open) finding("the run left a file open", console);
    if (params_left) finding("the run did not release the parameter set", console);
    switch (outcome) {
        case Outcome::completed:
            if (status != 0) finding("run returned a status other than 0", console);
            if (!passes_seen) finding("completed without a pass: are the wraps linked?", console);

            for (const char* r : kResults)
                if (file_size(r) < 0) finding("completed run wrote no result file", console);
            break;
        case Outcome::capped:
            break;
        case Outcome::fatal: {
            if (status != 1) finding("fatal stop with a status other than 1", console);
            std::string_view c = console;
            bool starts = c.substr(0, 1) == "\n" || c.substr(0, 14) == "Double Entries";
            if (!starts) finding("fatal message does not begin with \\n or Double Entries", console);
            if (c.find("!\n") == std::string_view::npos)
                finding("fatal stop without a message line ending in '!'", console);
            if (c.find("Cannot create output file") == std::string_view::npos &&
                c.find("Cannot write output file") == std::string_view::npos) {
                for (const char* o : kOutputs)
                    if (file_size(o) != 0) finding("output file missing or not empty after a fatal stop", console);
                for (const char* r : kResults)
                    if (file_size(r) >= 0) finding("result file written by a run that stopped", console);
            }
            break;
        }
    }
    clear_scratch();
    must(::chdir(g_home.c_str()) == 0, "chdir home");
    return 0;
}
