/*
 * Labels connected regions of equal non-zero value by working on horizontal runs instead of single
 * pixels. Exec cuts each row into runs, grows a region from each run still untaken by queueing
 * touching runs in the rows above and below, and finally writes the labels. Row lists, queue and
 * regions share pointers to runs held in pools, and nulling a row's entry marks its run as taken.
 * Regions and runs read from a labeller are good until its next Exec or its destruction.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace velkor {

// One horizontal run of equal, non-zero source value.
template <typename SrcT>
class RasterSegment {
public:
    RasterSegment() = default;
    RasterSegment(int n_left_x, int n_right_x, int n_y, SrcT n_source_value)
        : left_x_(n_left_x), right_x_(n_right_x), y_(n_y), source_value_(n_source_value) {}

    int LeftX() const { return left_x_; }
    int RightX() const { return right_x_; }
    int Y() const { return y_; }
    SrcT SourceValue() const { return source_value_; }

private:
    // Both ends are inclusive: left 3 and right 7 make a run of 5 pixels.
    int left_x_ = 0;
    int right_x_ = 0;
    int y_ = 0;
    SrcT source_value_ = 0;
};

// One connected region. Its segments live in the labeller's pool, which outlives the record
// until the next Exec, so the record holds them without deleting them.
template <typename SrcT, typename DstT>
class RegionInfo {
public:
    using Segment = RasterSegment<SrcT>;
    using SegmentList = std::deque<Segment*>;

    int GetNumOfPixels() const { return num_of_pixels_; }
    void GetCenter(float& x, float& y) const {
        x = center_x_;
        y = center_y_;
    }
    void GetSize(int& x, int& y) const {
        x = size_x_;
        y = size_y_;
    }
    void GetMin(int& x, int& y) const {
        x = min_x_;
        y = min_y_;
    }
    void GetMax(int& x, int& y) const {
        x = max_x_;
        y = max_y_;
    }
    // The mean position of the region's pixels, whereas GetCenter gives the middle of the bounding
    // box.
    void GetCenterOfGravity(float& x, float& y) const {
        x = cog_x_;
        y = cog_y_;
    }
    SrcT GetSourceValue() const { return source_value_; }
    DstT GetResult() const { return result_; }
    const SegmentList& GetRasterSegmentList() const { return segments_; }

    void SetNumOfPixels(int n) { num_of_pixels_ = n; }
    // Takes inclusive bounds and keeps centre and size in step with them: x from 3 to 6 gives
    // centre 4.5 and size 4. SetMin and SetMax alone leave both as they were.
    void SetMinMax(int n_min_x, int n_min_y, int n_max_x, int n_max_y) {
        SetMin(n_min_x, n_min_y);
        SetMax(n_max_x, n_max_y);
        SetCenter(static_cast<float>(n_min_x + n_max_x) * 0.5f, static_cast<float>(n_min_y + n_max_y) * 0.5f);
        SetSize(n_max_x - n_min_x + 1, n_max_y - n_min_y + 1);
    }
    void SetCenter(float x, float y) {
        center_x_ = x;
        center_y_ = y;
    }
    void SetSize(int x, int y) {
        size_x_ = x;
        size_y_ = y;
    }
    void SetMin(int x, int y) {
        min_x_ = x;
        min_y_ = y;
    }
    void SetMax(int x, int y) {
        max_x_ = x;
        max_y_ = y;
    }
    void SetCenterOfGravity(float x, float y) {
        cog_x_ = x;
        cog_y_ = y;
    }
    void SetSourceValue(SrcT v) { source_value_ = v; }
    void SetResult(DstT r) { result_ = r; }
    void Push(Segment* rs) { segments_.push_front(rs); }

    void Reset() { *this = RegionInfo(); }

private:
    int num_of_pixels_ = 0;
    float center_x_ = 0.0f, center_y_ = 0.0f;
    int size_x_ = 0, size_y_ = 0;
    int min_x_ = 0, min_y_ = 0;
    int max_x_ = 0, max_y_ = 0;
    SrcT source_value_ = 0;
    DstT result_ = 0;
    SegmentList segments_;
    float cog_x_ = 0.0f, cog_y_ = 0.0f;
};

// Connected-component labelling on raster segments: regions of equal non-zero value joined by
// 4-connectivity, numbered by decreasing size when asked to sort.
//
// Segments and region records are kept in pools that survive between calls, so one object used
// frame after frame stops allocating once it has seen its largest image.
template <typename SrcT, typename DstT>
class Labeling {
public:
    using Segment = RasterSegment<SrcT>;
    using Region = RegionInfo<SrcT, DstT>;

    Labeling() = default;
    Labeling(const Labeling&) = delete;
    Labeling& operator=(const Labeling&) = delete;
    virtual ~Labeling() = default;

    // Both images are packed row by row with no padding. region_size_min takes effect when it is
    // above 0 and is_sort_region is set. The return value is always 0; the region counts come from
    // the getters.
    int Exec(const SrcT* target, DstT* result, int target_width, int target_height, bool is_sort_region,
             int region_size_min) {
        target_ = target;
        result_ = result;
        width_ = target_width;
        height_ = target_height;
        regions_used_ = 0;
        segments_used_ = 0;
        region_vec_.clear();
        num_of_regions_ = 0;
        num_of_result_regions_ = 0;
        if (width_ <= 0 || height_ <= 0) return 0;

        // rows_ never shrinks, so it can be longer than this image is high; the loops go by
        // height_, not by its size.
        if (static_cast<int>(rows_.size()) < height_) rows_.resize(height_);
        for (int y = 0; y < height_; ++y) {
            rows_[y].segments.clear();
            rows_[y].first = 0;
        }

        // Labelling in place works because pixels are written in FillFrame, after the runs have
        // been collected; clearing a row up front would wipe the input.
        const bool same_memory = static_cast<const void*>(target_) == static_cast<const void*>(result_);
        for (int y = 0; y < height_; ++y) {
            const SrcT* row = target_ + static_cast<size_t>(y) * width_;
            DstT* out = result_ + static_cast<size_t>(y) * width_;
            // Every non-zero pixel is labelled when its region is filled in below, so the row
            // can be cleared at once; the mostly empty rows are then skipped word by word.
            if (!same_memory) std::fill(out, out + width_, DstT(0));
            int x = 0;
            while (x < width_) {
                if constexpr (sizeof(SrcT) == 1) {
                    // memcpy reads eight pixels without alignment demands, and the x + 8 test
                    // keeps it inside the row. In an empty row of 20, the last 4 pixels are
                    // checked one by one.
                    std::uint64_t word;
                    while (x + 8 <= width_ && (std::memcpy(&word, row + x, 8), word == 0)) x += 8;
                }
                while (x < width_ && row[x] == 0) ++x;
                if (x == width_) break;
                // A change of value ends a run even without a zero between: 0 5 5 7 gives a run
                // from 1 to 2 and another from 3 to 3.
                const SrcT v = row[x];
                const int run_start = x;
                while (x < width_ && row[x] == v) ++x;
                RegisterSegment(run_start, x - 1, y, v);
            }
        }

        for (int y = 0; y < height_; ++y) {
            Row& r = rows_[y];
            for (;;) {
                // Earlier regions have already taken the runs they reach, so a run still here
                // starts a new region.
                Segment* first = r.takeFirst();
                if (first == nullptr) break;
                Region* ri = ConnectRasterSegment(first, num_of_regions_ + 1);
                region_vec_.push_back(ri);
                ++num_of_regions_;
            }
        }

        // Labels beyond what the label type can hold would wrap into other regions' numbers;
        // such regions are left unlabelled instead.
        const long long max_label = static_cast<long long>(std::numeric_limits<DstT>::max());
        if (is_sort_region) {
            std::sort(region_vec_.begin(), region_vec_.end(), RevCompRegionInfoPointer);
        }
        // Sizes do not rise after sorting, so the first region below the minimum ends the
        // labelling: sizes 50, 20 and 4 with minimum 10 get labels 1, 2 and 0.
        bool stopped = false;
        for (int k = 0; k < num_of_regions_; ++k) {
            Region* ri = region_vec_[k];
            if (is_sort_region && region_size_min > 0 && ri->GetNumOfPixels() < region_size_min)
                stopped = true;
            if (!stopped && k + 1 <= max_label) {
                ri->SetResult(static_cast<DstT>(k + 1));
                ++num_of_result_regions_;
            } else {
                ri->SetResult(0);
            }
        }

        // Regions with label 0 are filled too, which erases their source values when labelling in
        // place.
        for (Region* ri : region_vec_) FillFrame(ri, ri->GetResult());
        return 0;
    }

    int GetNumOfRegions() const { return num_of_regions_; }
    int GetNumOfResultRegions() const { return num_of_result_regions_; }
    // num counts from 0 and must be below GetNumOfRegions. Entry num carries label num + 1 while
    // num is below GetNumOfResultRegions.
    Region* GetResultRegionInfo(int num) { return region_vec_[num]; }
    const Region* GetResultRegionInfo(int num) const { return region_vec_[num]; }

    // Larger regions come first; among equal sizes, the one whose top edge has the greater y.
    static bool RevCompRegionInfoPointer(const Region* l, const Region* r) {
        if (l->GetNumOfPixels() != r->GetNumOfPixels()) return l->GetNumOfPixels() > r->GetNumOfPixels();
        int lx, ly, rx, ry;
        l->GetMin(lx, ly);
        r->GetMin(rx, ry);
        return ly > ry;
    }

private:
    // A row's segments in increasing left x. Taken segments are nulled in place rather than
    // erased, and first skips the taken prefix, so each removal is constant time.
    struct Row {
        std::vector<Segment*> segments;
        size_t first = 0;
        Segment* takeFirst() {
            while (first < segments.size() && segments[first] == nullptr) ++first;
            if (first == segments.size()) return nullptr;
            Segment* s = segments[first];
            segments[first++] = nullptr;
            return s;
        }
    };

    // The pool grows by whole chunks and leaves the old ones in place, so pointers to earlier runs
    // stay valid.
    static constexpr size_t kChunk = 4096;

    Segment* NewSegment(int lx, int rx, int y, SrcT v) {
        const size_t chunk = segments_used_ / kChunk;
        if (chunk == segment_pool_.size()) segment_pool_.push_back(std::make_unique<Segment[]>(kChunk));
        Segment* s = &segment_pool_[chunk][segments_used_ % kChunk];
        *s = Segment(lx, rx, y, v);
        ++segments_used_;
        return s;
    }

    Region* NewRegion() {
        if (regions_used_ == region_pool_.size()) region_pool_.push_back(std::make_unique<Region>());
        Region* r = region_pool_[regions_used_++].get();
        // A reused record still holds the values and run pointers of an earlier image.
        r->Reset();
        return r;
    }

    void RegisterSegment(int lx, int rx, int y, SrcT src_value) {
        // Exec registers runs from left to right, which keeps the row sorted as
        // SearchNeighboringSegment needs.
        rows_[y].segments.push_back(NewSegment(lx, rx, y, src_value));
    }

    // Queues the runs of an adjacent row that overlap the seed and share its value. For a seed
    // from 4 to 6, a run ending at 3 is skipped, one from 6 to 9 can join, and one starting at 7
    // ends the search, so touching at a corner does not connect. The caller makes sure that the
    // row exists.
    void SearchNeighboringSegment(const Segment* rs_seed, int dy) {
        Row& r = rows_[rs_seed->Y() + dy];
        for (size_t i = r.first; i < r.segments.size(); ++i) {
            Segment* s = r.segments[i];
            if (s == nullptr) continue;
            if (s->RightX() < rs_seed->LeftX()) continue;
            if (s->LeftX() > rs_seed->RightX()) break;
            if (s->SourceValue() == rs_seed->SourceValue()) {
                // Nulled before it is queued, so no other run of the region can queue it again.
                r.segments[i] = nullptr;
                seed_queue_.push_back(s);
            }
        }
    }

    // Collects a region breadth first, starting with an empty queue because the previous call
    // drained it. Runs in the same row need no check, since equal neighbours already form one run.
    Region* ConnectRasterSegment(Segment* rs_seed, int region_num) {
        Region* ri = NewRegion();
        int num_of_pixels = 0;
        int min_x = rs_seed->LeftX(), max_x = rs_seed->RightX();
        int min_y = rs_seed->Y(), max_y = rs_seed->Y();
        long long sum_x = 0, sum_y = 0;
        ri->SetSourceValue(rs_seed->SourceValue());

        seed_queue_.push_back(rs_seed);
        while (!seed_queue_.empty()) {
            Segment* s = seed_queue_.front();
            seed_queue_.pop_front();
            ri->Push(s);
            const int len = s->RightX() - s->LeftX() + 1;
            num_of_pixels += len;
            min_x = std::min(min_x, s->LeftX());
            max_x = std::max(max_x, s->RightX());
            if (s->Y() < min_y)
                min_y = s->Y();
            else
                max_y = std::max(max_y, s->Y());
            // Twice the sum of x over the run, which stays an integer; the final division halves
            // it. A run from 3 to 6 adds 9 * 4 = 36, and 36 / (2 * 4) = 4.5.
            sum_x += static_cast<long long>(s->LeftX() + s->RightX()) * len;
            sum_y += static_cast<long long>(s->Y()) * len;
            if (s->Y() > 0) SearchNeighboringSegment(s, -1);
            if (s->Y() < height_ - 1) SearchNeighboringSegment(s, +1);
        }

        ri->SetNumOfPixels(num_of_pixels);
        ri->SetMinMax(min_x, min_y, max_x, max_y);
        // Provisional; Exec replaces it with the final label.
        ri->SetResult(static_cast<DstT>(region_num));
        ri->SetCenterOfGravity(static_cast<float>(sum_x) / (2.0f * static_cast<float>(num_of_pixels)),
                               static_cast<float>(sum_y) / static_cast<float>(num_of_pixels));
        return ri;
    }

    void FillFrame(const Region* ri, DstT fill_value) {
        for (const Segment* s : ri->GetRasterSegmentList()) {
            DstT* out = result_ + static_cast<size_t>(s->Y()) * width_;
            std::fill(out + s->LeftX(), out + s->RightX() + 1, fill_value);
        }
    }

    // Both buffers belong to the caller and are used during Exec.
    const SrcT* target_ = nullptr;
    DstT* result_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<Row> rows_;
    std::deque<Segment*> seed_queue_;
    std::vector<Region*> region_vec_;
    int num_of_regions_ = 0;
    int num_of_result_regions_ = 0;

    std::vector<std::unique_ptr<Segment[]>> segment_pool_;
    size_t segments_used_ = 0;
    std::vector<std::unique_ptr<Region>> region_pool_;
    size_t regions_used_ = 0;
};

}  // namespace velkor
