#include "tracking/head.h"

#include <algorithm>
#include <utility>

#include "tracking/morphology.h"

namespace velkor {

int getBinAreaMat(const cv::Mat& img) {
    int n = 0;
    for (int y = 0; y < img.rows; ++y) {
        const uchar* row = img.ptr<uchar>(y);
        for (int x = 0; x < img.cols; ++x) n += row[x] > 0;
    }
    return n;
}

int findCoG(const cv::Mat& img, int& x, int& y, int width, int height) {
    const int w = std::min(width, img.cols), h = std::min(height, img.rows);
    long long sum = 0, sum_x = 0, sum_y = 0;
    for (int r = 0; r < h; ++r) {
        const uchar* row = img.ptr<uchar>(r);
        for (int c = 0; c < w; ++c) {
            const int v = row[c];
            sum += v;
            sum_x += static_cast<long long>(v) * c;
            sum_y += static_cast<long long>(v) * r;
        }
    }
    if (sum <= 0) return -1;
    x = static_cast<int>(sum_x / sum);
    y = static_cast<int>(sum_y / sum);
    return 0;
}

namespace {
// The centroid of the non-zero pixels, rounded to the nearest pixel (halves up); -1 without one.
int roundedCentroid(const cv::Mat& img, int& x, int& y) {
    long long n = 0, sum_x = 0, sum_y = 0;
    for (int r = 0; r < img.rows; ++r) {
        const uchar* row = img.ptr<uchar>(r);
        for (int c = 0; c < img.cols; ++c) {
            if (!row[c]) continue;
            ++n;
            sum_x += c;
            sum_y += r;
        }
    }
    if (n == 0) return -1;
    x = static_cast<int>((2 * sum_x + n) / (2 * n));
    y = static_cast<int>((2 * sum_y + n) / (2 * n));
    return 0;
}

// Bounding box of the non-zero pixels, grown by one pixel and kept inside the image; empty
// when there is none. Peeling this crop gives exactly the peel of the whole image: K5 holds
// its centre, so the zero ring never turns non-zero and shields the blob from the crop edge.
cv::Rect peelArea(const cv::Mat& img) {
    int min_x = img.cols, min_y = img.rows, max_x = -1, max_y = -1;
    for (int y = 0; y < img.rows; ++y) {
        const uchar* row = img.ptr<uchar>(y);
        for (int x = 0; x < img.cols; ++x) {
            if (row[x]) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = y;
            }
        }
    }
    if (max_x < 0) return cv::Rect();
    cv::Rect r(min_x - 1, min_y - 1, max_x - min_x + 3, max_y - min_y + 3);
    return r & cv::Rect(0, 0, img.cols, img.rows);
}
}  // namespace

int findHead(const cv::Mat& img, cv::Point& head, Peel peel) {
    const cv::Rect area = peelArea(img);
    if (area.empty()) return -1;
    cv::Mat w = img(area).clone(), peeled;
    int before = getBinAreaMat(w);
    for (int step = 0;; ++step) {
        if (peel == Peel::Round && step % 2 == 1)
            erodeSquare(w, peeled);
        else
            erodeK5(w, peeled);
        const int n = getBinAreaMat(peeled);
        // The peel that empties the image is undone: w keeps the last pixels left.
        if (n == 0) break;
        std::swap(w, peeled);
        // A blob filling the whole image survives every peel (the border never wins), so a
        // peel that removes nothing ends the loop instead of repeating it for ever.
        if (n <= 10 || n == before) break;
        before = n;
    }
    int x = 0, y = 0;
    if (peel == Peel::Round) {
        if (roundedCentroid(w, x, y) != 0) return -1;
    } else if (findCoG(w, x, y, w.cols, w.rows) != 0) {
        return -1;
    }
    head = cv::Point(x + area.x, y + area.y);
    return 0;
}

}  // namespace velkor
