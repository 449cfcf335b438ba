#include "tracking/tracking.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "tracking/frame_reader.h"
#include "tracking/frame_search.h"
#include "tracking/held_fish.h"
#include "workset/arena_layout.h"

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
        a.shape = arena.shape;
        a.size_fish = arena.calibration.size_fish;
        a.bin_threshold = arena.calibration.bin_threshold;
        a.skip = arena.marked_empty;
        if (job.start > 0) {
            a.previous_head = arena.results.headAt(job.start - 1);
            a.previous_tail = arena.results.tailAt(job.start - 1);
        }
        job.arenas.push_back(a);
    }
    return job;
}

cv::Rect searchArea(const TrackingJob& job, const ArenaJob& arena) {
    return job.search_inside_aquarium || job.arenas.size() > 1 ? arena.aquabox : job.boxarea;
}

int trackingProgress(int f, int num_frames) {
    if (num_frames <= 1) return 100;
    const int p = cvRound(f * 100.0 / (num_frames - 1));
    return std::clamp(p, 0, 100);
}

namespace {

// A traced tail shorter than this share of the straight way from the head to the body's end
// stopped on the body (a gap in a faint fish), and the body's end is kept.
constexpr double kTraceShortest = 0.8;

// Pixels beyond half the fish's extent that the next search reads around where the fish reached.
constexpr int kFishBoxMargin = 8;

// A well's picture has changed since its fish was found when more than size_fish / kStillShare of
// its pixels differ by more than its calibration threshold, and at least kStillGrey grey levels.
constexpr int kStillShare = 6;
constexpr int kStillGrey = 12;
// Pixels round a found fish that are compared at least.
constexpr int kStillMargin = 6;

// With several arenas, the search window is at least this many times sqrt(size_fish) each way:
// about three lengths of a larva.
constexpr double kArenaWindowPerRoot = 6.0;

// Pixels a search of several arenas copies beyond its arena, so that the patches and the closing
// at the arena's edge see the zeros of its surroundings rather than the end of the image.
constexpr int kViewMargin = 8;

// The lengths a well's traced tails reached so far. A small larva's last tail pixels fade into
// the compression's noise, more in some frames than in others, but the larva keeps its length:
// a trace that stopped short of the length most traces reach is carried on along its last
// direction, as far as the well allows.
class TraceLengths {
public:
    TraceLengths(const cv::Mat& outside) : outside_(outside) {}

    cv::Point2d reach(const TailTrace& trace, cv::Point2d tip) {
        if (!std::isfinite(trace.length)) return tip;
        const int bin = std::clamp(static_cast<int>(trace.length * kBinsPerPixel), 0, kBins - 1);
        ++counts_[static_cast<std::size_t>(bin)];
        ++total_;
        if (total_ < kLeastTraces || trace.line.size() < 3) return tip;
        // The length that a tenth of the traces reach or pass.
        int above = 0, b = kBins - 1;
        for (; b > 0; --b)
            if ((above += counts_[static_cast<std::size_t>(b)]) * 10 >= total_) break;
        const double usual = (b + 0.5) / kBinsPerPixel;
        if (trace.length >= usual) return tip;
        const cv::Point2d from = trace.line[trace.line.size() - 3];
        const double way = cv::norm(tip - from);
        if (way <= 0) return tip;
        // Carried on by at most a quarter of the usual length, and never out of the well.
        const double more = std::min(usual - trace.length, 0.25 * usual);
        const cv::Point2d carried = tip + (tip - from) * (more / way);
        const cv::Point p(cvRound(carried.x), cvRound(carried.y));
        if (!outside_.empty() &&
            (p.x < 0 || p.y < 0 || p.x >= outside_.cols || p.y >= outside_.rows || outside_.at<uchar>(p)))
            return tip;
        return carried;
    }

private:
    static constexpr int kBinsPerPixel = 4;
    static constexpr int kBins = 4 * 400;
    static constexpr int kLeastTraces = 10;
    cv::Mat outside_;
    std::vector<int> counts_ = std::vector<int>(kBins, 0);
    int total_ = 0;
};

// The search of one arena through a run, with the positions its lost frames take over. A single
// rectangular arena is searched on the frame itself. With several arenas, or a round one, each
// searches a copy of its own part of the frame (its view), where everything outside its shape is
// 0 as in its background: no search sees a neighbour's fish, none writes what another reads, and
// each looks at its own pixels only.
struct ArenaSearch {
    ArenaSearch(const TrackingJob& job, const ArenaJob& arena, const cv::Mat& background, bool own_view)
        : job_arena(arena),
          area(searchArea(job, arena)),
          centre(area.x + area.width / 2, area.y + area.height / 2),
          view(own_view ? grownInside(area, kViewMargin, background.size())
                        : cv::Rect(cv::Point(), background.size())),
          outside(own_view ? outsideOf(area - view.tl(), arena.shape, view.size()) : cv::Mat()),
          search(viewBackground(background, area, view, outside), settingsOf(job, arena, area, view.tl())),
          previous{centre, centre} {
        if (job.start > 0) previous = {arena.previous_head, arena.previous_tail};
        if (own_view) local = cv::Mat::zeros(view.size(), CV_8UC1);
        tail_rule = job.tail_rule;
        trace_tuning = job.tail_trace;
        // Wells of a plate hold small larvae, whose faint tails the run's traces measure.
        if (job.arenas.size() > 1) {
            lengths.emplace(outside);
            inside = arenaShapeMask(area, arena.shape);
            still_grey = std::max(kStillGrey, arena.bin_threshold);
            still_pixels = std::max(3, arena.size_fish / kStillShare);
        }
        maker = job.midline;
    }

    // What the next search reads of the frame, in frame coordinates.
    cv::Rect readArea() const { return searchPart() + view.tl(); }

    // What the next search reads of the view: its window, and when the tail is traced or the
    // midline made, also where the last fish found reached (grown for its move), as a faint tail
    // may lie beyond the window the thresholded body is placed by.
    cv::Rect searchPart() const {
        const cv::Rect part = search.readArea();
        if (fish_box.empty() || !search.windowMode()) return part;
        return part | fish_box;
    }

    // Searches the frame's grey (read at least over readArea()); then, on what it read, traces
    // the tail tip and makes the midline when the job asks for them.
    bool searchFrame(const cv::Mat& grey, FishPosition& found_at) {
        const cv::Rect part = searchPart();
        const cv::Mat* seen = &grey;
        if (!local.empty()) {
            grey(part + view.tl()).copyTo(local(part));
            local(part).setTo(0, outside(part));
            seen = &local;
        }
        midline.clear();
        if (!search.search(*seen, found_at)) return false;
        if (tail_rule == TailRule::Tip || maker)
            finishFish((*seen)(part), search.background()(part), part.tl(), found_at);
        found_at.head += view.tl();
        found_at.tail += view.tl();
        for (cv::Point2d& p : midline) p += cv::Point2d(view.tl());
        return true;
    }

    // With several arenas, a fish found in a well whose picture round it has not changed since
    // (no more than still_pixels pixels round it differ by more than still_grey) is where it
    // was: a resting larva, most of a plate's frames, is not searched again. A fish cannot move
    // without changing the pixels round its body, and the well's other pixels carry only the
    // compression's flicker. The picture is compared with the one last searched, so a slow drift
    // still calls a search.
    bool stillAsSearched(const cv::Mat& grey) const {
        if (reference.empty()) return false;
        int changed = 0;
        for (int y = 0; y < reference_box.height; ++y) {
            const uchar* now = grey.ptr<uchar>(reference_box.y + y) + reference_box.x;
            const uchar* then = reference.ptr<uchar>(y);
            const uchar* in = inside.ptr<uchar>(reference_box.y - area.y + y) + (reference_box.x - area.x);
            int row = 0;
            for (int x = 0; x < reference_box.width; ++x)
                row += (in[x] != 0) & (std::abs(now[x] - then[x]) > still_grey);
            if ((changed += row) > still_pixels) return false;
        }
        return true;
    }

    // Searches the frame or, when the well is as it was searched, keeps the fish where it was.
    bool followFish(const cv::Mat& grey, FishPosition& found_at) {
        const bool still = stillAsSearched(grey);
        if (still && settled) {
            found_at = previous;
            midline = reference_midline;
            return true;
        }
        const bool found_now = searchFrame(grey, found_at);
        if (inside.empty()) return found_now;
        // A fish found in a frame that had just moved may be blurred or half-way; the first still
        // frame after it is searched once more, and that search is kept while the well stays still.
        settled = found_now && still;
        if (!found_now) {
            reference.release();
            return false;
        }
        // Round the body as far again as half its length, for a tail that beats while the head rests.
        const cv::Rect body = cv::boundingRect(std::vector<cv::Point>{found_at.head, found_at.tail});
        const int margin = std::max(kStillMargin, cvRound(0.5 * cv::norm(found_at.head - found_at.tail)));
        reference_box = grownInside(body, margin, cv::Size(area.br().x, area.br().y)) & area;
        grey(reference_box).copyTo(reference);
        reference_midline = midline;
        return true;
    }

    // The tail tip and the midline, on the part of the view the search read (at origin).
    void finishFish(const cv::Mat& grey, const cv::Mat& background, cv::Point origin, FishPosition& fish) {
        const cv::Point head = fish.head - origin;
        cv::Point tail = fish.tail - origin;
        TailTrace trace;
        if (tail_rule == TailRule::Tip) {
            trace = traceTail(grey, background, head, job_arena.size_fish, trace_tuning);
            // A trace shorter than the straight way to the body's end lost the body, not the tail.
            if (trace.traced && trace.length >= kTraceShortest * cv::norm(tail - head)) {
                cv::Point2d tip = trace.tip;
                if (lengths) tip = lengths->reach(trace, tip);
                tail = cv::Point(cvRound(tip.x), cvRound(tip.y));
            }
            fish.tail = tail + origin;
        }
        std::vector<cv::Point2d> reached{cv::Point2d(head), cv::Point2d(tail)};
        if (tail_rule == TailRule::Tip) reached.insert(reached.end(), trace.line.begin(), trace.line.end());
        if (maker) {
            midline = maker(grey, background, head, tail, job_arena.size_fish);
            reached.insert(reached.end(), midline.begin(), midline.end());
            for (cv::Point2d& p : midline) p += cv::Point2d(origin);
        }
        std::vector<cv::Point> pixels;
        for (const cv::Point2d& p : reached) pixels.emplace_back(cvRound(p.x), cvRound(p.y));
        const cv::Rect box = cv::boundingRect(pixels) + origin;
        fish_box = grownInside(box, std::max(box.width, box.height) / 2 + kFishBoxMargin, view.size());
    }

    static cv::Rect grownInside(const cv::Rect& r, int margin, cv::Size size) {
        return cv::Rect(r.x - margin, r.y - margin, r.width + 2 * margin, r.height + 2 * margin) &
               cv::Rect(cv::Point(), size);
    }

    // 255 on the pixels of the view outside the arena's shape.
    static cv::Mat outsideOf(const cv::Rect& arena_in_view, ArenaShape shape, cv::Size view_size) {
        cv::Mat outside(view_size, CV_8UC1, cv::Scalar(255));
        const cv::Rect in = arena_in_view & cv::Rect(cv::Point(), view_size);
        if (in.empty()) return outside;
        cv::Mat shape_mask = arenaShapeMask(arena_in_view, shape);
        cv::bitwise_not(shape_mask(in - arena_in_view.tl()), outside(in));
        return outside;
    }

    // The background as this search sees it: 0 outside its area (and, in its own view, outside its
    // shape), the view's size.
    static cv::Mat viewBackground(const cv::Mat& background, const cv::Rect& area, const cv::Rect& view,
                                  const cv::Mat& outside) {
        if (outside.empty()) {
            const cv::Rect box = area & cv::Rect(0, 0, background.cols, background.rows);
            cv::Mat masked = cv::Mat::zeros(background.size(), CV_8UC1);
            background(box).copyTo(masked(box));
            return masked;
        }
        cv::Mat own = background(view).clone();
        own.setTo(0, outside);
        return own;
    }

    // In the coordinates of the view, whose corner is origin.
    static FrameSearch::Settings settingsOf(const TrackingJob& job, const ArenaJob& arena,
                                            const cv::Rect& area, cv::Point origin) {
        FrameSearch::Settings settings;
        settings.boxarea = area - origin;
        settings.aquabox = arena.aquabox - origin;
        settings.size_fish = arena.size_fish;
        settings.bin_threshold = arena.bin_threshold;
        settings.use_binval = job.use_binval;
        settings.tuning = job.tuning;
        // A well is small beside its fish: a third of it may not hold a larva, which the window
        // would then cut short at its head. The window holds the fish and its move.
        if (job.arenas.size() > 1)
            settings.min_window_side = cvRound(kArenaWindowPerRoot * std::sqrt(std::max(arena.size_fish, 1)));
        return settings;
    }

    const ArenaJob& job_arena;
    cv::Rect area;
    cv::Point centre;
    cv::Rect view;    // the part of the frame the search looks at, in frame coordinates
    cv::Mat outside;  // view-sized; empty when the search looks at the frame itself
    FrameSearch search;
    cv::Mat local;  // the view's copy of the frame; empty as outside is
    FishPosition previous;
    FishPosition position;  // this frame's, and whether it was found
    bool found = false;
    TailRule tail_rule = TailRule::BodyEnd;
    TailTraceTuning trace_tuning;
    MidlineMaker maker;
    std::optional<TraceLengths> lengths;
    // A well's picture where its fish was last searched for and found (empty: search every frame),
    // the fish's shape there, and the change that calls for a new search (see stillAsSearched).
    cv::Mat reference, inside;
    cv::Rect reference_box;  // where reference was taken, in frame coordinates
    std::vector<cv::Point2d> reference_midline;
    int still_grey = 0, still_pixels = 0;
    bool settled = false;              // the reference was searched in a frame as still as the one before
    cv::Rect fish_box;                 // in the view, where the last fish found reached, grown
    std::vector<cv::Point2d> midline;  // this frame's, when found and made
};

// Runs task(0) ... task(count - 1) of one frame on the calling thread and helpers of its own,
// and returns once all are done. Each task touches only its own arena's search, and the frame
// they read is not written meanwhile, so the tasks need no lock of their own.
class FrameTasks {
public:
    explicit FrameTasks(int helpers) {
        for (int k = 0; k < helpers; ++k) threads_.emplace_back([this] { work(); });
    }
    ~FrameTasks() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    FrameTasks(const FrameTasks&) = delete;
    FrameTasks& operator=(const FrameTasks&) = delete;

    void run(int count, const std::function<void(int)>& task) {
        if (threads_.empty()) {
            for (int i = 0; i < count; ++i) task(i);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
            count_ = count;
            next_ = 0;
            busy_ = static_cast<int>(threads_.size());
            ++round_;
        }
        start_.notify_all();
        runTasks();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        task_ = nullptr;
    }

private:
    void runTasks() {
        for (;;) {
            int i;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (next_ >= count_) return;
                i = next_++;
            }
            (*task_)(i);
        }
    }
    void work() {
        long long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                start_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) return;
                seen = round_;
            }
            runTasks();
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0, next_ = 0, busy_ = 0;
    long long round_ = 0;
    bool stop_ = false;
};

// Helpers beside the caller for the arenas' searches: one per core beyond the two that decoding
// and the caller take, and one on a two-core machine once there are arenas enough to keep it busy.
int searchHelpers(std::size_t arenas) {
    if (arenas < 2) return 0;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int spare = cores > 2 ? cores - 2 : (cores == 2 && arenas >= 8 ? 1 : 0);
    return std::min(spare, static_cast<int>(arenas) - 1);
}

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

    cv::Mat background = job.background;
    if (job.fish == FishContrast::Bright) background = ~job.background;
    if (job.restore_held_fish && job.arenas.size() >= 4) {
        // A larva that never moved while the background was sampled is part of it; found on its
        // well's floor, it is painted out so that the search sees it like any other.
        std::vector<cv::Rect> wells;
        std::vector<int> sizes;
        for (const ArenaJob& arena : job.arenas) {
            wells.push_back(arena.aquabox);
            sizes.push_back(arena.size_fish);
        }
        background = background.clone();
        restoreHeldFish(background, wells, sizes);
    }
    // A deque, since a search is not moved once made.
    std::deque<ArenaSearch> arenas;
    for (const ArenaJob& arena : job.arenas)
        arenas.emplace_back(job, arena, background,
                            job.arenas.size() > 1 || arena.shape != ArenaShape::Rectangle);
    const cv::Rect keep = unionOf(arenas, [](const ArenaSearch& a) { return a.area; });

    // The reader converts only what the arenas' searches read of each frame.
    FrameReader reader(job.source, job.start, keep, !job.read_source_directly);
    FrameTasks tasks(searchHelpers(arenas.size()));
    cv::Mat grey;
    for (int f = job.start;; ++f) {
        if (cancel.load()) {
            if (observer.progress) observer.progress(0);
            return TrackingStatus::Cancelled;
        }
        // Several arenas each compare their whole picture with the last one searched.
        const cv::Rect part =
            arenas.size() > 1 ? keep : unionOf(arenas, [](const ArenaSearch& a) { return a.readArea(); });
        const FrameRead read = reader.read(grey, part);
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
        if (unreadable) {
            ++outcome.unreadable;
        } else {
            // Only what was kept: the zeros around it are no picture, as in the masked background.
            asDarkFish(grey(part & keep), job.fish);
        }
        tasks.run(static_cast<int>(arenas.size()), [&](int n) {
            ArenaSearch& a = arenas[static_cast<std::size_t>(n)];
            a.found = !unreadable && !a.job_arena.skip && a.followFish(grey, a.position);
            if (!a.found) {
                a.reference.release();
                a.position = f > 0 ? a.previous : FishPosition{a.centre, a.centre};
                a.midline.clear();
            }
        });
        for (ArenaSearch& a : arenas) {
            if (observer.tracked)
                observer.tracked(TrackedFrame{a.job_arena.arena, f, a.position.head, a.position.tail,
                                              !a.found, unreadable, std::move(a.midline)});
            a.previous = a.position;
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

std::vector<int> flagEmptyArenas(std::vector<Arena>& arenas, int first, int last) {
    std::vector<int> empty;
    if (arenas.size() < 2 || last < first) return empty;
    const int frames = last - first + 1;
    for (std::size_t n = 0; n < arenas.size(); ++n) {
        std::vector<int>& flagged = arenas[n].results.suspecious_frame;
        std::set<int> lost;
        for (int f : flagged)
            if (f >= first && f <= last) lost.insert(f);
        if (static_cast<double>(lost.size()) < kEmptyArenaShare * frames) continue;
        empty.push_back(static_cast<int>(n));
        for (int f = first; f <= last; ++f)
            if (!lost.count(f)) flagged.push_back(f);
    }
    return empty;
}

std::vector<int> arenasWithoutFish(const std::vector<Arena>& arenas) {
    std::vector<int> empty;
    if (arenas.size() < 2) return empty;
    for (std::size_t n = 0; n < arenas.size(); ++n) {
        const TrackResults& r = arenas[n].results;
        if (arenas[n].marked_empty) {
            empty.push_back(static_cast<int>(n));
            continue;
        }
        if (!r.head_marked.empty() && static_cast<double>(lostFramesTracked(r)) >=
                                          kEmptyArenaShare * static_cast<double>(r.head_marked.size()))
            empty.push_back(static_cast<int>(n));
    }
    return empty;
}

std::size_t lostFramesTracked(const TrackResults& results) {
    FrameSet lost;
    for (int f : results.suspecious_frame)
        if (results.head_marked.contains(f)) lost.insert(f);
    return lost.size();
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
                         const std::function<void(int percent)>& progress, TrackingOutcome* outcome,
                         std::vector<MidlinesByFrame>* midlines) {
    TrackMerger merger(arenas);
    if (midlines) midlines->assign(arenas.size(), MidlinesByFrame());
    TrackingObserver observer;
    observer.tracked = [&](const TrackedFrame& frame) {
        merger.merge(arenas, frame);
        const auto n = static_cast<std::size_t>(frame.arena);
        if (midlines && n < midlines->size() && !frame.midline.empty())
            (*midlines)[n][frame.frame] = frame.midline;
    };
    observer.progress = progress;
    TrackingJob direct = job;
    direct.read_source_directly = true;
    return tracking(direct, cancel, observer, outcome);
}

}  // namespace velkor
