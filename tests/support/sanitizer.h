// Whether the tests are built under a sanitizer that reserves far more
// address space than any limit a test sets (AddressSanitizer, or
// ThreadSanitizer), as GCC (__SANITIZE_ADDRESS__) and clang
// (__has_feature) each say it.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MLFS_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MLFS_TEST_SANITIZED 1
#endif

namespace mlfs {

#ifdef MLFS_TEST_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace mlfs
