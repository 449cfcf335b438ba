/*
 * Runs trackVideo over the given videos on a small pool of threads and turns the results into a
 * text table. The workers share one counter that hands out video indices, and each writes just the
 * result slot of the index it drew, so the results need no lock and stay in the order of the
 * videos. Setting cancel keeps further videos from starting. summaryTable works on the finished
 * results and pairs them with the videos by index.
 */
#include "cli/batch.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "workset/file_names.h"

namespace velkor::cli {

namespace {

std::string statusText(const VideoResult& r) {
    switch (r.state) {
    case VideoRunState::NotRun: return "not run (interrupted)";
    case VideoRunState::Tracked: return "ok";
    case VideoRunState::Damaged:
        return "ok, " + std::to_string(r.report.outcome.unreadable) + " frames unreadable" +
               (r.report.outcome.truncated ? ", file cut off" : "");
    case VideoRunState::Failed: return "FAILED: " + r.outcome.message;
    case VideoRunState::Interrupted: return "interrupted, nothing written";
    }
    return "";
}

// A text of width or more comes back whole, so a long value pushes its row out of line instead of
// being cut.
std::string padded(std::string text, std::size_t width, bool right) {
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

std::vector<VideoResult> runBatch(const TrackOptions& options, const OutputPlan& plan,
                                  const std::atomic<bool>& cancel) {
    const std::size_t count = options.videos.size();
    std::vector<VideoResult> results(count);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (;;) {
            if (cancel) return;
            // The increment is atomic, so no two workers draw the same index; a slot whose index
            // is not drawn before cancel keeps NotRun.
            const std::size_t i = next++;
            if (i >= count) return;
            VideoResult& r = results[i];
            r.outcome = trackVideo(options.videos[i], options, plan.outputs[i], cancel, &r.report);
            if (r.outcome.ok()) {
                const bool damaged = r.report.outcome.unreadable > 0 || r.report.outcome.truncated;
                r.state = damaged ? VideoRunState::Damaged : VideoRunState::Tracked;
            } else {
                r.state = r.outcome.failure == Failure::Interrupted ? VideoRunState::Interrupted
                                                                    : VideoRunState::Failed;
                std::fprintf(stderr, "velkor-track: %s\n", r.outcome.message.c_str());
            }
        }
    };
    // The calling thread is one of the workers: 3 videos with 8 jobs give 3 workers, of which 2
    // are new threads.
    const std::size_t jobs = std::min(count, static_cast<std::size_t>(std::max(options.jobs, 1)));
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < jobs; ++k) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    return results;
}

std::string summaryTable(const std::vector<std::string>& videos, const std::vector<VideoResult>& results) {
    std::size_t name_width = 5;
    for (const std::string& v : videos) name_width = std::max(name_width, v.size());
    std::string out = padded("video", name_width, false) + "  " + padded("frames", 7, true) + "  " +
                      padded("flagged", 7, true) + "  " + padded("fps", 7, true) + "  status\n";
    for (std::size_t i = 0; i < videos.size(); ++i) {
        const VideoResult& r = results[i];
        // A run that did not end well has no final counts to show and gets dashes.
        const bool ran = r.state == VideoRunState::Tracked || r.state == VideoRunState::Damaged;
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.1f", r.report.fps);
        out += padded(videos[i], name_width, false) + "  " +
               padded(ran ? std::to_string(r.report.frames) : "-", 7, true) + "  " +
               padded(ran ? std::to_string(r.report.flagged) : "-", 7, true) + "  " +
               padded(ran ? fps : "-", 7, true) + "  " + statusText(r) + "\n";
    }
    return out;
}

}  // namespace velkor::cli
