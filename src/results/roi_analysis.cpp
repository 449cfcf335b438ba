/*
 * Classifies each frame by whether the fish's head is inside an ROI and whether the body points at
 * the ROI's target wall, then formats the classes as text. analyseRoi picks the frames with
 * analysedFrameRange, runs classifyFrame on each and returns the classes in a map. The text
 * functions read ROI_whenhot instead, so the caller must store that map before asking for text.
 * The remaining functions build the file name, the colours and the conversions for the selector
 * and angle box.
 */
#include "results/roi_analysis.h"

#include <climits>
#include <cmath>

#include "results/number_text.h"
#include "workset/file_names.h"

namespace velkor {

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;

// Returns null for an index without stored classes. The pointer refers into rois, so it holds only
// while ROI_whenhot is not resized.
const std::map<int, int>* classesOf(const RoiSet& rois, int n) {
    if (n < 0 || n >= static_cast<int>(rois.ROI_whenhot.size())) return nullptr;
    return &rois.ROI_whenhot[static_cast<std::size_t>(n)];
}

std::string classLines(const RoiSet& rois, int n, const FrameRange& range, const char* eol) {
    const std::map<int, int>* classes = classesOf(rois, n);
    std::string out;
    if (range.stop) return out;
    for (int f = range.first; f <= range.last; ++f) {
        int cls = 0;
        // Without stored classes the lines are still written, each with class 0.
        if (classes) {
            const auto it = classes->find(f);
            if (it != classes->end()) cls = it->second;
        }
        out += std::to_string(f) + "\t" + std::to_string(cls) + eol;
    }
    return out;
}
}  // namespace

int classifyFrame(const cv::Rect& R, int L, double A, const cv::Point& h, const cv::Point& t) {
    // In 64 bits: an ROI typed in millimetres may reach the int range.
    if (h.x < R.x || h.x > static_cast<long long>(R.x) + R.width || h.y < R.y ||
        h.y > static_cast<long long>(R.y) + R.height)
        return kHeadOutside;

    // Boundary cases (straight at the wall, 45 degrees) are decided by single-precision
    // coordinates and a single-precision arctangent, as the recorded analyses were.
    const float hx = static_cast<float>(h.x), hy = static_cast<float>(h.y);
    const float tx = static_cast<float>(t.x), ty = static_cast<float>(t.y);
    const float dx = std::fabs(hx - tx);
    const float dy = std::fabs(hy - ty);

    // on_side means the head is nearer the wall than the tail. Image y grows downwards, so nearer
    // the top wall is the smaller y.
    bool on_side = false;
    bool vertical_wall = false;
    switch (L) {
    case kWallTop: on_side = hy < ty; break;
    case kWallBottom: on_side = hy > ty; break;
    case kWallRight:
        on_side = hx > tx;
        vertical_wall = true;
        break;
    case kWallLeft:
        on_side = hx < tx;
        vertical_wall = true;
        break;
    default: return kHeadInside;
    }
    // Equal coordinates are not on the side either, so dx and dy are never both zero at the
    // arctangent.
    if (!on_side) return kHeadInside;
    // atan2f is off by one unit in the last place for many slopes; the arctangent is taken in
    // double and then rounded to single precision.
    const float angle = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    const double degrees = static_cast<double>(angle) * kDegreesPerRadian;
    // D is the deviation from pointing straight at the wall. The arctangent measures from the
    // horizontal, hence the subtraction for top and bottom walls. Head (100,50) and tail (110,80)
    // give dx 10, dy 30 and about 71.6 degrees: D is 18.4 for the top wall but 71.6 for the left
    // one, so A = 30 accepts only the top.
    const double D = vertical_wall ? degrees : 90.0 - degrees;
    // The limit is inclusive, but single-precision rounding decides exact ties: a 45-degree
    // diagonal becomes about 45.000001, so with A = 45 it passes for top and bottom walls and not
    // for left and right ones.
    return D <= A ? kHeadInsideHeading : kHeadInside;
}

FrameRange analysedFrameRange(const VideoState& video, const TrackResults& results,
                              const TargetFrames& target) {
    // The analysis never stops on incomplete tracking: without a target range it covers every frame.
    FrameRange r = exportFrameRange(video, results, target);
    if (r.stop) {
        // complete stays false, so analyseRoi can still report that tracking is unfinished.
        r.stop = false;
        r.first = 0;
        r.last = static_cast<int>(results.heads.size()) - 1;
    }
    return r;
}

RoiAnalysis analyseRoi(const VideoState& video, const RoiSet& rois, const TrackResults& results,
                       const TargetFrames& target, int n) {
    RoiAnalysis a;
    const FrameRange range = analysedFrameRange(video, results, target);
    a.complete = range.complete;
    a.num_frames = static_cast<int>(results.heads.size());
    const std::size_t count = rois.ROIs.size();
    // The three lists are parallel; if their lengths differ, no index is accepted. complete and
    // num_frames are already filled in by then.
    if (n < 0 || static_cast<std::size_t>(n) >= count || rois.ROI_targetline.size() != count ||
        rois.ROI_targetangle.size() != count) {
        a.status = RoiAnalysisStatus::NoSuchRoi;
        return a;
    }
    const std::size_t i = static_cast<std::size_t>(n);
    const cv::Rect R = rois.ROIs[i];
    const int L = rois.ROI_targetline[i];
    const double A = rois.ROI_targetangle[i];
    for (int f = range.first; f <= range.last; ++f) {
        const int cls = classifyFrame(R, L, A, results.headAt(f), results.tailAt(f));
        // Frames come in ascending order, so the end hint makes each insertion constant time.
        // Outside frames are stored too, though neither counter includes them.
        a.whenhot.emplace_hint(a.whenhot.end(), f, cls);
        if (cls == kHeadInside) ++a.inside_count;
        if (cls == kHeadInsideHeading) ++a.heading_count;
    }
    return a;
}

std::string roiAnalysisFileText(const RoiSet& rois, int n, const FrameRange& range) {
    return classLines(rois, n, range, "\r\n");
}

std::string roiAnalysisClipboardText(const RoiSet& rois, int n, const FrameRange& range) {
    return classLines(rois, n, range, "\n");
}

std::string defaultRoiAnalysisName(const std::string& strfilename, const cv::Rect& realsize) {
    // "fish.day1.avi" with the rectangle 0, 0, 300, 200 gives "fish_ROI_0_0_300_200.txt".
    const std::vector<std::string> parts = split(fileNameWithoutPath(strfilename), ".");
    const std::string base = parts.empty() ? std::string("NO_DATA") : parts.front();
    return base + "_ROI_" + std::to_string(realsize.x) + "_" + std::to_string(realsize.y) + "_" +
           std::to_string(realsize.width) + "_" + std::to_string(realsize.height) + ".txt";
}

cv::Scalar roiClassColor(int cls) {
    switch (cls) {
    case kHeadInside: return cv::Scalar(0, 0, 255);
    case kHeadInsideHeading: return cv::Scalar(0, 255, 255);
    default: return cv::Scalar(0, 0, 0);
    }
}

int roiIndexFromText(const std::string& text) {
    const int number = parseLeadingInt(text);
    // INT_MIN is passed through because subtracting one would overflow. "0" becomes -1; analyseRoi
    // rejects both as negative.
    return number == INT_MIN ? INT_MIN : number - 1;
}

double roiAngleFromText(const std::string& text) { return parseLeadingDouble(text); }

std::string roiAngleText(double angle) { return formatGeneral(angle, 15); }

}  // namespace velkor
