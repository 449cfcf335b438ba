/*
 * Prepares the working set for a newly opened video and looks up tracked points by frame.
 * resetForVideo reads the frame count and size from the source first, because the aquarium box and
 * the result tables are then built from them.
 */
#include "workset/tracking_session.h"

#include "workset/file_names.h"

namespace velkor {

std::vector<cv::Scalar> defaultRoiColors() {
    return {cv::Scalar(0, 0, 255), cv::Scalar(128, 255, 255), cv::Scalar(0, 255, 128),
            cv::Scalar(128, 128, 64), cv::Scalar(0, 190, 150)};
}

RoiSet::RoiSet() : ROI_color(defaultRoiColors()) {}

cv::Point TrackResults::headAt(int frame) const {
    auto it = heads.find(frame);
    return it == heads.end() ? cv::Point(0, 0) : it->second;
}

cv::Point TrackResults::tailAt(int frame) const {
    auto it = tails.find(frame);
    return it == tails.end() ? cv::Point(0, 0) : it->second;
}

// Frames are added in rising order, so the end of the container is the right hint for each insert.
// A count of zero gives empty tables.
TrackResults TrackResults::empty(int num_frames) {
    TrackResults r;
    r.heads.reserve(num_frames);
    r.tails.reserve(num_frames);
    for (int i = 0; i < num_frames; ++i) {
        r.heads.emplace_hint(r.heads.end(), i, cv::Point(0, 0));
        r.tails.emplace_hint(r.tails.end(), i, cv::Point(0, 0));
    }
    return r;
}

void TrackingSession::resetForVideo(std::shared_ptr<FrameSource> source, const std::string& path) {
    video.strfilename = path;
    video.filename_nopath = fileNameWithoutPath(path);
    // source is empty after the move, so the lines below ask video.cap. A null source gives zero
    // frames and a zero size.
    video.cap = std::move(source);
    video.num_frames = video.cap ? video.cap->frameCount() : 0;
    video.width0 = video.cap ? video.cap->width() : 0;
    video.height0 = video.cap ? video.cap->height() : 0;
    video.video_set = true;
    video.iframe_now = 0;
    // The first arena keeps its real size, reference point and fish statistics; others go with
    // the video they were drawn on.
    arenas.resize(1);
    arena().shape = ArenaShape::Rectangle;
    AquariumState& aquarium = arena().aquarium;
    // Both rectangles start as the whole frame until a box is set.
    aquarium.boxarea = aquarium.aquabox = cv::Rect(0, 0, video.width0, video.height0);
    aquarium.setting_box_area = aquarium.drawing_box_area = aquarium.box_area_set = false;

    arena().results = TrackResults::empty(video.num_frames);
    // The ROI colours outlive a load.
    RoiSet fresh_rois;
    // The colours are moved out before the assignment below, which would otherwise replace them
    // with the five defaults.
    fresh_rois.ROI_color = std::move(rois.ROI_color);
    rois = std::move(fresh_rois);

    CalibrationState& calibration = arena().calibration;
    calibration.setting_size = false;
    calibration.size_fish = 300;
    calibration.bin_threshold = 1;
}

}  // namespace velkor
