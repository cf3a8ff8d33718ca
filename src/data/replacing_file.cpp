/*
 * Writes new content under a temporary name in the target's directory, then renames it over the
 * target. open chooses the names, the caller writes to the stream, and commit closes and renames;
 * finish may be called earlier to learn of write errors while the old content still stands. An
 * empty temp_ marks a stream that writes in place, with nothing to rename or remove.
 */
#include "data/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace mlfs {

namespace {

namespace fs = std::filesystem;

// A new file for writing that is not a link (a leftover link under the
// temporary name must not send the output elsewhere), with the mode of the
// file it will replace, or the default of a new file.
std::FILE* create_temporary(const std::string& temp, const struct stat* replaced) {
    ::unlink(temp.c_str());
    // O_EXCL makes the open fail if something has appeared under the name since the unlink.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // The umask cuts the mode given to open but not that of fchmod: a file with mode 0664 keeps it
    // under umask 022.
    if (replaced != nullptr) (void)::fchmod(fd, replaced->st_mode & 07777);
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
    }
    return file;
}

}  // namespace

std::string temporary_name(const std::string& name) { return name + ".tmp"; }

ReplacingFile::~ReplacingFile() { discard(); }

// The source must give up its stream and temporary name, or its destructor would remove the file
// that the new owner is writing.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, std::string())),
      finished_(std::exchange(other.finished_, false)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::exchange(other.file_, nullptr);
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, std::string());
        finished_ = std::exchange(other.finished_, false);
    }
    return *this;
}

bool ReplacingFile::open(const std::string& name, Links links) {
    discard();
    struct stat link_info {};
    if (::lstat(name.c_str(), &link_info) != 0) {
        // Only a missing name counts as new; any other lstat error, such as a denied search
        // permission, fails the open.
        if (errno != ENOENT) return false;
        // A new file.
        target_ = name;
        temp_ = temporary_name(name);
        file_ = create_temporary(temp_, nullptr);
        return file_ != nullptr;
    }
    if (links == Links::refuse && !S_ISREG(link_info.st_mode)) return false;
    struct stat info {};
    // stat follows links where lstat does not, so a link to a regular file counts as regular and a
    // dangling link is written in place.
    const bool regular = ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!regular) {
        // Not a file that can be replaced: written in place.
        target_ = name;
        temp_.clear();
        file_ = std::fopen(name.c_str(), "w");
        return file_ != nullptr;
    }
    target_ = name;
    if (S_ISLNK(link_info.st_mode)) {
        std::error_code ec;
        fs::path resolved = fs::canonical(name, ec);
        if (ec) return false;
        target_ = resolved.string();
    }
    // Placed beside the resolved target, not beside the link, because rename cannot cross file
    // systems.
    temp_ = temporary_name(target_);
    file_ = create_temporary(temp_, &info);
    return file_ != nullptr;
}

bool ReplacingFile::finish() {
    if (finished_) return true;
    if (file_ == nullptr) return false;
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    // The stream is closed even after a failed flush, and fclose can itself report a late write
    // error.
    if (std::fclose(std::exchange(file_, nullptr)) != 0) ok = false;
    if (!ok) discard();
    finished_ = ok;
    return ok;
}

bool ReplacingFile::commit() {
    if (!finish()) return false;
    // Cleared so that a second commit returns false instead of renaming again.
    finished_ = false;
    if (temp_.empty()) return true;
    const bool ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temp_.c_str());
    // Emptied so that the discard in the destructor has no name left to unlink.
    temp_.clear();
    return ok;
}

void ReplacingFile::discard() {
    if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    finished_ = false;
}

}  // namespace mlfs
