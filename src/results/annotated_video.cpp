/*
 * Exports a range of video frames with head, tail, box and ROI marks drawn on them.
 * annotatedVideoJob first copies what the drawing needs out of the session; writeAnnotatedVideo
 * then opens its own reader, checks the background, opens the writer and runs the frame loop. The
 * loop composes a picture per frame, in grey or colour, and hands it to the writer as BGR. The
 * result object collects counts and the first reason to stop, which decides whether the writer
 * finishes or abandons the file.
 */
#include "results/annotated_video.h"

#include <opencv2/imgproc.hpp>

#include "calibration/size_calibration.h"
#include "results/avi_writer.h"

namespace velkor {

namespace {
const cv::Scalar kHeadColor(0, 0, 255);
const cv::Scalar kTailColor(255, 0, 0);
const cv::Scalar kBoxColor(255, 0, 0);
constexpr int kMarkRadius = 3;

// A frame without an entry gives (0, 0), so its mark is drawn around the picture's top-left
// corner.
cv::Point pointAt(const FramePoints& points, int frame) {
    const auto it = points.find(frame);
    return it == points.end() ? cv::Point(0, 0) : it->second;
}

// The calibration preview's foreground: |grey - background| inside boxarea, thresholded to 0/255.
// On a plate, each well's foreground at its own threshold.
cv::Mat binaryForeground(const cv::Mat& frame, const AnnotatedVideoJob& job) {
    cv::Mat grey, diff, binary;
    toGrey(frame, grey);
    if (job.wells.empty()) {
        binaryPreview(grey, job.bcgdImg, job.boxarea, job.bin_threshold, diff, binary);
        return binary;
    }
    cv::Mat all, well;
    for (const ArenaMarks& w : job.wells) {
        // One well that cannot be previewed makes the whole picture empty. cv::cvtColor in
        // writeFrames rejects an empty picture by throwing, and writeAnnotatedVideo turns that
        // into WriteFailed.
        if (binaryPreview(grey, job.bcgdImg, w.aquabox, w.bin_threshold, diff, well) != PreviewStatus::Made)
            return {};
        // The maximum keeps a pixel white if it is white in at least one well. The first well is
        // cloned because the next pass writes into the same matrix, which would otherwise change
        // the accumulated picture too.
        all = all.empty() ? well.clone() : cv::Mat(cv::max(all, well));
    }
    return all;
}

// On the one-channel binary picture OpenCV draws with the first colour component only, which is
// how the marks appear there (head black, tail and box white, ROIs in their blue component).
void drawMarks(cv::Mat& F, const AnnotatedVideoJob& job, int i) {
    const VideoElements& e = job.elements;
    // The job's own fields repeat the first arena when wells is filled, so they are drawn only
    // without wells; otherwise that arena would be marked twice.
    if (job.wells.empty()) {
        if (e.head) cv::circle(F, pointAt(job.heads, i), kMarkRadius, kHeadColor, 1, cv::LINE_AA);
        if (e.tail) cv::circle(F, pointAt(job.tails, i), kMarkRadius, kTailColor, 1, cv::LINE_AA);
        if (e.box && job.box_area_set) cv::rectangle(F, job.aquabox, kBoxColor, 1, cv::LINE_8);
    }
    for (const ArenaMarks& w : job.wells) {
        if (e.head) cv::circle(F, pointAt(w.heads, i), kMarkRadius, kHeadColor, 1, cv::LINE_AA);
        if (e.tail) cv::circle(F, pointAt(w.tails, i), kMarkRadius, kTailColor, 1, cv::LINE_AA);
        if (e.box) cv::rectangle(F, w.aquabox, kBoxColor, 1, cv::LINE_8);
    }
    if (e.roi && job.roi_set) {
        for (std::size_t r = 0; r < job.ROIs.size(); ++r) {
            // The colour list may be shorter than the ROI list; ROIs beyond its end share one
            // fallback colour.
            const cv::Scalar color = r < job.ROI_color.size() ? job.ROI_color[r] : kExtraRoiColor;
            cv::rectangle(F, job.ROIs[r], color, 1, cv::LINE_8);
        }
    }
}

void writeFrames(const AnnotatedVideoJob& job, FrameSource& source, MjpegAviWriter& writer,
                 const std::function<void(int)>& progress, const std::atomic<bool>* cancel,
                 AnnotatedVideoResult& result) {
    const cv::Size size(job.width0, job.height0);
    // With last < first the count can be 0, but the loop then never runs and nothing is divided by
    // it. For frames 10 to 13 the count is 4 and the progress goes 25, 50, 75, 100.
    const int count = job.last - job.first + 1;
    const bool needs_frame = job.elements.original || job.elements.binary;
    cv::Mat frame, F, out;
    for (int i = job.first; i <= job.last; ++i) {
        if (cancel && cancel->load()) {
            result.status = VideoExportStatus::Cancelled;
            result.write.status = WriteStatus::Cancelled;
            return;
        }
        if (progress) progress(cvRound((i - job.first + 1) * 100.0 / count));
        bool read = false;
        if (needs_frame) {
            const FetchResult fetched = source.fetchFrame(i, frame);
            // A frame that decodes with another size or pixel type counts as unreadable too,
            // because the writer was opened for width0 x height0 and the drawing expects BGR.
            // Unless the fetch reported the end, it is counted as damaged.
            read = fetched.ok() && frame.size() == size && frame.type() == CV_8UC3;
            if (!read) {
                ++result.frames_unreadable;
                if (fetched.status == FetchStatus::End) {
                    ++result.frames_past_end;
                    result.source_end = fetched.end;
                    result.source_truncated = fetched.truncated;
                } else {
                    ++result.frames_damaged;
                }
            }
        }
        if (job.elements.binary) {
            // The binary picture wins when both original and binary are chosen. Its black
            // substitute has one channel as well, so the marks look the same on unreadable frames
            // as on the others.
            F = read ? binaryForeground(frame, job) : cv::Mat::zeros(size, CV_8UC1);
        } else if (job.elements.original && read) {
            // F shares the pixels of frame, so the marks are drawn straight into it. The next pass
            // fetches again and uses frame only if that read succeeds.
            F = frame;
        } else {
            // This also serves an export with neither picture chosen: the marks alone on black,
            // without reading the source.
            F = cv::Mat::zeros(size, CV_8UC3);
        }
        drawMarks(F, job, i);
        if (F.channels() == 1) {
            cv::cvtColor(F, out, cv::COLOR_GRAY2BGR);
        } else {
            out = F;
        }
        result.write = writer.write(out);
        if (!result.write.ok()) {
            result.status = VideoExportStatus::WriteFailed;
            return;
        }
        ++result.frames_written;
    }
}
}  // namespace

AnnotatedVideoJob annotatedVideoJob(const VideoState& video, const BackgroundState& background,
                                    const std::vector<Arena>& arenas, const RoiSet& rois,
                                    const FrameRange& range, const VideoElements& elements) {
    // At least one arena is required, since front() on an empty vector is undefined.
    const AquariumState& aquarium = arenas.front().aquarium;
    const CalibrationState& calibration = arenas.front().calibration;
    const TrackResults& results = arenas.front().results;
    AnnotatedVideoJob job;
    job.source = video.cap;
    job.width0 = video.width0;
    job.height0 = video.height0;
    job.first = range.first;
    // A stopped range becomes an empty one, with last just below first, so no marks are copied and
    // no frame is written.
    job.last = range.stop ? range.first - 1 : range.last;
    for (int f = job.first; f <= job.last; ++f) {
        // Frames are added in ascending order, so the end is the right insertion hint.
        job.heads.emplace_hint(job.heads.end(), f, results.headAt(f));
        job.tails.emplace_hint(job.tails.end(), f, results.tailAt(f));
    }
    // Copying a cv::Mat only shares its pixels; the clone keeps later changes to the session's
    // background out of the running export.
    job.bcgdImg = background.bcgdImg.clone();
    job.boxarea = aquarium.boxarea;
    job.bin_threshold = calibration.bin_threshold;
    job.aquabox = aquarium.aquabox;
    job.box_area_set = aquarium.box_area_set;
    job.ROIs = rois.ROIs;
    job.ROI_color = rois.ROI_color;
    job.roi_set = rois.roi_set;
    job.elements = elements;
    if (arenas.size() > 1)
        for (const Arena& arena : arenas) {
            ArenaMarks& w = job.wells.emplace_back();
            for (int f = job.first; f <= job.last; ++f) {
                w.heads.emplace_hint(w.heads.end(), f, arena.results.headAt(f));
                w.tails.emplace_hint(w.tails.end(), f, arena.results.tailAt(f));
            }
            w.aquabox = arena.aquarium.aquabox;
            w.bin_threshold = arena.calibration.bin_threshold;
        }
    return job;
}

AnnotatedVideoResult writeAnnotatedVideo(const AnnotatedVideoJob& job, const std::string& path,
                                         const std::function<void(int)>& progress,
                                         const std::atomic<bool>* cancel) {
    AnnotatedVideoResult result;
    result.write.path = path;
    // openCopy reports its outcome through result.source. Without a source there is nobody to fill
    // that in, so the status is set to Missing by hand below.
    const std::shared_ptr<FrameSource> own = job.source ? job.source->openCopy(&result.source) : nullptr;
    if (!own) {
        if (!job.source) result.source.status = VideoOpenStatus::Missing;
        result.status = VideoExportStatus::SourceUnreadable;
        return result;
    }
    FrameSource& source = *own;
    const cv::Size size(job.width0, job.height0);
    // The difference image needs a background of the frame's size; a loaded image may have any.
    if (job.elements.binary && (job.bcgdImg.size() != size || job.bcgdImg.type() != CV_8UC1)) {
        result.status = VideoExportStatus::BackgroundUnusable;
        return result;
    }
    MjpegAviWriter writer;
    result.write = writer.open(path, source.fps(), size);
    if (!result.write.ok()) {
        result.status = VideoExportStatus::WriterNotOpened;
        return result;
    }
    // OpenCV reports bad input by throwing. Catching it here lets the failure take the same way
    // out as the others, through abandon(), with OpenCV's text kept as the detail.
    try {
        writeFrames(job, source, writer, progress, cancel, result);
    } catch (const cv::Exception& e) {
        result.write.status = WriteStatus::EncodeFailed;
        result.write.detail = e.err;
        result.status = VideoExportStatus::WriteFailed;
    }
    // Cancellation and write failures both arrive here with a status other than Written; calling
    // finish() for them would put a partial video in place.
    if (!result.ok()) {
        writer.abandon();
        return result;
    }
    // The video counts as written only after this call. CannotReplace is kept apart as
    // NotCommitted because there the content was complete and just the move to its final name
    // failed.
    result.write = writer.finish();
    switch (result.write.status) {
    case WriteStatus::Written: break;
    case WriteStatus::CannotReplace: result.status = VideoExportStatus::NotCommitted; break;
    case WriteStatus::NoPath:
    case WriteStatus::CannotCreate:
    case WriteStatus::WriteFailed:
    case WriteStatus::EncodeFailed:
    case WriteStatus::Cancelled: result.status = VideoExportStatus::WriteFailed; break;
    }
    return result;
}

AnnotatedVideoResult saving_video(const AnnotatedVideoJob& job, const std::string& path,
                                  const std::function<void(int)>& progress) {
    return writeAnnotatedVideo(job, path, progress, nullptr);
}

std::string AnnotatedVideoResult::message() const {
    switch (status) {
    case VideoExportStatus::Written: {
        // The frame count includes the black ones. For 100 frames from a source that ends at 90,
        // the text reads "written out.avi (100 frames, 10 frames past the source's end at frame 90
        // written black)".
        std::string text = "written " + write.path + " (" + std::to_string(frames_written) + " frames";
        if (frames_damaged > 0)
            text += ", " + std::to_string(frames_damaged) + " damaged source frames written black";
        if (frames_past_end > 0)
            text += ", " + std::to_string(frames_past_end) + " frames past the source's end at frame " +
                    std::to_string(source_end) + (source_truncated ? " (the source file is cut off)" : "") +
                    " written black";
        return text + ")";
    }
    case VideoExportStatus::SourceUnreadable: return "cannot read the source video, " + source.message();
    case VideoExportStatus::BackgroundUnusable:
        return "cannot write " + write.path + ": the background image does not match the video size";
    case VideoExportStatus::Cancelled: return "cancelled, nothing written to " + write.path;
    case VideoExportStatus::WriterNotOpened:
    case VideoExportStatus::WriteFailed:
    case VideoExportStatus::NotCommitted: return write.message();
    }
    return write.message();
}

}  // namespace velkor
