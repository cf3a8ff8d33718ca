/*
 * Holds an flock on the current folder through an open descriptor, which the destructor closes; a
 * lock held elsewhere ends the run.
 */
#include "program/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "matrix/fault.h"

namespace mlfs {

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

void FolderLock::take() {
    if (fd_ >= 0) return;
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return;
    }
    // Saved before close, which may itself change errno; the test below needs flock's reason.
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) {
        fail(FaultKind::input,
             format_message("\nAnother run is writing its output files in this folder: wait until it "
                    "has ended, or run in another folder!\n"));
    }
}

}  // namespace mlfs
