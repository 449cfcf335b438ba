#include "tracking/held_fish.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace velkor {

namespace {

// Wells may sit a pixel or two off the rectangles given; each is matched to the median picture
// within this many pixels.
constexpr int kShift = 3;

// A held fish stands this many robust deviations of its well's floor below the model, and at
// least kMinDarkness grey levels: compression noise and the walls' small differences stay under it.
constexpr double kDeviations = 5.0;
constexpr double kMinDarkness = 14.0;

// Pixels from a well's square inwards that its wall may take: the square's margin and the wall's edge.
constexpr int kWallBand = 7;

double robustSigma(const cv::Mat& values, const cv::Mat& mask) {
    std::vector<float> v;
    for (int y = 0; y < values.rows; ++y)
        for (int x = 0; x < values.cols; ++x)
            if (mask.at<uchar>(y, x)) v.push_back(values.at<float>(y, x));
    if (v.size() < 8) return 0;
    auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    const float m = *mid;
    for (float& x : v) x = std::abs(x - m);
    std::nth_element(v.begin(), mid, v.end());
    return 1.4826 * *mid;
}

// The per-pixel median of equally sized float pictures.
cv::Mat medianOf(const std::vector<cv::Mat>& pictures) {
    const cv::Size size = pictures.front().size();
    cv::Mat out(size, CV_32F);
    std::vector<float> v(pictures.size());
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            for (std::size_t k = 0; k < pictures.size(); ++k) v[k] = pictures[k].at<float>(y, x);
            auto mid = v.begin() + static_cast<long>(v.size() / 2);
            std::nth_element(v.begin(), mid, v.end());
            out.at<float>(y, x) = *mid;
        }
    return out;
}

// The floor of one well as the median picture predicts it: a + b x median + c x column + d x row,
// by least squares over the well's pixels, fitted again without those far off the first fit.
cv::Mat fittedFloor(const cv::Mat& picture, const cv::Mat& median, const cv::Mat& mask) {
    cv::Mat keep = mask.clone();
    cv::Mat model;
    for (int pass = 0; pass < 2; ++pass) {
        const int n = cv::countNonZero(keep);
        if (n < 16) return median.clone();
        // The normal equations, summed pixel by pixel: four unknowns need no n x 4 matrix.
        cv::Matx44d ata = cv::Matx44d::zeros();
        cv::Vec4d atb(0, 0, 0, 0);
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x) {
                if (!keep.at<uchar>(y, x)) continue;
                const cv::Vec4d a(1, median.at<float>(y, x), x, y);
                ata += a * a.t();
                atb += a * static_cast<double>(picture.at<float>(y, x));
            }
        cv::Vec4d p;
        if (!cv::solve(ata, atb, p, cv::DECOMP_SVD)) return median.clone();
        model.create(picture.size(), CV_32F);
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x)
                model.at<float>(y, x) =
                    static_cast<float>(p[0] + p[1] * median.at<float>(y, x) + p[2] * x + p[3] * y);
        const cv::Mat residual = picture - model;
        const double sigma = std::max(1.0, robustSigma(residual, mask));
        keep = mask & (cv::abs(residual) < 2.5 * sigma);
    }
    return model;
}

}  // namespace

std::vector<HeldFish> restoreHeldFish(cv::Mat& background, const std::vector<cv::Rect>& wells,
                                      const std::vector<int>& size_fish) {
    std::vector<HeldFish> held;
    if (wells.size() < 4 || background.empty() || background.type() != CV_8UC1) return held;
    std::vector<int> sides;
    for (const cv::Rect& w : wells) sides.push_back(std::min(w.width, w.height));
    std::nth_element(sides.begin(), sides.begin() + static_cast<long>(sides.size() / 2), sides.end());
    const int side = sides[sides.size() / 2];
    if (side < 12) return held;
    const cv::Rect image(0, 0, background.cols, background.rows);

    // Each well's picture of side x side pixels around its rectangle's centre, and room to shift it.
    const auto cornerOf = [&](const cv::Rect& w) {
        return cv::Point(w.x + (w.width - side) / 2, w.y + (w.height - side) / 2);
    };
    std::vector<cv::Point> corners;
    std::vector<cv::Mat> pictures;
    std::vector<std::size_t> used;
    for (std::size_t n = 0; n < wells.size(); ++n) {
        const cv::Point c = cornerOf(wells[n]);
        const cv::Rect room(c.x - kShift, c.y - kShift, side + 2 * kShift, side + 2 * kShift);
        if ((room & image) != room) continue;
        cv::Mat f;
        background(cv::Rect(c, cv::Size(side, side))).convertTo(f, CV_32F);
        corners.push_back(c);
        pictures.push_back(f);
        used.push_back(n);
    }
    if (pictures.size() < 4) return held;
    cv::Mat median = medianOf(pictures);
    // Each picture moved to where it best matches the median, then the median taken again.
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const cv::Rect room(corners[k].x - kShift, corners[k].y - kShift, side + 2 * kShift,
                            side + 2 * kShift);
        cv::Mat area, score;
        background(room).convertTo(area, CV_32F);
        cv::matchTemplate(area, median, score, cv::TM_CCOEFF_NORMED);
        cv::Point best;
        cv::minMaxLoc(score, nullptr, nullptr, nullptr, &best);
        corners[k] += best - cv::Point(kShift, kShift);
        background(cv::Rect(corners[k], cv::Size(side, side))).convertTo(pictures[k], CV_32F);
    }
    median = medianOf(pictures);

    // The floor is fitted up to the wall; a fish is looked for only on the floor inside the wall's
    // edge, which a well seen aslant shows wider on one side than the median picture does.
    cv::Mat inside = cv::Mat::zeros(side, side, CV_8U), floor_only = inside.clone();
    cv::circle(inside, cv::Point(side / 2, side / 2), side / 2 - 2, cv::Scalar(255), cv::FILLED);
    cv::circle(floor_only, cv::Point(side / 2, side / 2), side / 2 - kWallBand, cv::Scalar(255), cv::FILLED);
    const cv::Mat open_kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const std::size_t n = used[k];
        const cv::Mat floor = fittedFloor(pictures[k], median, inside);
        const cv::Mat dark = floor - pictures[k];
        const double sigma = robustSigma(dark, inside);
        const double limit = std::max(kMinDarkness, kDeviations * sigma);
        cv::Mat core = (dark > limit) & floor_only;
        // The walls' one-pixel slivers, where a well differs a little from the median, go.
        cv::morphologyEx(core, core, cv::MORPH_OPEN, open_kernel);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(core, labels, stats, centroids, 8, CV_32S);
        const int expected = n < size_fish.size() ? size_fish[n] : 0;
        const int largest_fish = expected > 0 ? 4 * expected : side * side / 12;
        int best = 0;
        double best_sum = 0;
        for (int l = 1; l < count; ++l) {
            const int area = stats.at<int>(l, cv::CC_STAT_AREA);
            if (area < 4 || area > largest_fish) continue;
            const double sum = cv::mean(dark, labels == l)[0] * area;
            if (sum > best_sum) {
                best_sum = sum;
                best = l;
            }
        }
        if (best == 0) continue;
        // The body's fainter parts join it down to half the limit. A larva's last tail pixels fade
        // below any limit the noise allows, so the floor is restored round the body as far as
        // half its extent again: the model is the floor there, wall and meniscus included.
        cv::Mat faint = ((dark > 0.5 * limit) & floor_only), body;
        cv::Mat faint_labels;
        cv::connectedComponents(faint, faint_labels, 8, CV_32S);
        cv::Mat seed = labels == best;
        double seed_label = 0;
        cv::minMaxLoc(faint_labels, nullptr, &seed_label, nullptr, nullptr, seed);
        body = faint_labels == static_cast<int>(seed_label);
        const cv::Rect extent = cv::boundingRect(body);
        const int reach = std::clamp(std::max(extent.width, extent.height) / 2, 2, side / 4);
        cv::dilate(body, body,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * reach + 1, 2 * reach + 1)));
        body &= inside;
        const cv::Rect at(corners[k], cv::Size(side, side));
        cv::Mat restored;
        floor.convertTo(restored, CV_8U);
        restored.copyTo(background(at), body);
        HeldFish fish;
        fish.well = static_cast<int>(n);
        fish.box = cv::boundingRect(body) + corners[k];
        double darkest = 0;
        cv::minMaxLoc(dark, nullptr, &darkest, nullptr, nullptr, seed);
        fish.darkness = static_cast<int>(std::lround(darkest));
        held.push_back(fish);
    }
    return held;
}

}  // namespace velkor
