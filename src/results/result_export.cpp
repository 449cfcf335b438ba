/*
 * Turns tracked head and tail points into text for result files, the clipboard and a table of
 * several arenas, and builds the matching file names. exportFrameRange comes first: its range goes
 * to the text builders, which walk it with both ends included. They only return strings, so
 * writing them out is left to the caller.
 */
#include "results/result_export.h"

#include <cstdio>
#include <set>

namespace velkor {

FrameRange exportFrameRange(const VideoState& video, const TrackResults& results,
                            const TargetFrames& target) {
    FrameRange r;
    r.complete = static_cast<int>(results.head_marked.size()) == video.num_frames;
    if (target.set) {
        r.first = target.first;
        r.last = target.last;
    } else if (r.complete) {
        r.first = 0;
        // heads is taken to run from frame 0 without gaps: 300 entries give 0 to 299, and an empty
        // heads gives -1, a range with no frame.
        r.last = static_cast<int>(results.heads.size()) - 1;
    } else {
        // first and last keep their defaults 0 and -1, so a loop over the range runs zero times
        // even where stop is not tested, as in arenasCsvText.
        r.stop = true;
    }
    return r;
}

namespace {
std::string frameLines(const TrackResults& results, const FrameRange& range, char sep, const char* eol) {
    std::string out;
    const std::string S(1, sep);
    for (int f = range.first; f <= range.last; ++f) {
        const cv::Point h = results.headAt(f), t = results.tailAt(f);
        out += std::to_string(f) + S + std::to_string(h.x) + S + std::to_string(h.y) + S +
               std::to_string(t.x) + S + std::to_string(t.y) + eol;
    }
    return out;
}
}  // namespace

std::string trackingResultFileText(const AquariumState& aquarium, const TrackResults& results,
                                   const FrameRange& range, char separator) {
    const std::string S(1, separator);
    const cv::Rect& a = aquarium.aquabox;
    std::string out = "Aquarium(xywh):" + S + std::to_string(a.x) + S + std::to_string(a.y) + S +
                      std::to_string(a.width) + S + std::to_string(a.height) + "\r\n";
    // A stopped range still yields the Aquarium line.
    if (!range.stop) out += frameLines(results, range, separator, "\r\n");
    return out;
}

std::string trackingResultClipboardText(const TrackResults& results, const FrameRange& range) {
    return range.stop ? std::string() : frameLines(results, range, '\t', "\n");
}

std::string defaultTrackingResultName(const std::string& filename_nopath, bool csv) {
    return filename_nopath + (csv ? "_tracking.csv" : "_tracking.txt");
}

std::string arenaTrackingResultName(const std::string& filename_nopath, int arena, bool csv) {
    char number[24];
    // Two digits are a minimum: index 99 gives "_arena100". The buffer has room for any int.
    std::snprintf(number, sizeof number, "_arena%02d", arena + 1);
    return defaultTrackingResultName(filename_nopath + number, csv);
}

std::string arenasCsvName(const std::string& filename_nopath) { return filename_nopath + "_arenas.csv"; }

std::string arenasCsvText(const std::vector<Arena>& arenas, const FrameRange& range) {
    std::string text = "arena,frame,head_x,head_y,tail_x,tail_y,lost\n";
    for (std::size_t n = 0; n < arenas.size(); ++n) {
        const TrackResults& r = arenas[n].results;
        // A set keeps the lookup quick for each frame and makes order and repeats in
        // suspecious_frame irrelevant.
        const std::set<int> lost(r.suspecious_frame.begin(), r.suspecious_frame.end());
        for (int f = range.first; f <= range.last; ++f) {
            const cv::Point head = r.headAt(f), tail = r.tailAt(f);
            text += std::to_string(n + 1) + "," + std::to_string(f) + "," + std::to_string(head.x) + "," +
                    std::to_string(head.y) + "," + std::to_string(tail.x) + "," + std::to_string(tail.y) +
                    "," + (lost.count(f) ? "1" : "0") + "\n";
        }
    }
    return text;
}

}  // namespace velkor
