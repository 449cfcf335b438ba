#include "results/result_export.h"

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
        r.last = static_cast<int>(results.heads.size()) - 1;
    } else {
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
    if (!range.stop) out += frameLines(results, range, separator, "\r\n");
    return out;
}

std::string trackingResultClipboardText(const TrackResults& results, const FrameRange& range) {
    return range.stop ? std::string() : frameLines(results, range, '\t', "\n");
}

std::string defaultTrackingResultName(const std::string& filename_nopath, bool csv) {
    return filename_nopath + (csv ? "_tracking.csv" : "_tracking.txt");
}

}  // namespace velkor
