/*
 * Turns tracked head positions, speeds and per-arena distances into BGR pictures held in memory,
 * and writes such pictures as PNG files. Values pass through one shared palette, scaled so that 0
 * is dark blue and 1 is yellow, and a colour bar drawn from the same palette gives the scale. The
 * heat map takes two steps, first counting heads into a grid and then painting it, and both need
 * the same bin size. Missing input gives an empty matrix or a blank plot instead of an error, and
 * saving reports an empty matrix by its own status.
 */
#include "analysis/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "workset/arena_layout.h"

namespace velkor {

namespace {

const cv::Scalar kAquariumColour(0, 200, 0);
const cv::Scalar kRoiColour(0, 0, 230);
const cv::Scalar kTextColour(255, 255, 255);

// 256 colours of the viridis map, dark blue to yellow.
const std::vector<cv::Vec3b>& palette() {
    // Built on the first call and kept for the life of the program. applyColorMap writes BGR, so
    // the entries fit the drawing calls without swapping channels.
    static const std::vector<cv::Vec3b> colours = [] {
        cv::Mat ramp(1, 256, CV_8UC1), coloured;
        for (int i = 0; i < 256; ++i) ramp.at<uchar>(0, i) = static_cast<uchar>(i);
        cv::applyColorMap(ramp, coloured, cv::COLORMAP_VIRIDIS);
        std::vector<cv::Vec3b> v(256);
        for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = coloured.at<cv::Vec3b>(0, i);
        return v;
    }();
    return colours;
}

// Maps t in [0, 1] to the nearest of the 256 entries, so 0.5 gives 127.5, rounded to entry 128.
// Values outside the range take the nearest end colour.
cv::Scalar paletteColour(double t) {
    const int i = std::clamp(static_cast<int>(std::lround(t * 255.0)), 0, 255);
    const cv::Vec3b c = palette()[static_cast<std::size_t>(i)];
    return cv::Scalar(c[0], c[1], c[2]);
}

void label(cv::Mat& img, const std::string& text, cv::Point at, const cv::Scalar& colour,
           double scale = 0.4) {
    cv::putText(img, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, colour, 1, cv::LINE_8);
}

// A vertical bar of the palette, bottom low, top high, with the two end labels to its left.
void colourBar(cv::Mat& img, cv::Rect bar, const std::string& low, const std::string& high,
               const cv::Scalar& text) {
    // Clipping first keeps the gradient and the labels in line with the part of the bar that is
    // really on the image.
    bar &= cv::Rect(0, 0, img.cols, img.rows);
    // A bar of one row would divide zero by zero in the gradient below.
    if (bar.height < 2) return;
    // The top row gets t = 1 and the bottom row t = 0; in a bar 101 rows high, row 25 gets 0.75.
    for (int y = 0; y < bar.height; ++y)
        cv::line(img, {bar.x, bar.y + y}, {bar.x + bar.width - 1, bar.y + y},
                 paletteColour(1.0 - double(y) / (bar.height - 1)), 1, cv::LINE_8);
    cv::rectangle(img, bar, text, 1, cv::LINE_8);
    int base = 0;
    const cv::Size hs = cv::getTextSize(high, cv::FONT_HERSHEY_SIMPLEX, 0.4, 1, &base);
    const cv::Size ls = cv::getTextSize(low, cv::FONT_HERSHEY_SIMPLEX, 0.4, 1, &base);
    // putText takes the left end of the baseline, so adding the text height lines up the label's
    // top with the bar's. The label ends 3 pixels left of the bar unless that would start it off
    // the image.
    label(img, high, {std::max(0, bar.x - hs.width - 3), bar.y + hs.height}, text);
    label(img, low, {std::max(0, bar.x - ls.width - 3), bar.y + bar.height}, text);
}

std::string decimals(double v, int places) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, v);
    return buffer;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `ticks` steps over span.
double niceStep(double span, int ticks) {
    // Written as a negation so that NaN is caught along with zero and negative spans, for which
    // the logarithm has no use.
    if (!(span > 0)) return 1.0;
    const double raw = span / ticks;
    // The power of ten at or below the raw step. A span of 23 in 5 ticks gives raw 4.6 and power
    // 1, so 5 is the first candidate that is large enough.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power) return m * power;
    // Raw steps above 5 powers go to the next decade, as 7 becomes 10.
    return 10.0 * power;
}

}  // namespace

cv::Mat trajectoryImage(const cv::Mat& background, const FramePoints& heads, const std::vector<int>& frames,
                        const cv::Rect& aquarium, const std::vector<cv::Rect>& rois) {
    cv::Mat img;
    if (background.empty()) return img;
    if (background.channels() == 1) {
        cv::cvtColor(background, img, cv::COLOR_GRAY2BGR);
    } else {
        // A colour background is reduced to grey and expanded again, leaving three channels to
        // draw on but no colour that competes with the path.
        cv::Mat grey;
        cv::cvtColor(background, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(grey, img, cv::COLOR_GRAY2BGR);
    }
    cv::rectangle(img, aquarium, kAquariumColour, 1, cv::LINE_8);
    for (std::size_t i = 0; i < rois.size(); ++i) {
        cv::rectangle(img, rois[i], kRoiColour, 1, cv::LINE_8);
        // The offset puts the baseline 12 pixels below the top edge, so the number sits inside the
        // ROI's corner.
        label(img, std::to_string(i + 1), rois[i].tl() + cv::Point(2, 12), kRoiColour);
    }
    // Frames without a head are dropped here, so the path runs straight from the last known head
    // to the next one.
    std::vector<int> drawn;
    for (int f : frames)
        if (heads.count(f)) drawn.push_back(f);
    if (!drawn.empty()) {
        // The colour follows the frame number, not the position in the list: with frames 100, 150
        // and 300 the segment ending at 150 gets t = 0.25. The minimum of 1 avoids a division by
        // zero when a single frame is drawn.
        const double first = drawn.front(), span = std::max(1, drawn.back() - drawn.front());
        for (std::size_t i = 1; i < drawn.size(); ++i)
            cv::line(img, heads.at(drawn[i - 1]), heads.at(drawn[i]),
                     paletteColour((drawn[i] - first) / span), 1, cv::LINE_AA);
        // One head makes no segment, so it is shown as a dot.
        if (drawn.size() == 1)
            cv::circle(img, heads.at(drawn[0]), 2, paletteColour(0.0), cv::FILLED, cv::LINE_8);
        const int h = std::max(20, img.rows / 3);
        colourBar(img, cv::Rect(img.cols - 14, 6, 8, h), std::to_string(drawn.front()),
                  std::to_string(drawn.back()), kTextColour);
    }
    return img;
}

HeatGrid headHeatGrid(const FramePoints& heads, const std::vector<int>& frames, const cv::Rect& aquarium,
                      int bin_px) {
    HeatGrid grid;
    // The grid returned here has an empty counts matrix, which heatMapImage turns into an empty
    // picture.
    if (bin_px <= 0 || aquarium.width <= 0 || aquarium.height <= 0) return grid;
    // Rounded up so that the last partial bin has a cell: a width of 95 with bins of 10 gives 10
    // columns, the last covering 5 pixels.
    grid.counts = cv::Mat::zeros((aquarium.height + bin_px - 1) / bin_px,
                                 (aquarium.width + bin_px - 1) / bin_px, CV_32S);
    for (int f : frames) {
        const auto it = heads.find(f);
        if (it == heads.end()) continue;
        // contains() leaves out the right and bottom edges, so the offsets below stay under the
        // width and height and the cell index stays inside the grid.
        if (!aquarium.contains(it->second)) {
            ++grid.outside;
            continue;
        }
        const cv::Point offset = it->second - aquarium.tl();
        // An offset of (37, 12) with bins of 10 falls into row 1, column 3.
        ++grid.counts.at<int>(offset.y / bin_px, offset.x / bin_px);
        ++grid.used;
    }
    return grid;
}

cv::Mat heatMapImage(const HeatGrid& grid, int bin_px) {
    if (grid.counts.empty() || bin_px <= 0) return cv::Mat();
    constexpr int kBarArea = 60;
    // Whole bins are drawn, so the picture can be up to bin_px - 1 pixels larger than the aquarium
    // in either direction.
    const int w = grid.counts.cols * bin_px, h = grid.counts.rows * bin_px;
    cv::Mat img(std::max(h, 60), w + kBarArea, CV_8UC3, cv::Scalar(0, 0, 0));
    double most = 0.0;
    cv::minMaxLoc(grid.counts, nullptr, &most);
    for (int r = 0; r < grid.counts.rows; ++r)
        for (int c = 0; c < grid.counts.cols; ++c) {
            const int n = grid.counts.at<int>(r, c);
            // Leaves unvisited cells black, apart from the dark blue of rarely visited ones. It
            // also guards the division, since a cell with a count means that most is at least 1.
            if (n == 0) continue;
            cv::rectangle(img, cv::Rect(c * bin_px, r * bin_px, bin_px, bin_px), paletteColour(n / most),
                          cv::FILLED, cv::LINE_8);
        }
    cv::rectangle(img, cv::Rect(0, 0, w, h), kAquariumColour, 1, cv::LINE_8);
    colourBar(img, cv::Rect(w + kBarArea - 16, 4, 10, img.rows - 8), "0",
              std::to_string(static_cast<int>(most)), kTextColour);
    return img;
}

cv::Mat speedPlotImage(const Measures& measures, double fps, cv::Size size) {
    cv::Mat img(size, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Scalar ink(0, 0, 0), grid(220, 220, 220), curve(200, 80, 0);
    const int left = 56, right = 12, top = 12, bottom = 40;
    const cv::Rect plot(left, top, size.width - left - right, size.height - top - bottom);
    // Without room for the axes or without frames the plain white image is returned.
    if (plot.width < 10 || plot.height < 10 || measures.frames.empty()) return img;
    // Without a usable rate the time axis counts frames instead of seconds.
    if (!(fps > 0)) fps = 1.0;
    const double t0 = measures.frames.front().frame / fps;
    // At least one frame long, so that a single frame does not divide by zero in to_px.
    const double t_span =
        std::max(1.0 / fps, (measures.frames.back().frame - measures.frames.front().frame) / fps);
    double v_max = 0.0;
    for (const FrameMeasure& m : measures.frames)
        if (!std::isnan(m.speed_mm_s)) v_max = std::max(v_max, m.speed_mm_s);
    const double v_step = niceStep(v_max > 0 ? v_max : 1.0, 5);
    // Rounds the axis up to a whole number of steps: a maximum of 23 gives a step of 5 and a top
    // of 25. Without any positive speed the axis runs to 1.
    const double v_top = std::max(1.0, std::ceil((v_max > 0 ? v_max : 1.0) / v_step)) * v_step;
    // The start time maps to the first column and zero speed to the bottom row; scaling by the
    // size minus 1 keeps the far ends on the plot's last pixels.
    auto to_px = [&](double t, double v) {
        return cv::Point(
            plot.x + static_cast<int>(std::lround((t - t0) / t_span * (plot.width - 1))),
            plot.y + plot.height - 1 - static_cast<int>(std::lround(v / v_top * (plot.height - 1))));
    };
    const int v_places = v_step < 1.0 ? 1 : 0;
    // The small margin keeps the top tick when repeated adding has pushed v slightly past v_top.
    for (double v = 0.0; v <= v_top + 1e-9; v += v_step) {
        const cv::Point p = to_px(t0, v);
        cv::line(img, p, {plot.x + plot.width - 1, p.y}, grid, 1, cv::LINE_8);
        cv::line(img, {plot.x - 4, p.y}, p, ink, 1, cv::LINE_8);
        label(img, decimals(v, v_places), {4, p.y + 4}, ink);
    }
    const double t_step = niceStep(t_span, 6);
    const int t_places = t_step < 1.0 ? 1 : 0;
    // Ticks sit on multiples of the step, not on the start time: from 12.4 s over 50 s the step is
    // 10 and the first tick is at 20.
    for (double t = std::ceil(t0 / t_step) * t_step; t <= t0 + t_span + 1e-9; t += t_step) {
        const cv::Point p = to_px(t, 0.0);
        cv::line(img, {p.x, plot.y}, p, grid, 1, cv::LINE_8);
        cv::line(img, p, {p.x, p.y + 4}, ink, 1, cv::LINE_8);
        label(img, decimals(t, t_places), {p.x - 8, p.y + 18}, ink);
    }
    cv::rectangle(img, plot, ink, 1, cv::LINE_8);
    label(img, "time (s)", {plot.x + plot.width / 2 - 24, size.height - 6}, ink);
    label(img, "speed (mm/s)", {plot.x + 4, plot.y + 12}, ink);
    const FrameMeasure* previous = nullptr;
    for (const FrameMeasure& m : measures.frames) {
        if (std::isnan(m.speed_mm_s)) {
            // Forgetting the previous point breaks the curve at a gap. A single speed between two
            // gaps therefore draws nothing.
            previous = nullptr;
            continue;
        }
        if (previous)
            cv::line(img, to_px(previous->frame / fps, previous->speed_mm_s),
                     to_px(m.frame / fps, m.speed_mm_s), curve, 1, cv::LINE_AA);
        previous = &m;
    }
    return img;
}

cv::Mat plateImage(const cv::Mat& background, cv::Size frame, const std::vector<PlateWell>& wells) {
    // The background's own size wins over the frame argument, so the copy below fits exactly.
    if (!background.empty()) frame = background.size();
    if (frame.width <= 0 || frame.height <= 0) return cv::Mat();
    constexpr int kBarArea = 90;
    cv::Mat img(std::max(frame.height, 60), frame.width + kBarArea, CV_8UC3, cv::Scalar(0, 0, 0));
    if (!background.empty()) {
        // Only shares the background's pixels at first; converting to one channel allocates a new
        // matrix, so the caller's image is not written to.
        cv::Mat grey = background;
        if (background.channels() == 3) cv::cvtColor(background, grey, cv::COLOR_BGR2GRAY);
        // The target is a view of img with matching size and type, so the conversion writes
        // straight into the picture.
        cv::cvtColor(grey, img(cv::Rect(cv::Point(), frame)), cv::COLOR_GRAY2BGR);
    }
    double farthest = 0.0;
    for (const PlateWell& w : wells)
        if (w.distance_mm > farthest) farthest = w.distance_mm;
    for (std::size_t i = 0; i < wells.size(); ++i) {
        const PlateWell& w = wells[i];
        const cv::Scalar fill = paletteColour(farthest > 0.0 ? w.distance_mm / farthest : 0.0);
        // The arena's own mask, so the picture covers exactly the pixels its search sees.
        const cv::Rect rect = w.rect & cv::Rect(cv::Point(), frame);
        // A well outside the frame is not drawn, but the numbers of the others do not shift.
        if (rect.empty()) continue;
        // The mask is made for the whole rectangle and then cut, so an arena reaching past the
        // frame keeps its true shape.
        const cv::Mat mask = arenaShapeMask(w.rect, w.shape)(rect - w.rect.tl());
        cv::Mat outline;
        // The zero border counts everything beyond the mask as outside, so a shape touching its
        // rectangle's edge is eroded there too. Subtracting the result leaves a ring one pixel
        // wide inside the shape.
        cv::erode(mask, outline, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        outline = mask - outline;
        img(rect).setTo(fill, mask);
        img(rect).setTo(kTextColour, outline);
        // Black on the light end of the palette, white on the dark end.
        const double light = 0.114 * fill[0] + 0.587 * fill[1] + 0.299 * fill[2];
        const cv::Scalar ink = light > 128.0 ? cv::Scalar(0, 0, 0) : kTextColour;
        const std::string number = std::to_string(i + 1);
        // The digits grow with the shorter side: 45 pixels give scale 0.75 and thin strokes, 90
        // pixels give 1.5 and strokes of 2.
        const double scale = std::clamp(std::min(w.rect.width, w.rect.height) / 60.0, 0.35, 2.0);
        const int thickness = scale >= 1.0 ? 2 : 1;
        int base = 0;
        const cv::Size size = cv::getTextSize(number, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &base);
        const cv::Point centre(w.rect.x + w.rect.width / 2, w.rect.y + w.rect.height / 2);
        // putText starts at the baseline's left end, so half the width to the left and half the
        // height down centres the number.
        cv::putText(img, number, centre + cv::Point(-size.width / 2, size.height / 2),
                    cv::FONT_HERSHEY_SIMPLEX, scale, ink, thickness, cv::LINE_8);
    }
    colourBar(img, cv::Rect(frame.width + kBarArea - 16, 4, 10, img.rows - 8), "0",
              decimals(farthest, 1) + " mm", kTextColour);
    return img;
}

bool encodePng(const cv::Mat& image, std::string& bytes) {
    bytes.clear();
    std::vector<uchar> encoded;
    // imencode can throw as well as return false; both end as a plain false for the caller.
    try {
        if (image.empty() || !cv::imencode(".png", image, encoded)) return false;
    } catch (const cv::Exception&) {
        return false;
    }
    bytes.assign(encoded.begin(), encoded.end());
    return true;
}

PngStatus savePng(const std::string& path, const cv::Mat& image) {
    if (image.empty()) return PngStatus::EmptyImage;
    std::string bytes;
    if (!encodePng(image, bytes)) return PngStatus::EncodeFailed;
    // mkstemp writes the chosen name over the X's in this string, which the later rename and
    // remove rely on. Being beside path keeps the rename within one directory.
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return PngStatus::WriteFailed;
    // mkstemp creates the file readable by its owner only, so the mode is widened to let others
    // read it.
    bool ok = ::fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from what is done; an error or a
    // zero count ends it as a failure.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            ok = false;
    }
    // Both calls stand left of the && so that they run even after a failed write, and the
    // descriptor is closed on every path. Syncing before the rename keeps the final name from
    // pointing at data that has not reached the disk.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::remove(temporary.c_str());
        return PngStatus::WriteFailed;
    }
    // The rename replaces an existing file in one step; if it fails, the old file at path stays as
    // it was.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return PngStatus::RenameFailed;
    }
    return PngStatus::Saved;
}

}  // namespace velkor
