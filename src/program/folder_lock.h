// The run's hold on its folder: an advisory lock (flock) on the folder
// itself, which creates no file. A second run in the same folder finds it
// held and stops before it opens, removes or reads anything.
#pragma once

namespace mlfs {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on the current folder; when another process holds it,
    // ends the run with a message. Where the folder cannot be locked at all
    // (a file system without flock), the run goes on without it.
    void take();

private:
    int fd_ = -1;
};

}  // namespace mlfs
