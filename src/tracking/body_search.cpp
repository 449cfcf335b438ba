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
    std::vector<unsigned char> near;  // 1 within reach of a region pixel
    std::vector<unsigned char> rows;  // a rebuild's pass along the rows
    std::vector<long long> sums;      // block sums' integral image, for blocks other than 4 x 4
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

// Marks the pixels within reach of (x, y): a candidate there has a region pixel near it.
void markNear(std::vector<unsigned char>& near, int x, int y, int width, int height, int reach) {
    const int y0 = std::max(0, y - reach), y1 = std::min(height - 1, y + reach);
    const int x0 = std::max(0, x - reach), x1 = std::min(width - 1, x + reach);
    for (int yy = y0; yy <= y1; ++yy) {
        unsigned char* row = near.data() + static_cast<size_t>(yy) * width;
        // Off the sides a fixed length, which the compiler writes as two stores, not a call.
        if (x1 - x0 == 6)
            std::memset(row + x0, 1, 7);
        else
            std::memset(row + x0, 1, static_cast<size_t>(x1 - x0 + 1));
    }
}

// Marks anew every pixel within reach of a region pixel (state 1): a window of 2 reach + 1 along
// each row, then along each column, counting region pixels as it slides. For a long reach this
// costs less than marking around each pixel that joined.
void rebuildNear(GrowthScratch& s, int width, int height, int reach) {
    s.rows.assign(s.near.size(), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* st = s.states.data() + static_cast<size_t>(y) * width;
        unsigned char* out = s.rows.data() + static_cast<size_t>(y) * width;
        int inside = 0;
        for (int x = 0; x < std::min(reach, width); ++x) inside += st[x] == 1;
        for (int x = 0; x < width; ++x) {
            if (x + reach < width) inside += st[x + reach] == 1;
            if (x - reach - 1 >= 0) inside -= st[x - reach - 1] == 1;
            out[x] = inside > 0;
        }
    }
    std::vector<int> inside(static_cast<size_t>(width), 0);
    for (int y = 0; y < std::min(reach, height); ++y)
        for (int x = 0; x < width; ++x) inside[x] += s.rows[static_cast<size_t>(y) * width + x];
    for (int y = 0; y < height; ++y) {
        if (y + reach < height)
            for (int x = 0; x < width; ++x) inside[x] += s.rows[static_cast<size_t>(y + reach) * width + x];
        if (y - reach - 1 >= 0)
            for (int x = 0; x < width; ++x)
                inside[x] -= s.rows[static_cast<size_t>(y - reach - 1) * width + x];
        unsigned char* out = s.near.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) out[x] = inside[x] > 0;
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

// The sums of every block x block block, from (x - block / 2, y - block / 2), over an integral
// image of img: sum(x, y) in O(1).
class BlockSums {
public:
    BlockSums(const int* img, int width, int height, int block, std::vector<long long>& sums)
        : w_(width), h_(height), lo_(block / 2), hi_(block - block / 2 - 1), s_(sums) {
        std::vector<long long>& s = sums;
        const size_t stride = static_cast<size_t>(width) + 1;
        s.assign(stride * (static_cast<size_t>(height) + 1), 0);
        for (int y = 0; y < height; ++y) {
            long long row = 0;
            for (int x = 0; x < width; ++x) {
                row += img[static_cast<size_t>(y) * width + x];
                s[(y + 1) * stride + x + 1] = s[y * stride + x + 1] + row;
            }
        }
    }
    long long sum(int x, int y) const {
        const int x0 = std::max(0, x - lo_), y0 = std::max(0, y - lo_);
        const int x1 = std::min(w_ - 1, x + hi_), y1 = std::min(h_ - 1, y + hi_);
        if (x0 > x1 || y0 > y1) return 0;
        const size_t stride = static_cast<size_t>(w_) + 1;
        return s_[(y1 + 1) * stride + x1 + 1] - s_[y0 * stride + x1 + 1] - s_[(y1 + 1) * stride + x0] +
               s_[y0 * stride + x0];
    }

private:
    int w_, h_, lo_, hi_;
    const std::vector<long long>& s_;
};

}  // namespace

void brightRegionBlock(const int* img, const std::vector<cv::Point>& masq, cv::Mat& dst, int width,
                       int height, int num_pix, int reach, int block) {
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
    if (block == 4) {
        for (int i = 0; i < static_cast<int>(masq.size()); ++i) {
            const long long sum = blockSum(img, masq[i].x, masq[i].y, width, height);
            if (sum > best_sum) {
                best_sum = sum;
                seed = i;
            }
        }
    } else {
        const BlockSums sums(img, width, height, std::max(block, 1), scratch.sums);
        for (int i = 0; i < static_cast<int>(masq.size()); ++i) {
            const long long sum = sums.sum(masq[i].x, masq[i].y);
            if (sum > best_sum) {
                best_sum = sum;
                seed = i;
            }
        }
    }

    reach = std::max(reach, 0);
    // Marking around each pixel that joins costs (2 reach + 1)^2; past a few image areas a pass
    // rebuilds the marks instead.
    const long long mark_cost = (2LL * reach + 1) * (2LL * reach + 1);
    const long long rebuild_cost = 3LL * static_cast<long long>(area);
    states[at(masq[seed])] = 1;
    markNear(near, masq[seed].x, masq[seed].y, width, height, reach);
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
            long long joined = 0;
            for (const Pending& d : pending) joined += d.state == 1;
            const bool rebuild = joined * mark_cost > rebuild_cost;
            for (const Pending& d : pending) {
                const cv::Point& p = masq[d.index];
                states[at(p)] = d.state;
                if (d.state == 1 && !rebuild) markNear(near, p.x, p.y, width, height, reach);
            }
            if (rebuild) rebuildNear(scratch, width, height, reach);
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

namespace {

// 1 - the normalised correlation of the template with the patch of input centred on (x, y),
// over the part of the patch inside the image, read at every step-th pixel from its centre.
double matchScore(const cv::Mat& input, const GaussTemplate& tpl, int patch_size, int x, int y, int step) {
    const int r = static_cast<int>((patch_size - 1) * 0.5);
    const int from = -(r / step) * step;
    double a = 0.0, b = 0.0, q = 0.0;
    for (int dy = from; dy <= r; dy += step) {
        const int py = y + dy;
        if (py < 0 || py >= input.rows) continue;
        const uchar* in = input.ptr<uchar>(py);
        const float* trow = tpl.t.data() + static_cast<size_t>(dy + r) * patch_size;
        for (int dx = from; dx <= r; dx += step) {
            const int px = x + dx;
            if (px < 0 || px >= input.cols) continue;
            const double iv = in[px];
            const double tv = trow[dx + r];
            a += iv * tv;
            b += tv * tv;
            q += iv * iv;
        }
    }
    return 1.0 - a / std::sqrt(b * q);
}

}  // namespace

int gaussianMatching(const cv::Mat& input_img, const cv::Mat& mask_img, double gauss_sigma, int patch_size,
                     cv::Point around_this_pt, int search_area_size, cv::Point& match_pt, int stride) {
    if (patch_size < 1 || input_img.empty() || input_img.type() != CV_8UC1 || mask_img.type() != CV_8UC1 ||
        mask_img.size() != input_img.size())
        return -1;
    const GaussTemplate& tpl = gaussTemplate(patch_size, gauss_sigma);
    const int s = static_cast<int>((search_area_size - 1) * 0.5);
    const int step = std::max(1, stride);
    const cv::Rect positions = cv::Rect(around_this_pt.x - s, around_this_pt.y - s, 2 * s, 2 * s) &
                               cv::Rect(cv::Point(), input_img.size());

    double best = 99000000000.0;
    bool found = false;
    // Positions off the mask are never taken, so their scores are not needed.
    auto consider = [&](cv::Rect area, int every) {
        for (int y = area.y; y < area.y + area.height; y += every)
            for (int x = area.x; x < area.x + area.width; x += every) {
                if (mask_img.at<uchar>(y, x) == 0) continue;
                const double score = matchScore(input_img, tpl, patch_size, x, y, step);
                if (score < best) {
                    best = score;
                    match_pt = cv::Point(x, y);
                    found = true;
                }
            }
    };
    consider(positions, step);
    // The score varies smoothly over sigma, and sigma spans several steps: every position
    // within a step of the best on the grid finds the best among them all.
    if (found && step > 1)
        consider(
            cv::Rect(match_pt.x - step + 1, match_pt.y - step + 1, 2 * step - 1, 2 * step - 1) & positions,
            1);
    return found ? 0 : -1;
}

}  // namespace velkor
