// Fuzz target for the run-time readers of the general model: an arbitrary
// byte string, split at the byte 0xFF, is a description, then the level-2
// file, the kind-R file and the kind-C file of its shape (a part that is not
// there leaves its file absent). A description that is refused, or whose
// shape is the first model's, is not an input of this target. The files are
// written under the shape's names into a private scratch folder and read
// through mlfs_data_read, as the front ends read a run's files; data that
// reads is fitted for two passes from identity covariances, and every
// result getter is called.
//
// The reading either succeeds or fails with MLFS_ERROR_INPUT and one of the
// readers' messages; the fit and the getters end as fit_outcome.h allows.
// Anything else, and any sanitizer report, is a finding.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fit_outcome.h"
#include "mlfs/mlfs.h"

namespace {

constexpr const char* kTarget = "general readers";
constexpr unsigned char kSeparator = 0xFF;
std::string g_scratch;  // the private folder of the files, gone when the fuzzer ends

void must(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::abort();
    }
}

void clear_scratch() {
    DIR* dir = ::opendir(g_scratch.c_str());
    must(dir != nullptr, "opendir");
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    for (const auto& n : names) must(::unlink((g_scratch + "/" + n).c_str()) == 0, "unlink");
}

void remove_scratch() {
    if (g_scratch.empty()) return;
    clear_scratch();
    ::rmdir(g_scratch.c_str());
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    // A name longer than the file system takes leaves the file absent, for
    // the reader to refuse.
    if (fd < 0 && errno == ENAMETOOLONG) return;
    must(fd >= 0, "open input");
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        must(n > 0, "write input");
        data += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mlfs-fuzz-readers-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    must(::mkdtemp(buf.data()) != nullptr, "mkdtemp");
    g_scratch = buf.data();
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parts: description, L2, L1R, then everything after is L1C.
    std::vector<std::pair<size_t, size_t>> parts;  // begin, end
    size_t start = 0;
    while (parts.size() < 4) {
        size_t end = size;
        if (parts.size() < 3) {
            const void* sep = std::memchr(data + start, kSeparator, size - start);
            if (sep != nullptr) end = static_cast<size_t>(static_cast<const uint8_t*>(sep) - data);
        }
        parts.emplace_back(start, end);
        if (end == size) break;
        start = end + 1;
    }
    const std::string text(reinterpret_cast<const char*>(data) + parts[0].first, parts[0].second - parts[0].first);
    if (text.find('\0') != std::string::npos) return -1;
    mlfs_shape* shape = nullptr;
    mlfs_error* error = nullptr;
    if (mlfs_shape_from_text("fuzz.profile", text.c_str(), &shape, &error) != MLFS_OK) {
        mlfs_error_free(error);
        return -1;
    }
    if (mlfs_shape_size(shape, "general") != 1) {
        mlfs_shape_free(shape);
        return -1;
    }

    clear_scratch();
    const char* kinds[3] = {"L2", "L1R", "L1C"};
    std::string paths[3];
    for (int k = 0; k < 3; ++k) {
        const char* name = mlfs_shape_file(shape, kinds[k]);
        if (name == nullptr) continue;  // no kind C
        // The parser admits plain names only; the files stay in the scratch folder.
        if (std::strchr(name, '/') != nullptr || std::strcmp(name, "..") == 0)
            fuzz::finding(kTarget, std::string("a data file name that leaves its folder: ") + name);
        paths[k] = g_scratch + "/" + name;
        if (static_cast<size_t>(k + 1) < parts.size())
            write_file(paths[k], data + parts[k + 1].first, parts[k + 1].second - parts[k + 1].first);
    }

    mlfs_data* d = nullptr;
    const mlfs_status s = mlfs_data_read(shape, paths[0].c_str(), paths[1].c_str(),
                                         paths[2].empty() ? nullptr : paths[2].c_str(), 1, &d, &error);
    fuzz::report("mlfs_data_read", s, error);
    if (s == MLFS_OK) {
        if (d == nullptr) fuzz::finding(kTarget, "mlfs_data_read succeeded without data");
        if (mlfs_data_count(d, "J") < 1 || mlfs_data_count(d, "NR") < 0 || mlfs_data_count(d, "NC") < 0)
            fuzz::finding(kTarget, "counts out of range");
        fuzz::short_fit(kTarget, shape, d, fuzz::plain_start(shape));
    } else {
        fuzz::check_failure(kTarget, "mlfs_data_read", s, error, {MLFS_ERROR_INPUT});
        if (d != nullptr) fuzz::finding(kTarget, "mlfs_data_read failed but gave data");
    }
    mlfs_error_free(error);
    mlfs_data_free(d);
    mlfs_shape_free(shape);
    clear_scratch();
    return 0;
}
