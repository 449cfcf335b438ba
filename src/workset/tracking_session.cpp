#include "workset/tracking_session.h"

#include "workset/file_names.h"

namespace velkor {

std::vector<cv::Scalar> defaultRoiColors() {
    return {cv::Scalar(0, 0, 255), cv::Scalar(128, 255, 255), cv::Scalar(0, 255, 128),
            cv::Scalar(128, 128, 64), cv::Scalar(0, 190, 150)};
}

TrackingSession::TrackingSession()
    : ROI_color(defaultRoiColors()),
      trackbarImg(kTrackbarHeight, kTrackbarWidth, CV_8UC3, cv::Scalar(255, 255, 255)) {}

cv::Point TrackingSession::headAt(int frame) const {
    auto it = heads.find(frame);
    return it == heads.end() ? cv::Point(0, 0) : it->second;
}

cv::Point TrackingSession::tailAt(int frame) const {
    auto it = tails.find(frame);
    return it == tails.end() ? cv::Point(0, 0) : it->second;
}

void TrackingSession::resetForVideo(std::shared_ptr<VideoSource> video, const std::string& path) {
    strfilename = path;
    filename_nopath = fileNameWithoutPath(cvtStrStr(path));
    cap = std::move(video);
    num_frames = cap ? cap->frameCount() : 0;
    width0 = cap ? cap->width() : 0;
    height0 = cap ? cap->height() : 0;
    video_set = true;
    boxarea = aquabox = cv::Rect(0, 0, width0, height0);
    iframe_now = 0;

    {
        std::lock_guard<std::mutex> lock(results_mutex);
        heads.clear();
        tails.clear();
        suspecious_frame.clear();
        for (int i = 0; i < num_frames; ++i) {
            heads.emplace_hint(heads.end(), i, cv::Point(0, 0));
            tails.emplace_hint(tails.end(), i, cv::Point(0, 0));
        }
        head_marked.clear();
        tail_marked.clear();
    }
    tracking_done = false;
    tracking_now = false;

    setting_box_area = drawing_box_area = box_area_set = false;
    setting_roi = drawing_roi = roi_set = false;
    roi_x_set = roi_y_set = roi_width_set = roi_height_set = false;
    ROIs.clear();
    ROI_realsize.clear();
    ROI_targetline.clear();
    ROI_targetangle.clear();
    ROI_whenhot.clear();

    trackbarImg.setTo(cv::Scalar(255, 255, 255));
    target_frame_set = false;
    sttime = lsttime = sttime_temp = lsttime_temp = 0;
    sttime_mdown = on_done_frames = false;

    setting_size = false;
    size_fish = 300;
    bin_threshold = 1;

    jump_i = 0;
    jump_frame.clear();
}

}  // namespace velkor
