#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "results/atomic_file.h"
#include "results/result_export.h"
#include "workset/tracking_session.h"
#include "workset/frame_source.h"

namespace velkor {

// The elements chosen in the video export group.
struct VideoElements {
    bool original = true;  // cb_writeoriginal
    bool binary = false;   // cb_writebinary
    bool head = true;      // cb_writehead
    bool tail = true;      // cb_writetail
    bool box = false;      // cb_writebox
    bool roi = false;      // cb_writeroi
};

// One well of a plate as the export draws it.
struct ArenaMarks {
    FramePoints heads;  // the range's entries only
    FramePoints tails;
    cv::Rect aquabox;
    int bin_threshold = 1;
};

// Everything the export draws, copied when it starts so the window may go on changing the
// session (player, calibration, ROI editor, a new tracking run) while the video is written.
struct AnnotatedVideoJob {
    std::shared_ptr<FrameSource> source;  // the export reads through a copy of its own
    int width0 = 0, height0 = 0;
    int first = 0, last = -1;  // inclusive frame range; last < first writes no frame
    FramePoints heads;         // the range's entries only
    FramePoints tails;
    cv::Mat bcgdImg;  // deep copy
    cv::Rect boxarea;
    int bin_threshold = 1;
    cv::Rect aquabox;
    bool box_area_set = false;
    std::vector<cv::Rect> ROIs;
    std::vector<cv::Scalar> ROI_color;
    bool roi_set = false;
    VideoElements elements;
    // With several arenas, every arena's marks, box and threshold (the fields above then hold the
    // first's); empty with one.
    std::vector<ArenaMarks> wells;
};

// Builds the job for the given range: a copy the export worker draws from.
AnnotatedVideoJob annotatedVideoJob(const VideoState& video, const BackgroundState& background,
                                    const std::vector<Arena>& arenas, const RoiSet& rois,
                                    const FrameRange& range, const VideoElements& elements);

enum class VideoExportStatus {
    Written,
    SourceUnreadable,  // see source for why
    WriterNotOpened,   // see write for why
    BackgroundUnusable,
    WriteFailed,   // see write for why
    NotCommitted,  // see write for why
    Cancelled,
};

struct AnnotatedVideoResult {
    int frames_written = 0;
    int frames_unreadable =
        0;  // source frames that could not be read (damaged or past its end); written black
    VideoExportStatus status = VideoExportStatus::Written;
    int frames_damaged = 0;   // of frames_unreadable: frames inside the video that did not decode
    int frames_past_end = 0;  // of frames_unreadable: frames past the source's real end
    int source_end = -1;      // when frames_past_end > 0: the source's real frame count
    bool source_truncated = false;
    VideoOpenResult source;  // the source's open outcome
    WriteResult write;       // the writer's outcome, with the system's reason and the path

    bool ok() const { return status == VideoExportStatus::Written; }
    // One English line naming the path and the reason, for logs and the command line.
    std::string message() const;
};

// Writes the annotated AVI (MJPG, source frame rate, width0 x height0) to path, reporting
// cvRound((i - first + 1) * 100.0 / frame count) before each frame i is composed. The video is
// written to a temporary file and renamed to path only when complete; on failure or cancel
// nothing is left and an earlier file at path stays as it was. cancel is checked before each frame.
AnnotatedVideoResult writeAnnotatedVideo(const AnnotatedVideoJob& job, const std::string& path,
                                         const std::function<void(int)>& progress,
                                         const std::atomic<bool>* cancel);

// The same without a cancel flag.
AnnotatedVideoResult saving_video(const AnnotatedVideoJob& job, const std::string& path,
                                  const std::function<void(int)>& progress);

}  // namespace velkor
