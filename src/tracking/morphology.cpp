#include "tracking/morphology.h"

#include <opencv2/imgproc.hpp>

namespace velkor {

namespace {
cv::Mat makeCircleKernel(int thickness) {
    cv::Mat k = cv::Mat::zeros(3, 3, CV_8UC1);
    cv::circle(k, cv::Point(1, 1), 1, cv::Scalar(255), thickness, cv::LINE_8);
    return k;
}
}  // namespace

const cv::Mat& kernelK4() {
    static const cv::Mat k = makeCircleKernel(1);
    return k;
}

const cv::Mat& kernelK5() {
    static const cv::Mat k = makeCircleKernel(cv::FILLED);
    return k;
}

void closeK4(const cv::Mat& src, cv::Mat& dst) {
    cv::morphologyEx(src, dst, cv::MORPH_CLOSE, kernelK4(), cv::Point(-1, -1), 3);
}

}  // namespace velkor
