// Cost of one pointer move in box mode: the main view recomposed from the frame already fetched,
// with the rubber band from the press to the pointer, and fitted to the 640 × 480 view. The
// pointer sweeps across the view so every call draws a different band. Budget: 5 ms per move.
//   bench_rubber_band [moves=500]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "display/main_view.h"
#include "display/view_fit.h"

namespace {

using Clock = std::chrono::steady_clock;

velkor::ViewInputs boxModeInputs(cv::Size size, bool zoom) {
    velkor::ViewInputs in;
    in.frame = cv::Mat(size, CV_8UC3);
    cv::randu(in.frame, cv::Scalar::all(0), cv::Scalar::all(255));
    in.width0 = size.width;
    in.height0 = size.height;
    in.checks = {true, true, false, false, zoom, false};
    in.setting_box_area = in.drawing_box_area = in.box_area_set = true;
    in.aquabox = {size.width / 10, size.height / 10, size.width * 8 / 10, size.height * 8 / 10};
    in.ROI_color = velkor::defaultRoiColors();
    in.mousedown = {60, 40};
    return in;
}

void run(const char* name, velkor::ViewInputs in, int moves) {
    cv::Mat shown;
    double compose = 0.0, total = 0.0, worst = 0.0;
    for (int k = 0; k < moves; ++k) {
        in.mousenow = {100 + (k * 7) % 520, 80 + (k * 5) % 380};
        const auto start = Clock::now();
        const cv::Mat composed = velkor::composeMainView(in);
        const auto mid = Clock::now();
        velkor::fitToViewC3(composed, velkor::kMainViewSize, shown);
        const auto end = Clock::now();
        const double move = std::chrono::duration<double, std::milli>(end - start).count();
        compose += std::chrono::duration<double, std::milli>(mid - start).count();
        total += move;
        worst = std::max(worst, move);
    }
    std::printf("%-20s compose %.3f ms, compose + fit %.3f ms per move (worst %.3f ms)\n", name,
                compose / moves, total / moves, worst);
}

}  // namespace

int main(int argc, char** argv) {
    const int moves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    run("1280 x 720", boxModeInputs({1280, 720}, false), moves);
    run("1280 x 720 zoomed", boxModeInputs({1280, 720}, true), moves);
    return 0;
}
