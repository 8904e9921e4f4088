#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace wave {

// A new file that only this object writes: created under a unique name
// beside its target, never through an existing file or link, and either
// moved over the target whole by `replace_target` or removed when the object
// goes. Two writers of the same target at the same moment each get a file of
// their own, so whichever replaces the target last leaves a complete file.
//
// Failures throw std::system_error; its code names the cause. A limit on the
// size of files is an ordinary write failure (its signal is ignored), not the
// end of the process.
class ExclusiveFile {
public:
    explicit ExclusiveFile(const std::filesystem::path& target);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // The file's own name, in the target's folder.
    const std::filesystem::path& path() const { return path_; }
#if !defined(_WIN32)
    // The open file's descriptor, for libraries that write through one.
    int descriptor() const {
        return handle_;
    }
#endif

    void write(std::string_view bytes);
    // Closes the file; a failure here (a full disk on some file systems) is
    // a failed write. Not forced to the disk: that would cost more than the
    // whole export of a typical result, and a crash of the program itself
    // loses nothing once the file is closed.
    void close();
    // Moves the closed file over the target in one step, replacing a file or
    // link of that name (never what a link points to). Afterwards the object
    // owns nothing.
    void replace_target();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int handle_ = -1;
#endif
    bool owned_ = false;  // the file exists and is ours to remove
};

}  // namespace wave
