#include "program/accel_mode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrix/fault.h"

namespace mlfs {

AccelMode accel_mode(AccelMode unset) {
    const char* text = std::getenv("MLFS_ACCEL");
    if (text == nullptr) return unset;
    if (std::strcmp(text, "none") == 0) return AccelMode::none;
    if (std::strcmp(text, "squarem") == 0) return AccelMode::squarem;
    fail(format_message("\nMLFS_ACCEL=\"%.40s\" is not a loop: give none (the default loop) or squarem "
                "(the accelerated loop)!\n",
                text));
}

}  // namespace mlfs
