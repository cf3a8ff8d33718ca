// Fuzz target for the description parser: an arbitrary byte string is the
// text of a profile description, parsed by the core (parse_profile_description,
// every byte, NULs included) and through the C interface
// (mlfs_shape_from_text, the text up to its first NUL).
//
// Each must either accept the text or refuse it with a message that begins
// with the file's name, the core with a Fault and the C
// interface with MLFS_ERROR_INPUT; on text without a NUL the two give the
// same answer. An accepted shape's sizes must hold together as the header
// states (include/mlfs/mlfs.h, mlfs_shape_size). Anything else, and any
// sanitizer report, is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mlfs/mlfs.h"
#include "matrix/fault.h"
#include "profile/description.h"

namespace {

constexpr const char* kName = "fuzz.profile";

[[noreturn]] void finding(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "\n*** description fuzz target: %s\n--- text (%zu bytes) ---\n%s\n---\n",
                 what.c_str(), text.size(), text.c_str());
    std::abort();
}

bool begins_with_name(const std::string& message) {
    const std::string head = std::string(kName) + ":";
    return message.compare(0, head.size(), head) == 0;
}

bool plain_file_name(const char* s) {
    if (s == nullptr || *s == '\0') return false;
    if (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) return false;
    return std::strchr(s, '/') == nullptr;
}

// The sizes of an accepted shape, against the relations the header states.
void check_sizes(const mlfs_shape* shape, const std::string& text) {
    auto size = [&](const char* name) { return mlfs_shape_size(shape, name); };
    const int nY2 = size("nY2"), nYR = size("nYR"), nYC = size("nYC");
    const int nW2 = size("nW2"), nZR = size("nZR"), nDR = size("nDR");
    const int nZC = size("nZC"), nDC = size("nDC");
    if (nY2 < 0 || nY2 > 4 || nYR < 1 || nYR > 4 || nYC < 0 || nYC > 4) finding("outcome counts out of range", text);
    if (nW2 < 0 || nW2 > 20 || nZR < 0 || nZR > 8 || nZC < 0 || nZC > 8 || nDR < 0 || nDR > 50 || nDC < 0 ||
        nDC > 50)
        finding("covariate counts out of range", text);
    const int qR = size("qR"), qC = size("qC"), d2 = size("d2");
    if (qR != nYR * (1 + nZR) || qC != nYC * (1 + nZC) || d2 != qR + qC + nY2)
        finding("qR, qC or d2 do not follow from the counts", text);
    const int nv2 = size("nv2"), nsR = size("nsR"), nsC = size("nsC"), nalpha = size("nalpha");
    if (nv2 != d2 * (d2 + 1) / 2 || nsR != nYR * (nYR + 1) / 2 || nsC != nYC * (nYC + 1) / 2)
        finding("nv2, nsR or nsC do not follow from the orders", text);
    if (nalpha < 0 || size("npar") != nalpha + nv2 + nsR + nsC) finding("npar is not the sum of its parts", text);
    const bool first_model = nY2 == 1 && nYR == 1 && nYC == 1 && nDR > 0 && nDC > 0;
    if (size("general") != (first_model ? 0 : 1)) finding("general does not say which model the shape is", text);
    if (size("no such size") != -1) finding("an unknown size is not -1", text);
    if (!plain_file_name(mlfs_shape_file(shape, "L2")) || !plain_file_name(mlfs_shape_file(shape, "L1R")))
        finding("a data file name that is not a plain name", text);
    const char* c = mlfs_shape_file(shape, "L1C");
    if (nYC == 0 ? c != nullptr : !plain_file_name(c)) finding("the kind-C file name does not fit nYC", text);
    if (mlfs_shape_file(shape, "L3") != nullptr) finding("a file for an unknown kind", text);
    const char* name = mlfs_shape_name(shape);
    if (name == nullptr || *name == '\0') finding("an accepted shape without a name", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    bool core_ok = true;
    std::string core_message;
    try {
        (void)mlfs::parse_profile_description(kName, text);
    } catch (const mlfs::Fault& e) {
        core_ok = false;
        core_message = e.what();
        if (!begins_with_name(core_message)) finding("core message without the file's name: " + core_message, text);
    }

    const std::string up_to_nul = text.c_str();
    mlfs_shape* shape = nullptr;
    mlfs_error* error = nullptr;
    const mlfs_status s = mlfs_shape_from_text(kName, up_to_nul.c_str(), &shape, &error);
    if (s == MLFS_OK) {
        if (shape == nullptr || error != nullptr) finding("MLFS_OK without a shape, or with an error", text);
        check_sizes(shape, text);
    } else {
        if (s != MLFS_ERROR_INPUT) finding("a status other than MLFS_ERROR_INPUT", text);
        if (shape != nullptr || error == nullptr) finding("a failure with a shape, or without its error", text);
        if (mlfs_error_status(error) != s) finding("the error's status is not the one returned", text);
        if (!begins_with_name(mlfs_error_message(error)))
            finding(std::string("C message without the file's name: ") + mlfs_error_message(error), text);
    }
    if (up_to_nul.size() == text.size()) {
        if (core_ok != (s == MLFS_OK)) finding("the core and the C interface disagree", text);
        if (!core_ok && core_message != mlfs_error_message(error))
            finding("the core's message and the C interface's differ", text);
    }
    mlfs_error_free(error);
    mlfs_shape_free(shape);
    return 0;
}
