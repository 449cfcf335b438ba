/*
 * Turns the tracks of several arenas into measures, time bins, CSV tables and a plate picture.
 * Each arena is measured on its own, and its per-frame measures are then cut into bins that feed
 * both the activity table and the summary. Arenas, measures and bins are matched by index
 * throughout, so their order must not change between steps; the tables number arenas from 1.
 */
#include "analysis/arena_analysis.h"

#include <cmath>

#include "analysis/pictures.h"
#include "analysis/run_analysis.h"
#include "workset/arena_layout.h"
#include "results/number_text.h"

namespace velkor {

namespace {

// Bin starts as people write them: "60", "0.5", "90"; enough digits that 0.1 s steps stay exact.
std::string seconds(double value) { return formatGeneral(value, 10); }

}  // namespace

// NaN fails the first comparison and infinity the second test.
bool validActivityBin(double bin_s) { return bin_s > 0.0 && std::isfinite(bin_s); }

std::vector<Measures> measureArenas(const VideoState& video, const std::vector<Arena>& arenas,
                                    const RoiSet& rois, const TargetFrames& target,
                                    const std::vector<MidlinesByFrame>& joints, RoiPlacement placement) {
    // Outlives the loop so that arenas without joints can share one empty map.
    static const MidlinesByFrame none;
    std::vector<Measures> out;
    out.reserve(arenas.size());
    RoiSet placed = rois;
    for (std::size_t n = 0; n < arenas.size(); ++n) {
        // Starts from the ROIs as drawn each time, not from those placed for the previous arena,
        // so shifts don't add up.
        if (placement == RoiPlacement::InEveryArena) placed.ROIs = roisInArena(rois.ROIs, arenas, int(n));
        out.push_back(measureRun(video, arenas[n], placed, target, n < joints.size() ? joints[n] : none));
    }
    return out;
}

// Bins count from the first measured frame, not from frame 0 of the video. At 30 fps and 60 s a
// bin holds 1800 frames: with a first frame of 100, frame 1899 is in bin 0 and frame 1900 opens
// bin 1.
std::vector<ActivityBin> activityBins(const Measures& measures, double fps, double bin_s) {
    std::vector<ActivityBin> bins;
    if (!validActivityBin(bin_s) || !(fps > 0.0) || measures.frames.empty()) return bins;
    const int first = measures.frames.front().frame;
    const double frames_per_bin = fps * bin_s;
    // The small allowance keeps a frame that starts a bin exactly from falling into the one before.
    const auto binOf = [&](int frame) -> ActivityBin& {
        const auto index = static_cast<std::size_t>(std::floor((frame - first) / frames_per_bin + 1e-9));
        // Fills any gap with empty bins, so a bin's index always gives its start time. Growing the
        // vector can move the bins, so the returned reference must be used before the next call.
        while (bins.size() <= index) {
            ActivityBin bin;
            bin.start_s = static_cast<double>(bins.size()) * bin_s;
            bins.push_back(bin);
        }
        return bins[index];
    };
    for (const auto& [start, end] : stillEpisodes(measures.frames, fps, kSleepMinS)) {
        // The bout counts once, where it starts, while its time is shared among the bins it
        // crosses. A 90 s stretch starting 50 s into the run gives 60 s bins 10, 60 and 20 s of
        // sleep, and one bout in the first.
        ++binOf(start).sleep_bouts;
        for (int f = start; f <= end; ++f) binOf(f).sleep_s += 1.0 / fps;
    }
    for (const FrameMeasure& m : measures.frames) {
        ActivityBin& bin = binOf(m.frame);
        if (!m.usable) {
            ++bin.lost_frames;
            continue;
        }
        // A single NaN step added here would turn the whole bin's distance into NaN.
        if (!std::isnan(m.step_mm)) bin.distance_mm += m.step_mm;
        if (!m.immobile) bin.active_s += 1.0 / fps;
    }
    return bins;
}

// Arenas without bins add no rows, so an invalid bin length leaves just the header.
std::string activityCsv(const std::vector<Measures>& arenas, double fps, double bin_s) {
    std::string text = "arena,bin_start_s,distance_mm,active_s,lost_frames,sleep_s,sleep_bouts\r\n";
    for (std::size_t n = 0; n < arenas.size(); ++n)
        for (const ActivityBin& bin : activityBins(arenas[n], fps, bin_s))
            text += std::to_string(n + 1) + "," + seconds(bin.start_s) + "," + csvNumber(bin.distance_mm) +
                    "," + csvNumber(bin.active_s) + "," + std::to_string(bin.lost_frames) + "," +
                    csvNumber(bin.sleep_s) + "," + std::to_string(bin.sleep_bouts) + "\r\n";
    return text;
}

std::string arenaSummaryCsv(const std::string& video, const std::vector<Measures>& arenas, double fps,
                            double bin_s) {
    // The ROI columns come from the first arena, so all arenas must carry the same number of ROIs
    // for rows to line up with the header; measureArenas gives them this by using one ROI set.
    const int roi_count = arenas.empty() ? 0 : static_cast<int>(arenas.front().summary.rois.size());
    std::vector<std::vector<ActivityBin>> bins;
    std::size_t bin_count = 0;
    for (const Measures& m : arenas) {
        bins.push_back(activityBins(m, fps, bin_s));
        // The longest arena sets the number of bin columns.
        bin_count = std::max(bin_count, bins.back().size());
    }
    std::string text = "video,arena," + summaryCsvColumns(roi_count);
    for (std::size_t b = 0; b < bin_count; ++b) {
        const std::string start = "bin_" + seconds(static_cast<double>(b) * bin_s) + "s_";
        text += "," + start + "distance_mm," + start + "active_s";
    }
    text += ",sleep_s,sleep_bouts\r\n";
    const std::string name = csvField(video);
    for (std::size_t n = 0; n < arenas.size(); ++n) {
        text += name + "," + std::to_string(n + 1) + "," + summaryCsvValues(arenas[n].summary);
        // The arenas of a run cover the same frames and so the same bins; measures of fewer
        // frames leave their missing bins empty.
        for (std::size_t b = 0; b < bin_count; ++b) {
            // The comma is written even when the bin is missing, which keeps the sleep columns in
            // place.
            text += ',';
            if (b < bins[n].size()) text += csvNumber(bins[n][b].distance_mm);
            text += ',';
            if (b < bins[n].size()) text += csvNumber(bins[n][b].active_s);
        }
        // Totals are summed over the bins, so a bout crossing a bin edge still counts once.
        double sleep_s = 0.0;
        int sleep_bouts = 0;
        for (const ActivityBin& bin : bins[n]) {
            sleep_s += bin.sleep_s;
            sleep_bouts += bin.sleep_bouts;
        }
        text += "," + csvNumber(sleep_s) + "," + std::to_string(sleep_bouts) + "\r\n";
    }
    return text;
}

// An arena without measures is drawn with a distance of 0.
cv::Mat platePicture(const VideoState& video, const BackgroundState& background,
                     const std::vector<Arena>& arenas, const std::vector<Measures>& measures) {
    std::vector<PlateWell> wells;
    for (std::size_t n = 0; n < arenas.size(); ++n)
        wells.push_back({arenas[n].aquarium.aquabox, arenas[n].shape,
                         n < measures.size() ? measures[n].summary.distance_mm : 0.0});
    return plateImage(background.bcgdImg, video.frameSize(), wells);
}

// Measures the arenas once and builds each table and the picture from that result, so their
// figures agree. The same frame rate serves both binned tables.
ArenaOutputs arenaOutputs(const VideoState& video, const BackgroundState& background,
                          const std::vector<Arena>& arenas, const RoiSet& rois, const TargetFrames& target,
                          double bin_s, const std::vector<MidlinesByFrame>& joints, RoiPlacement placement) {
    const std::vector<Measures> measures = measureArenas(video, arenas, rois, target, joints, placement);
    const double fps = analysisFps(video);
    ArenaOutputs out;
    for (const Measures& m : measures) out.measures.push_back(frameMeasuresCsv(video.filename_nopath, m));
    out.summary = arenaSummaryCsv(video.filename_nopath, measures, fps, bin_s);
    out.activity = activityCsv(measures, fps, bin_s);
    out.plate = platePicture(video, background, arenas, measures);
    return out;
}

// Named as the files beside "<video>_measures.csv", the one-arena table's own name.
std::string arenaMeasuresName(const std::string& video_file_name, int arena) {
    return arenaMeasuresPathFor(analysisFileName(video_file_name, "measures.csv"), arena);
}

// Derived from the measures table's name, as the per-arena names are, so the outputs of one video
// stay named alike.
std::string activityName(const std::string& video_file_name) {
    return activityPathFor(analysisFileName(video_file_name, "measures.csv"));
}

std::string plateName(const std::string& video_file_name) {
    return platePathFor(analysisFileName(video_file_name, "measures.csv"));
}

}  // namespace velkor
