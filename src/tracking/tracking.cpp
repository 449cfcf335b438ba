#include "tracking/tracking.h"

#include <algorithm>

#include "tracking/frame_reader.h"
#include "tracking/frame_search.h"

namespace velkor {

int trackingProgress(int f, int num_frames) {
    if (num_frames <= 1) return 100;
    const int p = cvRound(f * 100.0 / (num_frames - 1));
    return std::clamp(p, 0, 100);
}

int tracking(TrackingSession& s, const TrackingOptions& opt, const std::atomic<bool>& cancel,
             const std::function<void(int)>& progress) {
    if (!s.background_set) return kTrackingNoBackground;
    if (!s.video_set || !s.cap) return kTrackingNoVideo;
    const cv::Size frame_size(s.width0, s.height0);
    if (s.bcgdImg.size() != frame_size || s.bcgdImg.type() != CV_8UC1 || frame_size.area() <= 0)
        return kTrackingBackgroundSizeMismatch;

    const cv::Rect whole(0, 0, s.width0, s.height0);
    const cv::Rect box = s.boxarea & whole;
    cv::Mat background = cv::Mat::zeros(frame_size, CV_8UC1);
    s.bcgdImg(box).copyTo(background(box));

    FrameSearch::Settings settings;
    settings.boxarea = s.boxarea;
    settings.aquabox = s.aquabox;
    settings.size_fish = s.size_fish;
    settings.bin_threshold = s.bin_threshold;
    settings.use_binval = opt.use_binval;
    FrameSearch search(background, settings);

    const int start = s.iframe_now;
    const int num_frames = s.num_frames;
    const cv::Point box_centre(s.boxarea.x + s.boxarea.width / 2, s.boxarea.y + s.boxarea.height / 2);
    FishPosition previous{box_centre, box_centre};
    if (start > 0) {
        std::lock_guard<std::mutex> lock(s.results_mutex);
        previous = {s.headAt(start - 1), s.tailAt(start - 1)};
    }

    FrameReader reader(s.cap->path(), s.cap, start, s.boxarea);
    cv::Mat grey;
    for (int f = start;; ++f) {
        if (cancel.load()) {
            s.tracking_cancelled = true;
            if (progress) progress(0);
            return kTrackingCancelled;
        }
        if (!reader.next(grey)) return kTrackingEndOfVideo;
        if (progress) progress(trackingProgress(f, num_frames));
        if (grey.size() != frame_size) return kTrackingEndOfVideo;

        FishPosition position;
        const bool found = search.search(grey, position);
        if (!found) position = f > 0 ? previous : FishPosition{box_centre, box_centre};
        {
            std::lock_guard<std::mutex> lock(s.results_mutex);
            s.head_marked.insert(f);
            s.tail_marked.insert(f);
            s.heads[f] = position.head;
            s.tails[f] = position.tail;
            auto& flagged = s.suspecious_frame;
            if (found) {
                auto it = std::find(flagged.begin(), flagged.end(), f);
                if (it != flagged.end()) flagged.erase(it);
            } else {
                flagged.push_back(f);
            }
        }
        previous = position;
    }
}

}  // namespace velkor
