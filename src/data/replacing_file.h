// A file that is replaced as a whole: written under a temporary name beside
// its final one and renamed into place only when every byte is written, so
// that a reader finds either the earlier content or the whole new one, never
// a part, whatever stops the writer (a full disk, an I/O error, a kill).
//
// What is found under the final name decides the rest (Links):
//   follow  a symbolic link's target is replaced and the link stays; a name
//           that is neither a regular file nor absent (a FIFO, a device, a
//           link that leads nowhere) cannot be replaced and is written
//           directly, as a plain open for writing would;
//   refuse  only an absent name or a regular file (not a link) is replaced;
//           anything else under the name is left alone and open fails. A
//           run's own files refuse, so that nothing outside its folder is
//           written through a name in it.
#pragma once

#include <cstdio>
#include <string>

namespace mlfs {

enum class Links { follow, refuse };

class ReplacingFile {
public:
    ReplacingFile() = default;
    // Not committed: the temporary file is closed and removed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&& other) noexcept;

    // Opens the stream that will become `name`; false when it cannot be
    // created, or `links` refuses what is under the name (nothing is left
    // behind then).
    bool open(const std::string& name, Links links = Links::follow);
    // The stream to write; null until open succeeds.
    std::FILE* get() const { return file_; }
    // Writes out and closes the stream. False when a write or the close
    // failed; the temporary file is removed then.
    bool finish();
    // Finishes, then renames into place. False when any write, the close or
    // the rename failed; the temporary file is removed then and `name` keeps
    // its earlier content.
    bool commit();
    // Closes and removes the temporary file without touching `name`.
    void discard();

private:
    std::FILE* file_ = nullptr;
    std::string target_;  // the file that is replaced (a link's target)
    std::string temp_;    // empty when writing directly
    bool finished_ = false;
};

// The name of the temporary file beside `name`, for clearing the leftovers
// of a run that was killed while writing.
std::string temporary_name(const std::string& name);

}  // namespace mlfs
