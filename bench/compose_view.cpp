// Cost of composing the main view (overlays, zoom) and fitting it to the 640 × 480 view, per call.
//   bench_compose_view [calls=500]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "display/main_view.h"
#include "display/view_fit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Turns on every check except zoom, which follows the argument, so a zoomed and a plain run of one
// size differ in that flag and in the random pixels only.
velkor::ViewInputs everyOverlay(cv::Size size, bool zoom) {
    velkor::ViewInputs in;
    in.frame = cv::Mat(size, CV_8UC3);
    cv::randu(in.frame, cv::Scalar::all(0), cv::Scalar::all(255));
    in.width0 = size.width;
    in.height0 = size.height;
    in.checks = {true, true, true, true, zoom, true};
    in.reference_point_set = in.tracking_done = in.box_area_set = in.roi_set = true;
    in.refpoint = {size.width / 2, size.height / 2};
    // Positions scale with the frame: at 640 x 480 the head is at (213, 160) and the tail at (233,
    // 168).
    in.head = {size.width / 3, size.height / 3};
    in.tail = {size.width / 3 + 20, size.height / 3 + 8};
    in.aquabox = {size.width / 10, size.height / 10, size.width * 8 / 10, size.height * 8 / 10};
    in.ROI_color = velkor::defaultRoiColors();
    for (int i = 0; i < 6; ++i) {
        // Boxes 50 px wide every 60 px leave gaps of 10. At 640 x 480 the sixth spans x 374 to
        // 424, well inside the aquarium box, which ends at 576.
        in.ROIs.emplace_back(in.aquabox.x + 10 + 60 * i, in.aquabox.y + 10, 50, 80);
        // Reached only for the sixth box, which gets the extra colour on top of the defaults.
        if (i >= 5) in.ROI_color.push_back(velkor::kExtraRoiColor);
    }
    return in;
}

void run(const char* name, const velkor::ViewInputs& in, int calls) {
    // Kept outside the loop so that its buffer can be reused from call to call.
    cv::Mat shown;
    double compose = 0.0, total = 0.0;
    for (int k = 0; k < calls; ++k) {
        const auto start = Clock::now();
        const cv::Mat composed = velkor::composeMainView(in);
        const auto mid = Clock::now();
        velkor::fitToViewC3(composed, velkor::kMainViewSize, shown);
        const auto end = Clock::now();
        compose += std::chrono::duration<double, std::milli>(mid - start).count();
        // Counted from start, not mid, so this includes composing; the cost of the fit alone is
        // the difference of the two printed times.
        total += std::chrono::duration<double, std::milli>(end - start).count();
    }
    std::printf("%-22s compose %.3f ms, compose + fit to view %.3f ms per call\n", name, compose / calls,
                total / calls);
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    run("640 x 480", everyOverlay({640, 480}, false), calls);
    run("640 x 480 zoomed", everyOverlay({640, 480}, true), calls);
    run("1280 x 720", everyOverlay({1280, 720}, false), calls);
    run("1280 x 720 zoomed", everyOverlay({1280, 720}, true), calls);
    return 0;
}
