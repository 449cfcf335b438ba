#include "tracking/body_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "tracking/morphology.h"

namespace velkor {

namespace {

struct Pending {
    int index;
    unsigned char state;
};

struct Candidate {
    int value;
    int index;
};

// Scratch kept between calls on the same thread; states and near are all 0 between calls.
struct GrowthScratch {
    std::vector<Candidate> sorted;
    std::vector<int> counts;
    std::vector<unsigned char> states;
    std::vector<unsigned char> near;  // 1 within 3 pixels of a region pixel
    std::vector<Candidate> order;
    std::vector<Pending> pending;
};

// Brightest first. Intensities span a few hundred levels, so counting them beats comparing.
void sortByFallingValue(std::vector<Candidate>& order, std::vector<Candidate>& sorted,
                        std::vector<int>& counts) {
    if (order.empty()) return;
    const auto [lo, hi] = std::minmax_element(
        order.begin(), order.end(), [](const Candidate& a, const Candidate& b) { return a.value < b.value; });
    const long long span = static_cast<long long>(hi->value) - lo->value + 1;
    if (span > 4096) {
        std::sort(order.begin(), order.end(),
                  [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
        return;
    }
    const int top = hi->value;
    counts.assign(static_cast<size_t>(span) + 1, 0);
    for (const Candidate& c : order) ++counts[static_cast<size_t>(top - c.value) + 1];
    for (size_t k = 1; k < counts.size(); ++k) counts[k] += counts[k - 1];
    sorted.resize(order.size());
    for (const Candidate& c : order)
        sorted[static_cast<size_t>(counts[static_cast<size_t>(top - c.value)]++)] = c;
    order.swap(sorted);
}

// Marks the pixels within 3 of (x, y): a candidate there has a region pixel near it.
void markNear(std::vector<unsigned char>& near, int x, int y, int width, int height) {
    const int y0 = std::max(0, y - 3), y1 = std::min(height - 1, y + 3);
    const int x0 = std::max(0, x - 3), x1 = std::min(width - 1, x + 3);
    for (int yy = y0; yy <= y1; ++yy) {
        unsigned char* row = near.data() + static_cast<size_t>(yy) * width;
        // Off the sides a fixed length, which the compiler writes as two stores, not a call.
        if (x1 - x0 == 6)
            std::memset(row + x0, 1, 7);
        else
            std::memset(row + x0, 1, static_cast<size_t>(x1 - x0 + 1));
    }
}

// The sum of img over the 4 x 4 block from (x - 2, y - 2) to (x + 1, y + 1), inside the image.
long long blockSum(const int* img, int x, int y, int width, int height) {
    long long sum = 0;
    if (x >= 2 && y >= 2 && x + 1 < width && y + 1 < height) {
        const int* row = img + static_cast<size_t>(y - 2) * width + (x - 2);
        for (int k = 0; k < 4; ++k, row += width)
            sum += static_cast<long long>(row[0]) + row[1] + row[2] + row[3];
        return sum;
    }
    for (int yy = std::max(0, y - 2); yy <= std::min(height - 1, y + 1); ++yy)
        for (int xx = std::max(0, x - 2); xx <= std::min(width - 1, x + 1); ++xx)
            sum += img[static_cast<size_t>(yy) * width + xx];
    return sum;
}

}  // namespace

void brightRegionBlock(const int* img, const std::vector<cv::Point>& masq, cv::Mat& dst, int width,
                       int height, int num_pix) {
    dst.create(std::max(height, 0), std::max(width, 0), CV_8UC1);
    clearImage(dst);
    if (width <= 0 || height <= 0 || masq.empty()) return;

    thread_local GrowthScratch scratch;
    auto& states = scratch.states;
    const size_t area = static_cast<size_t>(width) * height;
    if (states.size() < area) states.assign(area, 0);
    auto& near = scratch.near;
    if (near.size() < area) near.assign(area, 0);
    auto at = [width](const cv::Point& p) { return static_cast<size_t>(p.y) * width + p.x; };

    long long best_sum = std::numeric_limits<long long>::min();
    int seed = -1;
    for (int i = 0; i < static_cast<int>(masq.size()); ++i) {
        const long long sum = blockSum(img, masq[i].x, masq[i].y, width, height);
        if (sum > best_sum) {
            best_sum = sum;
            seed = i;
        }
    }

    states[at(masq[seed])] = 1;
    markNear(near, masq[seed].x, masq[seed].y, width, height);
    long long t = img[at(masq[seed])];
    long long c = 1;

    if (num_pix >= 1) {
        // Each pass lowers the threshold to the brightest value still waiting, so the passes take
        // the waiting candidates in falling order of value, one value at a time (the first pass
        // also takes those brighter than the seed): sorting once visits each candidate once.
        auto& order = scratch.order;
        auto& pending = scratch.pending;
        order.clear();
        for (int i = 0; i < static_cast<int>(masq.size()); ++i)
            if (states[at(masq[i])] == 0) order.push_back({img[at(masq[i])], i});
        sortByFallingValue(order, scratch.sorted, scratch.counts);
        size_t next = 0;
        while (next < order.size()) {
            size_t end = next;
            while (end < order.size() && order[end].value >= t) ++end;
            pending.clear();
            for (size_t k = next; k < end; ++k) {
                const cv::Point& p = masq[order[k].index];
                if (near[at(p)]) {
                    pending.push_back({order[k].index, 1});
                    ++c;
                } else {
                    pending.push_back({order[k].index, 255});
                }
            }
            for (const Pending& d : pending) {
                const cv::Point& p = masq[d.index];
                states[at(p)] = d.state;
                if (d.state == 1) markNear(near, p.x, p.y, width, height);
            }
            next = end;
            if (c > num_pix || next == order.size()) break;
            t = order[next].value;
            if (t < 0) break;
        }
    }

    for (const cv::Point& p : masq) {
        if (states[at(p)] == 1) dst.at<uchar>(p.y, p.x) = 255;
    }
    // One sweep clears the scratch faster than undoing each mark.
    std::memset(near.data(), 0, area);
    std::memset(states.data(), 0, area);
}

namespace {

struct GaussTemplate {
    int patch_size = -1;
    double sigma = 0.0;
    std::vector<float> t;
};

const GaussTemplate& gaussTemplate(int patch_size, double sigma) {
    thread_local GaussTemplate cache;
    if (cache.patch_size == patch_size && cache.sigma == sigma) return cache;
    cv::Mat k = cv::getGaussianKernel(patch_size, sigma, CV_32F);
    double m = 0.0;
    cv::minMaxLoc(k, nullptr, &m);
    const float mf = static_cast<float>(m);
    cache.t.assign(static_cast<size_t>(patch_size) * patch_size, 0.0f);
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (int i = 0; i < patch_size; ++i) {
        for (int j = 0; j < patch_size; ++j) {
            const float v = k.at<float>(i) * k.at<float>(j) / (mf * mf) * 255.0f;
            cache.t[static_cast<size_t>(i) * patch_size + j] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    const float mid = (lo + hi) / 2.0f;
    for (float& v : cache.t) v -= mid;
    cache.patch_size = patch_size;
    cache.sigma = sigma;
    return cache;
}

}  // namespace

int gaussianMatching(const cv::Mat& input_img, const cv::Mat& mask_img, double gauss_sigma, int patch_size,
                     cv::Point around_this_pt, int search_area_size, cv::Point& match_pt) {
    if (patch_size < 1 || input_img.empty() || input_img.type() != CV_8UC1 || mask_img.type() != CV_8UC1 ||
        mask_img.size() != input_img.size())
        return -1;
    const GaussTemplate& tpl = gaussTemplate(patch_size, gauss_sigma);
    const int r = static_cast<int>((patch_size - 1) * 0.5);
    const int s = static_cast<int>((search_area_size - 1) * 0.5);
    const int rows = input_img.rows, cols = input_img.cols;

    double best = 99000000000.0;
    bool found = false;
    for (int y = around_this_pt.y - s; y < around_this_pt.y + s; ++y) {
        if (y < 0 || y >= rows) continue;
        for (int x = around_this_pt.x - s; x < around_this_pt.x + s; ++x) {
            if (x < 0 || x >= cols) continue;
            double a = 0.0, b = 0.0, q = 0.0;
            for (int py = std::max(0, y - r); py <= std::min(rows - 1, y + r); ++py) {
                const uchar* in = input_img.ptr<uchar>(py);
                const float* trow = tpl.t.data() + static_cast<size_t>(py - (y - r)) * patch_size;
                for (int px = std::max(0, x - r); px <= std::min(cols - 1, x + r); ++px) {
                    const double iv = in[px];
                    const double tv = trow[px - (x - r)];
                    a += iv * tv;
                    b += tv * tv;
                    q += iv * iv;
                }
            }
            const double score = 1.0 - a / std::sqrt(b * q);
            if (mask_img.at<uchar>(y, x) > 0 && score < best) {
                best = score;
                match_pt = cv::Point(x, y);
                found = true;
            }
        }
    }
    return found ? 0 : -1;
}

}  // namespace velkor
