#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

// Grows the brightest compact part of the candidate pixels masq in the intensity array img
// (width x height, row-major): the seed is the candidate with the brightest block x block block
// (from block / 2 above and left of it), then the threshold drops one level per pass, and a
// candidate reaching it joins when a region pixel lies within reach pixels each way (as the
// region stood at the start of the pass) or is discarded for good. Growth stops after the first
// pass that leaves more than num_pix pixels. dst becomes a height x width 8-bit image, 255 on
// the region and 0 elsewhere. A large fish needs a longer reach: on an evenly dark head the
// levels fall in random order, and what the region cannot reach at its level is lost.
void brightRegionBlock(const int* img, const std::vector<cv::Point>& masq, cv::Mat& dst, int width,
                       int height, int num_pix, int reach = 3, int block = 4);

// Refines a head point: over the 8 x 8 positions around around_this_pt (offsets -s ... s-1 for
// s = (search_area_size - 1) / 2), the one on mask_img whose patch of input_img best matches a
// circular Gaussian blob. Returns 0 with match_pt set, or -1 with match_pt unchanged when no
// position on the mask has a defined score. With a stride above 1 (for the large patches of a
// large fish) each patch is read at every stride-th pixel from its centre, and the positions
// are tried on a grid of that step and then around the best of them.
int gaussianMatching(const cv::Mat& input_img, const cv::Mat& mask_img, double gauss_sigma, int patch_size,
                     cv::Point around_this_pt, int search_area_size, cv::Point& match_pt, int stride = 1);

}  // namespace velkor
