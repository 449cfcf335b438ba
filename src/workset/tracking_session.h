#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "workset/frame_points.h"
#include "workset/frame_set.h"
#include "workset/frame_source.h"

namespace velkor {

// The open video and the frame shown.
struct VideoState {
    std::string strfilename;
    std::string filename_nopath;
    std::shared_ptr<FrameSource> cap;  // shared so a worker keeps the frames alive while it reads
    int num_frames = 0;
    int width0 = 0;
    int height0 = 0;
    int iframe_now = 0;
    bool video_set = false;

    cv::Size frameSize() const { return {width0, height0}; }
};

// The three captured frames and the background built from them (8-bit grey, frame size).
struct BackgroundState {
    cv::Mat bcgd1st, bcgd2nd, bcgd3rd;
    bool bcgd1st_set = false, bcgd2nd_set = false, bcgd3rd_set = false;
    cv::Mat bcgdImg;
    bool background_set = false;
};

// The aquarium box, its real size in millimetres and the reference point, with their edit modes.
struct AquariumState {
    cv::Rect boxarea{0, 0, 0, 0};
    cv::Rect aquabox{0, 0, 0, 0};
    cv::Point boxarea_realsize{150, 150};
    bool setting_box_area = false, drawing_box_area = false, box_area_set = false;
    cv::Point refpoint{0, 0};
    bool setting_reference_point = false, reference_point_set = false;
};

// The fish size calibration.
struct CalibrationState {
    int size_fish = 300;
    int bin_threshold = 1;
    int min_fish = 0, max_fish = 0;
    double ave_fish = 0.0;
    bool setting_size = false;
};

// What tracking and correction produce: a plain value that can be copied, compared and saved.
// Stored densely per frame, so that an hour of a plate costs some 17 bytes per well and frame.
struct TrackResults {
    FramePoints heads;
    FramePoints tails;
    FrameSet head_marked;
    FrameSet tail_marked;
    std::vector<int> suspecious_frame;  // lost frames, in the order they were flagged
    std::vector<int> jump_frame;        // frames the error navigation visits

    // Reads that never insert (a plain map subscript would); (0, 0) for a missing frame.
    cv::Point headAt(int frame) const;
    cv::Point tailAt(int frame) const;

    // Every frame of a video of num_frames frames at (0, 0), nothing marked or flagged.
    static TrackResults empty(int num_frames);

    bool operator==(const TrackResults&) const = default;
};

// What the search and every measure see of an arena: its whole rectangle, or the circle (the
// ellipse, for a cell that is not square) inscribed in it, for the round wells of a plate.
enum class ArenaShape { Rectangle, Circle };

// One aquarium, or one well of a plate, holding one fish: its rectangle (aquarium.aquabox), real
// size and reference point, its calibration and what tracking and correction found in it.
struct Arena {
    AquariumState aquarium;
    ArenaShape shape = ArenaShape::Rectangle;
    // Marked by the user as holding no fish: never searched, and every frame a run covers is lost.
    bool marked_empty = false;
    CalibrationState calibration;
    TrackResults results;
};

// ROIs: parallel sequences, index 0 is ROI number 1, with the editor's modes.
struct RoiSet {
    RoiSet();
    std::vector<cv::Rect> ROIs;
    std::vector<cv::Rect> ROI_realsize;
    std::vector<int> ROI_targetline;
    std::vector<double> ROI_targetangle;
    std::vector<std::map<int, int>> ROI_whenhot;
    std::vector<cv::Scalar> ROI_color;
    bool setting_roi = false, drawing_roi = false, roi_set = false;
    bool roi_x_set = false, roi_y_set = false, roi_width_set = false, roi_height_set = false;
};

// The frames the user chose on the done bar for the outputs: the exports, the ROI analysis and
// the measures cover them when set.
struct TargetFrames {
    bool set = false;
    int first = 0, last = 0;  // inclusive
};

// How the fish are searched for, as the user chose it; kept with the session.
struct SearchChoices {
    bool bright_fish = false;  // lighter than the background rather than darker
    bool tail_tip = false;     // the tail's tip rather than the body's far end
    bool operator==(const SearchChoices&) const = default;
};

// The working set of one video. Only the window thread touches it: workers get copies of what
// they read and hand their output back to be merged (see tracking/tracking.h).
struct TrackingSession {
    VideoState video;
    BackgroundState background;
    // Never empty: a single aquarium is a list of one, and every single-arena path (the window's
    // set-up, the files of one fish) works on the first.
    std::vector<Arena> arenas = std::vector<Arena>(1);
    RoiSet rois;
    SearchChoices search;

    Arena& arena() { return arenas.front(); }
    const Arena& arena() const { return arenas.front(); }

    // Starts the working set of a newly opened video: every per-video field is reset, the
    // background, the real size, the reference point and the fish statistics are kept.
    void resetForVideo(std::shared_ptr<FrameSource> source, const std::string& path);
};

// The five fixed ROI colours, and the grey of every ROI beyond the fifth.
std::vector<cv::Scalar> defaultRoiColors();
const cv::Scalar kExtraRoiColor(100, 100, 100);

}  // namespace velkor
