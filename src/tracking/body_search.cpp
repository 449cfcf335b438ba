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
    std::vector<unsigned char> rows;  // markNearAll's marks along the rows
    std::vector<int> prefix;          // its running count along a row
    std::vector<int> columns;         // its counts down the columns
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

// Marks every pixel within reach of a region pixel (state 1) of `from`, at once: a window of
// 2 reach + 1 along each row, then down each column, each from running counts. When many pixels
// join in one pass with a long reach, this costs less than marking around each of them.
void markNearAll(GrowthScratch& s, int width, int height, cv::Rect from, int reach) {
    const cv::Rect to =
        cv::Rect(from.x - reach, from.y - reach, from.width + 2 * reach, from.height + 2 * reach) &
        cv::Rect(0, 0, width, height);
    const int w = to.width, h = to.height;
    // Along the rows of `from`: how many region pixels each pixel of `to` has within reach.
    s.rows.assign(static_cast<size_t>(w) * h, 0);
    s.prefix.resize(static_cast<size_t>(from.width) + 1);
    int* prefix = s.prefix.data();
    for (int y = from.y; y < from.y + from.height; ++y) {
        const unsigned char* st = s.states.data() + static_cast<size_t>(y) * width + from.x;
        prefix[0] = 0;
        for (int x = 0; x < from.width; ++x) prefix[x + 1] = prefix[x] + (st[x] == 1);
        unsigned char* out = s.rows.data() + static_cast<size_t>(y - to.y) * w;
        for (int x = 0; x < w; ++x) {
            // The window [x - reach, x + reach] of `to`, in columns of `from`.
            const int lo = std::max(to.x + x - reach - from.x, 0);
            const int hi = std::min(to.x + x + reach - from.x + 1, from.width);
            out[x] = lo < hi && prefix[hi] > prefix[lo];
        }
    }
    s.columns.assign(static_cast<size_t>(w), 0);
    int* inside = s.columns.data();
    for (int y = 0; y < std::min(reach, h); ++y) {
        const unsigned char* row = s.rows.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) inside[x] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        if (y + reach < h) {
            const unsigned char* in = s.rows.data() + static_cast<size_t>(y + reach) * w;
            for (int x = 0; x < w; ++x) inside[x] += in[x];
        }
        if (y - reach - 1 >= 0) {
            const unsigned char* out = s.rows.data() + static_cast<size_t>(y - reach - 1) * w;
            for (int x = 0; x < w; ++x) inside[x] -= out[x];
        }
        unsigned char* near = s.near.data() + static_cast<size_t>(y + to.y) * width + to.x;
        for (int x = 0; x < w; ++x) near[x] |= inside[x] > 0;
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

// The sums of img (width x height) over the block x block blocks from (x - block / 2,
// y - block / 2), kept inside the image, of the points of `within`: sum(x, y) in O(1) from an
// integral image of just the pixels those blocks reach.
class BlockSums {
public:
    BlockSums(const int* img, int width, int height, int block, cv::Rect within, std::vector<long long>& sums)
        : lo_(block / 2), hi_(block - block / 2 - 1), s_(sums) {
        r_ = cv::Rect(within.x - lo_, within.y - lo_, within.width + lo_ + hi_, within.height + lo_ + hi_) &
             cv::Rect(0, 0, width, height);
        const size_t stride = static_cast<size_t>(r_.width) + 1;
        sums.assign(stride * (static_cast<size_t>(r_.height) + 1), 0);
        for (int y = 0; y < r_.height; ++y) {
            const int* row = img + static_cast<size_t>(y + r_.y) * width + r_.x;
            long long* cur = sums.data() + (y + 1) * stride + 1;
            const long long* above = cur - stride;
            long long run = 0;
            for (int x = 0; x < r_.width; ++x) {
                run += row[x];
                cur[x] = run;
            }
            // Apart from the running sum, so that the compiler writes it as vector code.
            for (int x = 0; x < r_.width; ++x) cur[x] += above[x];
        }
    }
    long long sum(int x, int y) const {
        const int x0 = std::max(r_.x, x - lo_) - r_.x, y0 = std::max(r_.y, y - lo_) - r_.y;
        const int x1 = std::min(r_.x + r_.width - 1, x + hi_) - r_.x;
        const int y1 = std::min(r_.y + r_.height - 1, y + hi_) - r_.y;
        if (x0 > x1 || y0 > y1) return 0;
        const size_t stride = static_cast<size_t>(r_.width) + 1;
        return s_[(y1 + 1) * stride + x1 + 1] - s_[y0 * stride + x1 + 1] - s_[(y1 + 1) * stride + x0] +
               s_[y0 * stride + x0];
    }

private:
    int lo_, hi_;
    cv::Rect r_;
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

    // Every candidate lies in box.
    const cv::Rect box = cv::boundingRect(masq);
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
        const BlockSums sums(img, width, height, std::max(block, 1), box, scratch.sums);
        for (int i = 0; i < static_cast<int>(masq.size()); ++i) {
            const long long sum = sums.sum(masq[i].x, masq[i].y);
            if (sum > best_sum) {
                best_sum = sum;
                seed = i;
            }
        }
    }

    reach = std::max(reach, 0);
    // Marking around each pixel that joins writes (2 reach + 1)^2 bytes a row at a time; marking
    // all of a pass's at once visits every pixel they reach one by one, at some times the cost.
    const long long mark_cost = (2LL * reach + 1) * (2LL * reach + 1);
    constexpr long long kRowCost = 16;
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
            int x0 = width, y0 = height, x1 = -1, y1 = -1;
            for (const Pending& d : pending) {
                if (d.state != 1) continue;
                ++joined;
                const cv::Point& p = masq[d.index];
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
            const cv::Rect from(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
            const bool at_once = joined > 0 && joined * mark_cost > kRowCost * (from.width + 2LL * reach) *
                                                                        (from.height + 2LL * reach);
            for (const Pending& d : pending) {
                const cv::Point& p = masq[d.index];
                states[at(p)] = d.state;
                if (d.state == 1 && !at_once) markNear(near, p.x, p.y, width, height, reach);
            }
            if (at_once) markNearAll(scratch, width, height, from, reach);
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
