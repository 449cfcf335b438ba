#include "tracking/tracking.h"

#include <algorithm>

#include "tracking/frame_reader.h"
#include "tracking/frame_search.h"

namespace velkor {

bool trackingRefused(TrackingStatus status) {
    switch (status) {
    case TrackingStatus::EndOfVideo:
    case TrackingStatus::Cancelled: return false;
    case TrackingStatus::NoBackground:
    case TrackingStatus::NoVideo:
    case TrackingStatus::BackgroundSizeMismatch: return true;
    }
    return true;
}

TrackingJob makeTrackingJob(const VideoState& video, const BackgroundState& background,
                            const AquariumState& aquarium, const CalibrationState& calibration,
                            const TrackResults& earlier, bool use_binval) {
    TrackingJob job;
    if (video.video_set) job.source = video.cap;
    job.frame_size = video.frameSize();
    job.num_frames = video.num_frames;
    if (background.background_set) job.background = background.bcgdImg.clone();
    job.boxarea = aquarium.boxarea;
    job.aquabox = aquarium.aquabox;
    job.size_fish = calibration.size_fish;
    job.bin_threshold = calibration.bin_threshold;
    job.use_binval = use_binval;
    job.start = video.iframe_now;
    if (job.start > 0) {
        job.previous_head = earlier.headAt(job.start - 1);
        job.previous_tail = earlier.tailAt(job.start - 1);
    }
    return job;
}

cv::Rect searchArea(const TrackingJob& job) { return job.search_inside_aquarium ? job.aquabox : job.boxarea; }

int trackingProgress(int f, int num_frames) {
    if (num_frames <= 1) return 100;
    const int p = cvRound(f * 100.0 / (num_frames - 1));
    return std::clamp(p, 0, 100);
}

namespace {
TrackingStatus trackFrames(const TrackingJob& job, const std::atomic<bool>& cancel,
                           const TrackingObserver& observer, TrackingOutcome& outcome) {
    if (job.background.empty()) return TrackingStatus::NoBackground;
    if (!job.source) return TrackingStatus::NoVideo;
    const cv::Size frame_size = job.frame_size;
    if (job.background.size() != frame_size || job.background.type() != CV_8UC1 || frame_size.area() <= 0)
        return TrackingStatus::BackgroundSizeMismatch;

    const cv::Rect whole(0, 0, frame_size.width, frame_size.height);
    const cv::Rect area = searchArea(job);
    const cv::Rect box = area & whole;
    cv::Mat background = cv::Mat::zeros(frame_size, CV_8UC1);
    job.background(box).copyTo(background(box));

    FrameSearch::Settings settings;
    settings.boxarea = area;
    settings.aquabox = job.aquabox;
    settings.size_fish = job.size_fish;
    settings.bin_threshold = job.bin_threshold;
    settings.use_binval = job.use_binval;
    FrameSearch search(background, settings);

    const cv::Point box_centre(area.x + area.width / 2, area.y + area.height / 2);
    FishPosition previous{box_centre, box_centre};
    if (job.start > 0) previous = {job.previous_head, job.previous_tail};

    FrameReader reader(job.source, job.start, area, !job.read_source_directly);
    cv::Mat grey;
    for (int f = job.start;; ++f) {
        if (cancel.load()) {
            if (observer.progress) observer.progress(0);
            return TrackingStatus::Cancelled;
        }
        // Only what this frame's search reads is converted.
        const FrameRead read = reader.read(grey, search.readArea());
        if (read == FrameRead::End) {
            outcome.end_frame = reader.endFrame();
            outcome.truncated = reader.truncated();
            return TrackingStatus::EndOfVideo;
        }
        const bool unreadable = read == FrameRead::Unreadable;
        if (!unreadable && grey.size() != frame_size) {
            if (observer.progress) observer.progress(trackingProgress(f, job.num_frames));
            outcome.end_frame = f;
            return TrackingStatus::EndOfVideo;
        }

        FishPosition position;
        const bool found = !unreadable && search.search(grey, position);
        if (!found) position = f > 0 ? previous : FishPosition{box_centre, box_centre};
        if (unreadable) ++outcome.unreadable;
        if (observer.tracked)
            observer.tracked(TrackedFrame{f, position.head, position.tail, !found, unreadable});
        if (observer.progress) observer.progress(trackingProgress(f, job.num_frames));
        previous = position;
    }
}
}  // namespace

TrackingStatus tracking(const TrackingJob& job, const std::atomic<bool>& cancel,
                        const TrackingObserver& observer, TrackingOutcome* outcome) {
    TrackingOutcome local;
    TrackingOutcome& out = outcome ? *outcome : local;
    out = TrackingOutcome{};
    out.status = trackFrames(job, cancel, observer, out);
    return out.status;
}

std::string trackingDamageText(const TrackingOutcome& outcome, int num_frames) {
    std::string text;
    if (outcome.unreadable > 0)
        text = std::to_string(outcome.unreadable) + (outcome.unreadable == 1 ? " frame" : " frames") +
               " could not be read";
    if (outcome.status == TrackingStatus::EndOfVideo && outcome.truncated) {
        if (!text.empty()) text += "; ";
        text += "the file is cut off after " + std::to_string(outcome.end_frame) + " of its " +
                std::to_string(num_frames) + " frames";
    }
    return text;
}

void mergeTrackedFrame(TrackResults& results, const TrackedFrame& t) {
    results.head_marked.insert(t.frame);
    results.tail_marked.insert(t.frame);
    results.heads[t.frame] = t.head;
    results.tails[t.frame] = t.tail;
    auto& flagged = results.suspecious_frame;
    if (t.lost) {
        flagged.push_back(t.frame);
    } else {
        auto it = std::find(flagged.begin(), flagged.end(), t.frame);
        if (it != flagged.end()) flagged.erase(it);
    }
}

void mergeTrackedFrames(TrackResults& results, const std::vector<TrackedFrame>& frames) {
    for (const TrackedFrame& t : frames) mergeTrackedFrame(results, t);
}

TrackingStatus trackInto(TrackResults& results, const TrackingJob& job, const std::atomic<bool>& cancel,
                         const std::function<void(int percent)>& progress, TrackingOutcome* outcome) {
    TrackingObserver observer;
    observer.tracked = [&results](const TrackedFrame& frame) { mergeTrackedFrame(results, frame); };
    observer.progress = progress;
    TrackingJob direct = job;
    direct.read_source_directly = true;
    return tracking(direct, cancel, observer, outcome);
}

}  // namespace velkor
