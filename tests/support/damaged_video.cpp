/*
 * Damages MJPG AVI files in place. Both public functions read the whole file into memory, find the
 * frame chunks by scanning for their tags, and write the changed bytes back to the same path. A
 * frame number is a position in that scan, and a request that returns false leaves the file
 * untouched.
 */
#include "support/damaged_video.h"
#include "support/test_video.h"

#include <fstream>
#include <iterator>

namespace velkor::testing {

namespace {

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Offsets of the frame chunks ("00dc" followed by a JPEG start) in file order.
std::vector<std::size_t> frameChunks(const std::string& bytes) {
    std::vector<std::size_t> chunks;
    std::size_t at = bytes.find("movi");
    while (at != std::string::npos) {
        // Adding 4 steps over the tag matched last, first the list's own and then each chunk's.
        at = bytes.find("00dc", at + 4);
        if (at == std::string::npos) break;
        // A chunk is a 4-byte tag, a 4-byte size, then the data, so the JPEG start is looked for
        // at +8. This passes over tag bytes that merely occur inside compressed data.
        if (bytes.compare(at + 8, 2, "\xFF\xD8") == 0) chunks.push_back(at);
    }
    return chunks;
}

}  // namespace

bool damageAviFrames(const std::string& path, const std::vector<int>& frames) {
    std::string bytes = readFile(path);
    const std::vector<std::size_t> chunks = frameChunks(bytes);
    for (int f : frames) {
        if (f < 0 || static_cast<std::size_t>(f) >= chunks.size()) return false;
        const std::size_t at = chunks[static_cast<std::size_t>(f)];
        const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data() + at + 4);
        // The size is stored little-endian: bytes 10 27 00 00 give 0x2710, or 10000.
        const std::size_t size = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::size_t>(b[3]) << 24);
        if (at + 8 + size > bytes.size()) return false;
        // Tag and size stay as they are and the length does not change, so the offsets of all
        // other chunks still hold.
        std::fill(bytes.begin() + static_cast<long>(at + 8), bytes.begin() + static_cast<long>(at + 8 + size),
                  '\x5a');
    }
    writeAll(path, bytes);
    return true;
}

bool cutAviBeforeFrame(const std::string& path, int keep) {
    const std::string bytes = readFile(path);
    const std::vector<std::size_t> chunks = frameChunks(bytes);
    // The cut needs a chunk that starts at keep: with 12 frames, 1 to 11 are accepted and 12 is
    // refused.
    if (keep <= 0 || static_cast<std::size_t>(keep) >= chunks.size()) return false;
    writeAll(path, bytes.substr(0, chunks[static_cast<std::size_t>(keep)]));
    return true;
}

}  // namespace velkor::testing
