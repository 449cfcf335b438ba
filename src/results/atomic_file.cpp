/*
 * Writes files so that a target path receives its new content in one step or keeps what it had.
 * AtomicFile writes to a temporary in the target's directory, records the first failure and
 * ignores later writes, then flushes, closes and renames in commit(). Discarding, also done by the
 * destructor, removes whatever was not committed. The helpers build on this: one writes a byte
 * string, one encodes an image first, and one replaces several files as a set, undoing earlier
 * renames when a later one fails.
 */
#include "results/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

namespace velkor {

namespace fs = std::filesystem;

const char* toString(WriteStatus status) {
    switch (status) {
    case WriteStatus::Written: return "written";
    case WriteStatus::NoPath: return "no file name given";
    case WriteStatus::CannotCreate: return "cannot create the file";
    case WriteStatus::WriteFailed: return "cannot write the file";
    case WriteStatus::CannotReplace: return "cannot move the written file into place";
    case WriteStatus::EncodeFailed: return "cannot encode the content";
    case WriteStatus::Cancelled: return "cancelled";
    }
    return "unknown";
}

std::string WriteResult::message() const {
    if (ok()) return "written " + path;
    std::string text = std::string(toString(status)) + " " + path;
    if (error != 0) text += ": " + std::string(std::strerror(error));
    // The detail goes in brackets after a system reason and follows a colon when there is none.
    if (!detail.empty()) text += (error != 0 ? " (" + detail + ")" : ": " + detail);
    return text;
}

std::string temporaryPathFor(const std::string& path, const std::string& extension) {
    // The process id separates running programs and the atomic counter separates calls within one,
    // also across threads. For "/data/a.avi" the result looks like "/data/.a.avi.tmp4711_0";
    // staying in the same directory matters because rename cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    // Appended piece by piece: GCC 12 warns wrongly of overlapping copies in "." + string.
    std::string name = ".";
    name += target.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
            std::to_string(counter++) + extension;
    return (target.parent_path() / name).string();
}

WriteResult commitTemporaryChecked(const std::string& temporary, const std::string& path) {
    WriteResult result;
    result.path = path;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        result.status = WriteStatus::CannotReplace;
        // errno is read before the temporary is removed, since that removal may overwrite it.
        result.error = errno;
        discardTemporary(temporary);
    }
    return result;
}

void discardTemporary(const std::string& temporary) {
    // The error_code overload does not throw on a file system error, which matters because the
    // destructor comes through here.
    std::error_code ec;
    fs::remove(temporary, ec);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::fail(WriteStatus status, int error) {
    // The first failure stays: later errors are often its consequences and would hide the cause.
    if (!state_.ok()) return;
    state_.status = status;
    state_.error = error;
}

WriteResult AtomicFile::create(const std::string& path, const std::string& extension) {
    // An object can be used again; an uncommitted temporary from the previous use is removed
    // first.
    discard();
    state_ = WriteResult();
    state_.path = path;
    if (path.empty()) {
        fail(WriteStatus::NoPath, 0);
        return state_;
    }
    temporary_ = temporaryPathFor(path, extension);
    do {
        fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        fail(WriteStatus::CannotCreate, errno);
        // Nothing was created, so the name is dropped and discard() has no file to remove.
        temporary_.clear();
    }
    return state_;
}

bool AtomicFile::write(const void* data, std::size_t size) {
    // After a failure further writes do nothing, so a caller may ignore this result and look only
    // at finish() or commit().
    if (fd_ < 0 || !state_.ok()) return false;
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // The system may accept fewer bytes than asked: if 60 of 100 are taken, the next pass
        // offers the remaining 40 from offset 60.
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A return of 0 sets no errno, so it is reported as a full disk.
            fail(WriteStatus::WriteFailed, n < 0 ? errno : ENOSPC);
            return false;
        }
    }
    return true;
}

long long AtomicFile::seek(long long offset, int whence) {
    if (fd_ < 0 || !state_.ok()) return -1;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) {
        fail(WriteStatus::WriteFailed, errno);
        return -1;
    }
    return static_cast<long long>(at);
}

long long AtomicFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

// Can be called again before commit(): once the descriptor is closed, the flush and close are
// skipped and the recorded state is returned. EINVAL from fsync is tolerated because it means that
// the target does not support syncing.
WriteResult AtomicFile::finish() {
    if (fd_ >= 0) {
        // A full disk may only show at the flush or the close, so both are checked.
        if (state_.ok() && ::fsync(fd_) != 0 && errno != EINVAL) fail(WriteStatus::WriteFailed, errno);
        if (::close(fd_) != 0 && errno != EINTR) fail(WriteStatus::WriteFailed, errno);
        fd_ = -1;
    }
    // Without a temporary there is nothing to commit, as when create() was never called or the
    // file was already committed or discarded.
    if (state_.ok() && temporary_.empty()) fail(WriteStatus::CannotCreate, 0);
    if (!state_.ok()) discard();
    return state_;
}

WriteResult AtomicFile::commit() {
    if (!finish().ok()) return state_;
    const WriteResult renamed = commitTemporaryChecked(temporary_, state_.path);
    // The temporary is gone either way, renamed or removed by commitTemporaryChecked, so the
    // destructor must not look for it.
    temporary_.clear();
    if (!renamed.ok()) fail(renamed.status, renamed.error);
    return state_;
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        discardTemporary(temporary_);
        temporary_.clear();
    }
}

WriteResult writeFileChecked(const std::string& path, const std::string& bytes) {
    AtomicFile file;
    if (!file.create(path).ok()) return file.state();
    // The result is not needed here: a failed write stays in the state and makes commit() discard
    // the temporary.
    file.write(bytes.data(), bytes.size());
    return file.commit();
}

namespace {

// A target replaced by a set: where its earlier file is kept until the whole set is in place.
struct Replaced {
    std::string path;
    std::string kept;      // a second name of the earlier file; empty when there was none to keep
    bool existed = false;  // a file of that name was there before
};

void putBack(const std::vector<Replaced>& replaced) {
    // Undoing runs backwards so that a path listed twice ends with its oldest content: the second
    // entry restores the first new version, then the first entry restores the original.
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        if (!it->kept.empty())
            std::rename(it->kept.c_str(), it->path.c_str());
        else if (!it->existed)
            ::unlink(it->path.c_str());
    }
}

}  // namespace

WriteResult writeFilesTogether(const std::vector<FileBytes>& files) {
    // Every file is completely written and closed before the first rename, so a full disk shows
    // while the targets are untouched. On an early return the destructors remove the temporaries
    // made so far.
    std::vector<std::unique_ptr<AtomicFile>> written;
    for (const FileBytes& f : files) {
        auto file = std::make_unique<AtomicFile>();
        if (!file->create(f.path).ok()) return file->state();
        file->write(f.bytes.data(), f.bytes.size());
        if (!file->finish().ok()) return file->state();
        written.push_back(std::move(file));
    }
    // Renames cannot all happen at once; a hard link keeps each earlier file until the last one
    // is in place, so that a failed rename can still put every target back as it was.
    std::vector<Replaced> replaced;
    for (std::size_t i = 0; i < written.size(); ++i) {
        Replaced r{files[i].path, {}, false};
        struct stat st {};
        if (::lstat(r.path.c_str(), &st) == 0) {
            r.existed = true;
            // The hard link gives the old file a second name in the same directory, so its content
            // survives when the rename replaces the first name.
            r.kept = temporaryPathFor(r.path, ".old");
            if (!S_ISREG(st.st_mode) || ::link(r.path.c_str(), r.kept.c_str()) != 0) r.kept.clear();
        }
        const WriteResult moved = written[i]->commit();
        if (!moved.ok()) {
            // The failed rename left this target as it was, so only its extra link is dropped; the
            // targets renamed before it are put back.
            if (!r.kept.empty()) ::unlink(r.kept.c_str());
            putBack(replaced);
            return moved;
        }
        replaced.push_back(r);
    }
    for (const Replaced& r : replaced)
        if (!r.kept.empty()) ::unlink(r.kept.c_str());
    WriteResult done;
    // On success the result names the last file of the set; an empty set succeeds with an empty
    // path.
    if (!files.empty()) done.path = files.back().path;
    return done;
}

WriteResult writeImageChecked(const std::string& path, const cv::Mat& image) {
    const std::string extension = fs::path(path).extension().string();
    std::vector<uchar> encoded;
    WriteResult result;
    result.path = path;
    if (path.empty()) {
        result.status = WriteStatus::NoPath;
        return result;
    }
    try {
        // The order matters: imencode is reached only with an image and an extension such as
        // ".png", which selects the format.
        if (image.empty() || extension.empty() || !cv::imencode(extension, image, encoded)) {
            result.status = WriteStatus::EncodeFailed;
            result.detail = image.empty() ? "empty image" : "no image format for \"" + extension + "\"";
            return result;
        }
    } catch (const cv::Exception& e) {
        result.status = WriteStatus::EncodeFailed;
        result.detail = e.err;
        return result;
    }
    // The image was encoded in memory first, so an encoding failure never touches the target or
    // creates a temporary.
    return writeFileChecked(path, std::string(encoded.begin(), encoded.end()));
}

}  // namespace velkor
