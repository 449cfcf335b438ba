#include "tracking/tracking.h"

#include <algorithm>
#include <deque>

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
                            const std::vector<Arena>& arenas, bool use_binval) {
    TrackingJob job;
    if (video.video_set) job.source = video.cap;
    job.frame_size = video.frameSize();
    job.num_frames = video.num_frames;
    if (background.background_set) job.background = background.bcgdImg.clone();
    job.boxarea = arenas.empty() ? cv::Rect() : arenas.front().aquarium.boxarea;
    job.use_binval = use_binval;
    job.start = video.iframe_now;
    for (std::size_t n = 0; n < arenas.size(); ++n) {
        const Arena& arena = arenas[n];
        ArenaJob a;
        a.arena = static_cast<int>(n);
        a.aquabox = arena.aquarium.aquabox;
        a.size_fish = arena.calibration.size_fish;
        a.bin_threshold = arena.calibration.bin_threshold;
        if (job.start > 0) {
            a.previous_head = arena.results.headAt(job.start - 1);
            a.previous_tail = arena.results.tailAt(job.start - 1);
        }
        job.arenas.push_back(a);
    }
    return job;
}

cv::Rect searchArea(const TrackingJob& job, const ArenaJob& arena) {
    return job.search_inside_aquarium ? arena.aquabox : job.boxarea;
}

int trackingProgress(int f, int num_frames) {
    if (num_frames <= 1) return 100;
    const int p = cvRound(f * 100.0 / (num_frames - 1));
    return std::clamp(p, 0, 100);
}

namespace {

// The search of one arena through a run, with the positions its lost frames take over.
struct ArenaSearch {
    ArenaSearch(const TrackingJob& job, const ArenaJob& arena, const cv::Mat& background_in)
        : job_arena(arena),
          area(searchArea(job, arena)),
          centre(area.x + area.width / 2, area.y + area.height / 2),
          search(maskedBackground(background_in, area), settingsOf(job, arena, area)),
          previous{centre, centre} {
        if (job.start > 0) previous = {arena.previous_head, arena.previous_tail};
    }

    static cv::Mat maskedBackground(const cv::Mat& background, const cv::Rect& area) {
        const cv::Rect box = area & cv::Rect(0, 0, background.cols, background.rows);
        cv::Mat masked = cv::Mat::zeros(background.size(), CV_8UC1);
        background(box).copyTo(masked(box));
        return masked;
    }

    static FrameSearch::Settings settingsOf(const TrackingJob& job, const ArenaJob& arena,
                                            const cv::Rect& area) {
        FrameSearch::Settings settings;
        settings.boxarea = area;
        settings.aquabox = arena.aquabox;
        settings.size_fish = arena.size_fish;
        settings.bin_threshold = arena.bin_threshold;
        settings.use_binval = job.use_binval;
        settings.tuning = job.tuning;
        return settings;
    }

    const ArenaJob& job_arena;
    cv::Rect area;
    cv::Point centre;
    FrameSearch search;
    FishPosition previous;
};

cv::Rect unionOf(const std::deque<ArenaSearch>& arenas, cv::Rect (*rect)(const ArenaSearch&)) {
    cv::Rect all;
    for (const ArenaSearch& a : arenas) all = all.empty() ? rect(a) : (all | rect(a));
    return all;
}

TrackingStatus trackFrames(const TrackingJob& job, const std::atomic<bool>& cancel,
                           const TrackingObserver& observer, TrackingOutcome& outcome) {
    if (job.background.empty()) return TrackingStatus::NoBackground;
    if (!job.source) return TrackingStatus::NoVideo;
    const cv::Size frame_size = job.frame_size;
    if (job.background.size() != frame_size || job.background.type() != CV_8UC1 || frame_size.area() <= 0)
        return TrackingStatus::BackgroundSizeMismatch;

    // A deque, since a search is not moved once made.
    std::deque<ArenaSearch> arenas;
    for (const ArenaJob& arena : job.arenas) arenas.emplace_back(job, arena, job.background);

    // The reader converts only what the arenas' searches read of each frame.
    FrameReader reader(job.source, job.start, unionOf(arenas, [](const ArenaSearch& a) { return a.area; }),
                       !job.read_source_directly);
    cv::Mat grey;
    for (int f = job.start;; ++f) {
        if (cancel.load()) {
            if (observer.progress) observer.progress(0);
            return TrackingStatus::Cancelled;
        }
        const FrameRead read =
            reader.read(grey, unionOf(arenas, [](const ArenaSearch& a) { return a.search.readArea(); }));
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
        if (unreadable) ++outcome.unreadable;
        for (ArenaSearch& a : arenas) {
            FishPosition position;
            const bool found = !unreadable && a.search.search(grey, position);
            if (!found) position = f > 0 ? a.previous : FishPosition{a.centre, a.centre};
            if (observer.tracked)
                observer.tracked(
                    TrackedFrame{a.job_arena.arena, f, position.head, position.tail, !found, unreadable});
            a.previous = position;
        }
        if (observer.progress) observer.progress(trackingProgress(f, job.num_frames));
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

namespace {

void mergeInto(TrackResults& results, std::unordered_map<int, int>& flagged_count, const TrackedFrame& t) {
    results.head_marked.insert(t.frame);
    results.tail_marked.insert(t.frame);
    results.heads[t.frame] = t.head;
    results.tails[t.frame] = t.tail;
    auto& flagged = results.suspecious_frame;
    if (t.lost) {
        flagged.push_back(t.frame);
        ++flagged_count[t.frame];
        return;
    }
    const auto counted = flagged_count.find(t.frame);
    if (counted == flagged_count.end() || counted->second == 0) return;
    --counted->second;
    // The list may have been replaced since the count was taken.
    const auto it = std::find(flagged.begin(), flagged.end(), t.frame);
    if (it != flagged.end()) flagged.erase(it);
}

std::unordered_map<int, int> flaggedCounts(const TrackResults& results) {
    std::unordered_map<int, int> counts;
    for (int f : results.suspecious_frame) ++counts[f];
    return counts;
}

}  // namespace

TrackMerger::TrackMerger(const std::vector<Arena>& arenas) {
    for (const Arena& arena : arenas) flagged_.push_back(flaggedCounts(arena.results));
}

void TrackMerger::merge(std::vector<Arena>& arenas, const TrackedFrame& frame) {
    const auto n = static_cast<std::size_t>(frame.arena);
    if (n >= arenas.size() || n >= flagged_.size()) return;
    mergeInto(arenas[n].results, flagged_[n], frame);
}

void TrackMerger::merge(std::vector<Arena>& arenas, const std::vector<TrackedFrame>& frames) {
    for (const TrackedFrame& t : frames) merge(arenas, t);
}

void mergeTrackedFrames(TrackResults& results, const std::vector<TrackedFrame>& frames) {
    std::unordered_map<int, int> counts = flaggedCounts(results);
    for (const TrackedFrame& t : frames) mergeInto(results, counts, t);
}

TrackingStatus trackInto(std::vector<Arena>& arenas, const TrackingJob& job, const std::atomic<bool>& cancel,
                         const std::function<void(int percent)>& progress, TrackingOutcome* outcome) {
    TrackMerger merger(arenas);
    TrackingObserver observer;
    observer.tracked = [&](const TrackedFrame& frame) { merger.merge(arenas, frame); };
    observer.progress = progress;
    TrackingJob direct = job;
    direct.read_source_directly = true;
    return tracking(direct, cancel, observer, outcome);
}

}  // namespace velkor
