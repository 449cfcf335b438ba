/*
 * Sets the arenas' thresholds and fish sizes in two passes. The first measures each arena by
 * itself through autoThreshold, binaryPreview and sizeStatistics, noting whether it counted a
 * pixel and whether that count could be one fish. The second needs all of those results: it takes
 * medians over the believable arenas and hands them to the ones that measured nothing or stand
 * out. A size given by the caller ends the work after the first pass.
 */
#include "calibration/plate_calibration.h"

#include <algorithm>

#include "calibration/auto_threshold.h"
#include "calibration/size_calibration.h"

namespace velkor {

namespace {

// nth_element puts just the middle element in place, which is enough here, and values is a copy,
// so the caller's order stays. An even count yields the upper middle: 100, 200, 300, 400 gives
// 300.
int medianOf(std::vector<int> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

PlateCalibration calibrateArenas(const cv::Mat& grey, const cv::Mat& background, std::vector<Arena>& arenas,
                                 std::optional<int> threshold, std::optional<int> fish_size) {
    PlateCalibration out;
    const bool several = arenas.size() > 1;
    std::vector<bool> plausible(arenas.size(), false), counted_fish(arenas.size(), false);
    cv::Mat diff, binary;
    for (std::size_t n = 0; n < arenas.size(); ++n) {
        CalibrationState& calibration = arenas[n].calibration;
        const cv::Rect& box = arenas[n].aquarium.aquabox;
        const int t = threshold ? *threshold : autoThreshold(grey, background, box).threshold;
        calibration.bin_threshold = t;
        if (fish_size) {
            calibration.size_fish = *fish_size;
            continue;
        }
        if (arenas[n].marked_empty) continue;  // measures nothing, takes the others' size
        if (binaryPreview(grey, background, box, t, diff, binary) != PreviewStatus::Made) continue;
        const SizeStatistics st = sizeStatistics(diff, binary);
        calibration.size_fish = st.size_fish;
        calibration.min_fish = st.min_fish;
        calibration.max_fish = st.max_fish;
        calibration.ave_fish = st.ave_fish;
        counted_fish[n] = st.size_fish > 0;
        plausible[n] = counted_fish[n] && !sizeLooksImplausible(st.size_fish, box.area(),
                                                                countedSize(diff, box, t).largest_region);
        if (counted_fish[n] && !plausible[n]) out.implausible.push_back(static_cast<int>(n));
    }
    if (fish_size) return out;
    out.any_fish = std::find(counted_fish.begin(), counted_fish.end(), true) != counted_fish.end();
    if (!out.any_fish) return out;

    std::vector<int> sizes, thresholds;
    for (std::size_t n = 0; n < arenas.size(); ++n)
        if (plausible[n]) {
            sizes.push_back(arenas[n].calibration.size_fish);
            thresholds.push_back(arenas[n].calibration.bin_threshold);
        }
    const bool any_plausible = !sizes.empty();
    // Without a believable arena the medians fall back on those that counted something; any_fish
    // was checked above, so sizes cannot stay empty.
    if (!any_plausible)
        for (std::size_t n = 0; n < arenas.size(); ++n)
            if (counted_fish[n]) {
                sizes.push_back(arenas[n].calibration.size_fish);
                thresholds.push_back(arenas[n].calibration.bin_threshold);
            }
    out.median_size = medianOf(sizes);
    out.median_threshold = medianOf(thresholds);
    for (std::size_t n = 0; n < arenas.size(); ++n) {
        CalibrationState& calibration = arenas[n].calibration;
        const int size = calibration.size_fish;
        // Within a factor of three either way: a median of 300 accepts sizes from 100 to 900.
        // Multiplying both sides avoids the rounding of an integer division.
        const bool alike = size <= 3 * out.median_size && 3 * size >= out.median_size;
        if (counted_fish[n] && (!several || (alike && (plausible[n] || !any_plausible)))) continue;
        calibration.size_fish = out.median_size;
        if (!threshold && several) calibration.bin_threshold = out.median_threshold;
        out.took_median.push_back(static_cast<int>(n));
        // The arena no longer keeps its own count, so its entry for a warning is withdrawn.
        out.implausible.erase(
            std::remove(out.implausible.begin(), out.implausible.end(), static_cast<int>(n)),
            out.implausible.end());
    }
    return out;
}

}  // namespace velkor
