#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

enum class WriteStatus {
    Written,
    NoPath,         // empty file name
    CannotCreate,   // the temporary file beside the target could not be created (folder, rights)
    WriteFailed,    // a write or the final flush failed (no space, file too large, I/O error)
    CannotReplace,  // written completely, but the rename into place failed
    EncodeFailed,   // the content could not be produced (image encoder, video encoder)
    Cancelled,
};

// The outcome of a file write: what failed, the system's errno (0 when it does not apply) and the
// target path, so every message can name the file and the reason.
struct WriteResult {
    WriteStatus status = WriteStatus::Written;
    int error = 0;
    std::string path;
    std::string detail;  // extra words from the encoder, if any

    bool ok() const { return status == WriteStatus::Written; }
    // "cannot write /a/b.txt: No space left on device" and the like, in English.
    std::string message() const;
};

const char* toString(WriteStatus status);

// Writes bytes to a temporary file beside path and renames it into place only after every byte
// was written and flushed to disk, so a failed write never leaves a half file in place of a good
// one; the earlier file of that name stays untouched and the temporary file is removed.
WriteResult writeFileChecked(const std::string& path, const std::string& bytes);

// The same for an image encoded by extension (".png", ".jpg").
WriteResult writeImageChecked(const std::string& path, const cv::Mat& image);

// A file written in pieces under a temporary name beside its target and renamed into place by
// commit. Writes retry after interruptions and partial writes; the first failure is kept and
// every later call reports it. Destroying an uncommitted file removes the temporary.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    WriteResult create(const std::string& path, const std::string& extension = "");
    bool write(const void* data, std::size_t size);
    // Moves the write position like lseek; returns the new position or -1 (failure kept).
    long long seek(long long offset, int whence);
    long long size() const;
    // Flushes to disk and closes, keeping the temporary until commit or discard; on failure the
    // temporary is removed.
    WriteResult finish();
    // Finishes as above and renames into place; on failure the temporary is removed.
    WriteResult commit();
    void discard();

    const WriteResult& state() const { return state_; }
    const std::string& temporaryPath() const { return temporary_; }

private:
    void fail(WriteStatus status, int error);

    int fd_ = -1;
    std::string temporary_;
    WriteResult state_;
};

// One file of a set written together.
struct FileBytes {
    std::string path;
    std::string bytes;
};

// Writes a set of files as one: each to a temporary name beside its target, then all renamed into
// place once every one of them was written and flushed. When one fails, the temporaries are
// removed and every target keeps what it held before (files already renamed into place are put
// back), and the result names the file that failed.
WriteResult writeFilesTogether(const std::vector<FileBytes>& files);

// A temporary name in the folder of path, for writers (such as a video writer) that need a file
// name rather than bytes; commitTemporary renames it into place, discardTemporary removes it.
std::string temporaryPathFor(const std::string& path, const std::string& extension = "");
WriteResult commitTemporaryChecked(const std::string& temporary, const std::string& path);
void discardTemporary(const std::string& temporary);

}  // namespace velkor
