#include "results/atomic_file.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

namespace velkor {

namespace fs = std::filesystem;

std::string temporaryPathFor(const std::string& path, const std::string& extension) {
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    const std::string name = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) +
                             "_" + std::to_string(counter++) + extension;
    return (target.parent_path() / name).string();
}

bool commitTemporary(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        discardTemporary(temporary);
        return false;
    }
    return true;
}

void discardTemporary(const std::string& temporary) {
    std::error_code ec;
    fs::remove(temporary, ec);
}

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    if (path.empty()) return false;
    const std::string temporary = temporaryPathFor(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else ok = false;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        discardTemporary(temporary);
        return false;
    }
    return commitTemporary(temporary, path);
}

bool writeImageAtomically(const std::string& path, const cv::Mat& image) {
    const std::string extension = fs::path(path).extension().string();
    std::vector<uchar> encoded;
    try {
        if (image.empty() || extension.empty() || !cv::imencode(extension, image, encoded)) return false;
    } catch (const cv::Exception&) {
        return false;
    }
    return writeFileAtomically(path, std::string(encoded.begin(), encoded.end()));
}

}  // namespace velkor
