/*
 * Checks that a path names a readable regular file within a size limit, and loads such a file as
 * text. checkInputFile works on the path, and readTextFile runs it first, then opens the file and
 * reads it in blocks. Both answer with an InputFileCheck, whose message turns the status and its
 * errno or sizes into a sentence for the user.
 */
#include "workset/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkor {

namespace {

// Callers pass errno as an argument, so its value is taken before the string copy here could
// change it.
InputFileCheck checked(const std::string& path, InputFileStatus status, int error = 0) {
    InputFileCheck check;
    check.path = path;
    check.status = status;
    check.error = error;
    return check;
}

// The kind of a file from its mode, or Ok for a regular file.
InputFileStatus kindOf(mode_t mode) {
    if (S_ISREG(mode)) return InputFileStatus::Ok;
    if (S_ISDIR(mode)) return InputFileStatus::Folder;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return InputFileStatus::Device;
    return InputFileStatus::NotRegular;
}

}  // namespace

std::string InputFileCheck::message(const std::string& what) const {
    const std::string named = what.empty() ? path : what + " " + path;
    switch (status) {
    case InputFileStatus::Ok: return named + " can be read";
    case InputFileStatus::Unreadable: return "cannot read " + named + ": " + std::strerror(error);
    case InputFileStatus::Folder: return named + " is a folder";
    case InputFileStatus::Device: return named + " is a device, not a regular file";
    case InputFileStatus::NotRegular: return named + " is not a regular file";
    case InputFileStatus::TooLarge:
        return named + " is too large (" + std::to_string(size) + " bytes, at most " + std::to_string(limit) +
               ")";
    }
    return named;
}

// The kind is tested before the permission, so a folder the user may not read is still reported as
// a folder. stat follows symbolic links, so a link to a regular file passes.
InputFileCheck checkInputFile(const std::string& path, std::uintmax_t limit) {
    struct stat st {};
    if (path.empty()) return checked(path, InputFileStatus::Unreadable, ENOENT);
    if (::stat(path.c_str(), &st) != 0) return checked(path, InputFileStatus::Unreadable, errno);
    if (const InputFileStatus kind = kindOf(st.st_mode); kind != InputFileStatus::Ok)
        return checked(path, kind);
    if (::access(path.c_str(), R_OK) != 0) return checked(path, InputFileStatus::Unreadable, errno);
    InputFileCheck check = checked(path, InputFileStatus::Ok);
    check.size = static_cast<std::uintmax_t>(st.st_size);
    // A file of exactly limit bytes is accepted.
    if (check.size > limit) {
        check.status = InputFileStatus::TooLarge;
        check.limit = limit;
    }
    return check;
}

// text is filled only at the very end, so it is empty after any failure. The file is opened with
// O_NONBLOCK because opening a pipe for reading would otherwise wait for a writer.
InputFileCheck readTextFile(const std::string& path, std::uintmax_t limit, std::string& text) {
    text.clear();
    InputFileCheck check = checkInputFile(path, limit);
    if (!check.ok()) return check;
    // The kind is checked again on the open file: the name may have been replaced in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return checked(path, InputFileStatus::Unreadable, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so it is saved first.
        const int error = errno;
        ::close(fd);
        return checked(path, InputFileStatus::Unreadable, error);
    }
    if (const InputFileStatus kind = kindOf(st.st_mode); kind != InputFileStatus::Ok) {
        ::close(fd);
        return checked(path, kind);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before it brought any data, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return checked(path, InputFileStatus::Unreadable, error);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // A file that grows while it is read stops at the limit like one that was too large.
        if (bytes.size() > limit) {
            ::close(fd);
            check.status = InputFileStatus::TooLarge;
            // This is the number of bytes read when the limit was passed, which may be less than
            // the whole file.
            check.size = bytes.size();
            check.limit = limit;
            return check;
        }
    }
    ::close(fd);
    std::size_t from = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    text.reserve(bytes.size() - from);
    // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc", and a CR as the
    // last byte stays.
    for (; from < bytes.size(); ++from)
        if (bytes[from] != '\r' || from + 1 >= bytes.size() || bytes[from + 1] != '\n') text += bytes[from];
    return check;
}

}  // namespace velkor
