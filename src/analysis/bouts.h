#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

struct AquariumScale;

// The segments from the head that give the body's axis in the tail angle: the stiff head and
// trunk, three tenths of the segments, at least one (3 of the 10 segments of 11 points, 1 of 6 of
// 7 points). A short axis turns with every pixel the head point jitters.
int tailAxisSegments(int points);

// The segments at the tail's end whose chord is its last direction: a fifth of the segments, at
// least one (2 of 10, 1 of 6), as a single segment at the faint tip turns with every pixel the
// tip jitters.
int tailTipSegments(int points);

// The bend of the tail in one frame, in degrees, from midline points in video pixels, head first:
// the turn from the body's axis (the head towards the point tailAxisSegments along, pointing back
// towards the tail) to the tail's end (the chord of the last tailTipSegments segments, towards the
// tip), summed over the segments between
// so that a C-shape past 180 degrees keeps counting. 0 for a straight fish; positive when the tail
// is bent to the fish's left: with the head pointing up the image, the tail tip lies to the left.
// NaN for fewer than 3 points or when the axis has no length.
double tailAngleDegrees(const std::vector<cv::Point2d>& midline);

// How swim bouts are told from the tail angle's noise. The activity of a frame is the change of
// the tail angle over a short span of frames up to it, in degrees; it exists only when every frame
// of the span has a midline.
struct BoutSettings {
    // The span: this long, in whole frames and at least one (1 frame at 30 fps, 2 at 100 fps, 5 at
    // 300 fps), so that at high frame rates a beat's change stands as far above the noise of the
    // angle as at low ones.
    double activity_span_s = 1.0 / 60.0;
    // The activity threshold is this many times the activity's noise, told from its quietest
    // quarter (so a fish that swims for most of the run still shows it)...
    double noise_factor = 5.0;
    // ...but at least this tail speed (degrees per second, over the span), for runs whose
    // midlines hardly move.
    double min_activity_deg_s = 90.0;
    // A frame is also active while its tail angle stands this many noise deviations (again told
    // from the quietest quarter) from the angle's median over the bend_window_s up to it, and at
    // least min_bend_deg: a C-bend that builds up over several frames changes little from one
    // frame to the next at a low frame rate, but bends far from the rest.
    double bend_noise_factor = 3.0;
    double min_bend_deg = 20.0;
    double bend_window_s = 1.0;
    // A bout ends at its last active frame once the activity has stayed at or below the threshold
    // this long (0.1 s: 3 frames at 30 fps, 30 frames at 300 fps).
    double end_quiet_s = 0.1;
    // Bouts with fewer active frames are dropped: a single mistaken midline makes two.
    int min_active_frames = 3;
    // A half beat is counted when the angle passes this far to the other side of straight...
    double beat_hysteresis_deg = 5.0;
    // ...or this many times the angle's noise (estimated from the median activity), if larger.
    double beat_noise_factor = 3.0;
};

struct Bout {
    int start_frame = 0;              // the first frame whose tail angle left its rest
    int end_frame = 0;                // the frame the tail angle came to rest
    double duration_s = 0.0;          // (end - start + 1) / fps: from the frame before the start to the end
    double max_tail_angle_deg = 0.0;  // the largest |tail angle| from start to end
    int beats = 0;                    // half tail-beat cycles: the angle's swings from one side to the other
    double distance_mm = 0.0;         // the head's path from the frame before the start to the end
};

// The bouts of a run of midlines (frame -> points in video pixels, head first), in frame order.
// A frame without a midline ends a running bout at its last active frame, and the frames after it
// have no activity until a whole span has midlines again, so a bout can start again only from the
// second frame after the gap (with a span of one frame). The distance is NaN when the scale is not
// valid.
std::vector<Bout> findBouts(const std::map<int, std::vector<cv::Point2d>>& midlines, double fps,
                            const AquariumScale& scale, const BoutSettings& settings = {});

// "bout,start_frame,end_frame,duration_s,max_tail_angle_deg,beats,distance_mm", then one row per
// bout counted from 1; CR LF line ends like the other measure tables.
std::string boutsCsv(const std::vector<Bout>& bouts);

}  // namespace velkor
