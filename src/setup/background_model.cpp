/*
 * Builds one grey background image out of three captures by averaging, at each pixel, the two
 * values closest to each other, so that a single capture that differs there has no influence; the
 * inputs are checked first and the state is changed only after the whole image is ready.
 */
#include "setup/background_model.h"

#include <cstdlib>

namespace velkor {

unsigned char backgroundPixel(int a, int b, int c) {
    const int d12 = std::abs(a - b), d13 = std::abs(a - c), d23 = std::abs(b - c);
    int p = a, q = b, d = d12;
    if (d12 > d13) {
        q = c;
        d = d13;
    }
    // Captures 90, 10, 12: the (1st, 3rd) pair wins first with 78 against 80, then (2nd, 3rd) with
    // 2, giving 11.
    if (d > d23) {
        p = b;
        q = c;
    }
    return static_cast<unsigned char>(cvRound((p + q) * 0.5));
}

BackgroundStatus createBackground(BackgroundState& background) {
    if (!background.bcgd1st_set || !background.bcgd2nd_set || !background.bcgd3rd_set)
        return BackgroundStatus::MissingCapture;
    const cv::Mat& m1 = background.bcgd1st;
    const cv::Mat& m2 = background.bcgd2nd;
    const cv::Mat& m3 = background.bcgd3rd;
    if (m1.empty() || m1.type() != CV_8UC1 || m2.size() != m1.size() || m3.size() != m1.size() ||
        m2.type() != CV_8UC1 || m3.type() != CV_8UC1)
        return BackgroundStatus::CapturesDiffer;

    cv::Mat out = cv::Mat::zeros(m1.size(), CV_8UC1);
    for (int y = 0; y < out.rows; ++y) {
        const uchar* a = m1.ptr<uchar>(y);
        const uchar* b = m2.ptr<uchar>(y);
        const uchar* c = m3.ptr<uchar>(y);
        uchar* o = out.ptr<uchar>(y);
        for (int x = 0; x < out.cols; ++x) o[x] = backgroundPixel(a[x], b[x], c[x]);
    }
    // Assigning a cv::Mat shares its pixels; out is a new buffer, so a copy of the earlier header
    // keeps the old image.
    background.bcgdImg = out;
    background.background_set = true;
    return BackgroundStatus::Built;
}

}  // namespace velkor
