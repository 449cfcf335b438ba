#pragma once

#include <cstdint>
#include <string>

namespace velkor {

// Why a file named as an input cannot be read.
enum class InputFileStatus {
    Ok,
    Unreadable,  // missing, no permission, or a read failed: error holds the system's errno
    Folder,
    Device,      // a character or block device such as /dev/zero, which may never end
    NotRegular,  // a pipe, a socket
    TooLarge,
};

struct InputFileCheck {
    InputFileStatus status = InputFileStatus::Ok;
    std::string path;
    int error = 0;
    std::uintmax_t size = 0, limit = 0;  // TooLarge: the file's size and the most allowed

    bool ok() const { return status == InputFileStatus::Ok; }
    // One line naming the file as what it is to the caller ("arenas file"): "arenas file a.txt
    // is a folder", "cannot read arenas file a.txt: No such file or directory" and the like; an
    // empty what names the path alone.
    std::string message(const std::string& what) const;
};

constexpr std::uintmax_t kNoSizeLimit = UINTMAX_MAX;

// Whether path is a regular file the user may read, of at most limit bytes. Devices, folders and
// pipes are refused before anything reads them, as a read of /dev/zero never ends.
InputFileCheck checkInputFile(const std::string& path, std::uintmax_t limit = kNoSizeLimit);

// The text of a file checked as checkInputFile checks it. A UTF-8 byte-order mark, as some
// editors put first, is dropped and CR LF line ends become LF, so the text reads as it shows.
InputFileCheck readTextFile(const std::string& path, std::uintmax_t limit, std::string& text);

}  // namespace velkor
