#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// Marks as 255 in output every interior pixel where the frame differs from the background both
// in grey level (|fg - bg| > threshSimple) and in local pattern (distance of the unit-length
// vsize x vsize patches >= thresh). Pixels nearer than vsize / 2 to an edge are left as handed
// in. Returns 0 when at least need_npixels pixels were marked, -1 otherwise (or on images of
// unequal size or type, which are left unexamined).
int normDistSub(const cv::Mat& foreground, const cv::Mat& background, cv::Mat& output, int vsize,
                double threshSimple, double thresh, int need_npixels);

// The same test given the absolute difference of the two images, so a caller that needs that
// difference anyway computes it once. With marked, it also gets the bounding box of the pixels
// marked (empty when none was).
int normDistSubWithDiff(const cv::Mat& foreground, const cv::Mat& background, const cv::Mat& diff,
                        cv::Mat& output, int vsize, double threshSimple, double thresh, int need_npixels,
                        cv::Rect* marked = nullptr);

// Copies the rows x cols bytes of an 8-bit one-channel image, row by row, into uchar_img.
void cvtMat2uchar(const cv::Mat& img, unsigned char* uchar_img);

}  // namespace velkor
