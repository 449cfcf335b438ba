/*
 * Gathers head, tail and inner midline positions of each arena into one flat table, then renders
 * that table as CSV text or as the bytes of an HDF5 file. Both renderers find their values through
 * PoseTable::index, so its order (track, then part, then frame) ties them to the code that fills
 * the table. Nothing here writes to disk: the results are returned in memory for the caller to
 * store. HDF5 work is serialised by one mutex, and its handles are closed by scope.
 */
#include "results/pose_files.h"

#include <hdf5.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

namespace velkor {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The joint count most frames of the range have (the larger on a tie); 0 when none has joints.
std::size_t commonJointCount(const std::vector<FrameJoints>& joints, const FrameRange& range) {
    std::map<std::size_t, int> counts;
    for (const FrameJoints& arena : joints)
        for (auto it = arena.lower_bound(range.first); it != arena.end() && it->first <= range.last; ++it)
            ++counts[it->second.size()];
    // The map runs in ascending order of count, so >= lets the larger one win a tie: with 7 joints
    // in five frames and 9 joints in five frames, the result is 9. Frames with an empty joint list
    // vote for 0, and frames absent from the map do not vote.
    std::size_t best = 0;
    int most = 0;
    for (const auto& [count, frames] : counts)
        if (frames >= most) best = count, most = frames;
    return best;
}

// Shortest text that reads back as v, always with a decimal point, so that readers take every
// column as floating point even where it holds whole pixels only.
std::string number(double v) {
    if (std::isnan(v)) return "NaN";
    char text[32];
    std::string out(text, std::to_chars(text, text + sizeof text, v).ptr);
    // 12 becomes "12.0", while 12.5 stays as it is. Text with an exponent, such as "1e+05" for
    // 100000, already reads as floating point.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

}  // namespace

PoseTable poseTable(const std::vector<Arena>& arenas, const FrameRange& range,
                    const std::vector<FrameJoints>& joints) {
    PoseTable t;
    if (arenas.size() == 1) {
        t.tracks = {"fish"};
    } else {
        for (std::size_t i = 0; i < arenas.size(); ++i) t.tracks.push_back("arena" + std::to_string(i + 1));
    }
    if (!range.stop)
        for (int f = range.first; f <= range.last; ++f) t.frames.push_back(f);
    const std::size_t count = commonJointCount(joints, range);
    // The count includes head and tail, so 7 joints give 5 inner ones and 7 parts. With 2 or fewer
    // there are no inner parts, but head and tail are still listed.
    const std::size_t inner = count > 2 ? count - 2 : 0;
    t.parts.push_back("head");
    for (std::size_t j = 1; j <= inner; ++j) t.parts.push_back("joint" + std::to_string(j));
    t.parts.push_back("tail");

    const std::size_t cells = t.tracks.size() * t.parts.size() * t.frames.size();
    // Every cell starts as lost; the loop below fills in only what was tracked, so skipping a
    // frame or a joint needs no further work.
    t.x.assign(cells, kNaN);
    t.y.assign(cells, kNaN);
    t.score.assign(cells, 0.0);
    for (std::size_t a = 0; a < arenas.size(); ++a) {
        const TrackResults& r = arenas[a].results;
        const std::set<int> lost(r.suspecious_frame.begin(), r.suspecious_frame.end());
        const FrameJoints* arena_joints = a < joints.size() ? &joints[a] : nullptr;
        for (std::size_t k = 0; k < t.frames.size(); ++k) {
            const int f = t.frames[k];
            if (!r.head_marked.count(f) || lost.count(f)) continue;
            const auto put = [&](std::size_t part, cv::Point2d p) {
                const std::size_t i = t.index(a, part, k);
                t.x[i] = p.x;
                t.y[i] = p.y;
                t.score[i] = 1.0;
            };
            // Head and tail come from the tracking results, not from the ends of the joint list,
            // so they are present even when no joints were computed.
            put(0, r.headAt(f));
            put(t.parts.size() - 1, r.tailAt(f));
            if (!arena_joints) continue;
            const auto found = arena_joints->find(f);
            // A differing count costs the frame only its inner joints; head and tail keep their
            // positions and score 1. The check also keeps the indexing below within the list.
            if (found == arena_joints->end() || found->second.size() != count) continue;
            // Part j is joint j, because joint 0 is the head in both numberings.
            for (std::size_t j = 1; j <= inner; ++j) put(j, found->second[j]);
        }
    }
    return t;
}

// Builds the three header rows side by side, adding three columns for each body part. The data
// loop must visit tracks and parts in the same order, or values would land under the wrong names.
// With two arenas the first columns belong to "arena1_head"; with one, simply to "head".
std::string poseCsvText(const PoseTable& t) {
    std::string scorer = "scorer", parts = "bodyparts", coords = "coords";
    for (const std::string& track : t.tracks) {
        for (const std::string& part : t.parts) {
            const std::string name = t.tracks.size() == 1 ? part : track + "_" + part;
            for (const char* coord : {"x", "y", "likelihood"}) {
                scorer += ",velkor";
                parts += "," + name;
                coords += std::string(",") + coord;
            }
        }
    }
    std::string out = scorer + "\n" + parts + "\n" + coords + "\n";
    for (std::size_t k = 0; k < t.frames.size(); ++k) {
        out += std::to_string(t.frames[k]);
        for (std::size_t a = 0; a < t.tracks.size(); ++a) {
            for (std::size_t p = 0; p < t.parts.size(); ++p) {
                const std::size_t i = t.index(a, p, k);
                for (double v : {t.x[i], t.y[i], t.score[i]}) {
                    out += ',';
                    out += number(v);
                }
            }
        }
        out += "\n";
    }
    return out;
}

namespace {

// Closes an HDF5 handle when it goes out of scope.
class Handle {
public:
    // Takes ownership of the id. A negative id, HDF5's sign of a failed call, may be passed in and
    // is never closed, so callers can wrap first and test ok() afterwards.
    Handle(hid_t id, herr_t (*closer)(hid_t)) : id_(id), close_(closer) {}
    ~Handle() {
        if (id_ >= 0) close_(id_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    hid_t get() const { return id_; }
    bool ok() const { return id_ >= 0; }
    // Closes now, reporting whether the close (which may write) succeeded.
    bool close() {
        const herr_t status = id_ >= 0 ? close_(id_) : -1;
        // Cleared even when the close failed, so the destructor does not close the same id again.
        id_ = -1;
        return status >= 0;
    }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

bool writeDataset(hid_t file, const char* name, hid_t file_type, hid_t memory_type,
                  const std::vector<hsize_t>& dims, const void* data) {
    Handle space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), H5Sclose);
    if (!space.ok()) return false;
    Handle set(H5Dcreate2(file, name, file_type, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
               H5Dclose);
    if (!set.ok()) return false;
    // A dataset without elements has nothing to write.
    if (H5Sget_simple_extent_npoints(space.get()) > 0 &&
        H5Dwrite(set.get(), memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) < 0)
        return false;
    // Closed explicitly because the destructor would swallow an error from the close.
    return set.close();
}

// Null-padded fixed-length strings, the form numpy's bytes arrays take.
bool writeStrings(hid_t file, const char* name, const std::vector<std::string>& strings) {
    // Starts at 1 because HDF5 does not accept a string type of size 0, which an empty list or
    // only empty names would otherwise give.
    std::size_t width = 1;
    for (const std::string& s : strings) width = std::max(width, s.size());
    std::string packed(width * strings.size(), '\0');
    // Each name overwrites the start of its slot and the rest stays zero: with a width of 6,
    // "head" is followed by two zero bytes and "joint1" fills its slot with no terminator.
    for (std::size_t i = 0; i < strings.size(); ++i) packed.replace(i * width, strings[i].size(), strings[i]);
    Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
    if (!type.ok() || H5Tset_size(type.get(), width) < 0 || H5Tset_strpad(type.get(), H5T_STR_NULLPAD) < 0)
        return false;
    return writeDataset(file, name, type.get(), type.get(), {strings.size()}, packed.data());
}

// HDF5 keeps global state (open files by name, the error stack); one file is built at a time,
// also where the library is built without its own lock.
std::mutex h5_mutex;

}  // namespace

PoseH5 poseH5File(const PoseTable& t) {
    // Declared before the handles, so it is released only after their destructors have made their
    // last HDF5 calls.
    const std::lock_guard<std::mutex> lock(h5_mutex);
    // Failures are reported through the result; the library's own printing would only repeat them.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    PoseH5 result;
    const auto fail = [&](const char* what) {
        result.bytes.clear();
        result.error = std::string("the HDF5 library could not ") + what;
        return result;
    };
    // Built in memory, so the file is written like any other: whole under a temporary name.
    Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // The file grows in steps of 65536 bytes, and false turns off the backing store, so closing it
    // writes nothing to disk under the name given below.
    if (!access.ok() || H5Pset_fapl_core(access.get(), 1 << 16, false) < 0)
        return fail("set up a file in memory");
    Handle file(H5Fcreate("velkor-pose.h5", H5F_ACC_TRUNC, H5P_DEFAULT, access.get()), H5Fclose);
    if (!file.ok()) return fail("create a file in memory");

    const hsize_t tracks = t.tracks.size(), parts = t.parts.size(), frames = t.frames.size();
    // Joins the separate x and y arrays along a new second axis, 0 for x and 1 for y. With 1
    // track, 7 parts and 10 frames, y of part 1 at frame index 3 goes to ((0 * 2 + 1) * 7 + 1) *
    // 10 + 3 = 83.
    std::vector<double> coords(tracks * 2 * parts * frames);
    for (hsize_t a = 0; a < tracks; ++a)
        for (hsize_t p = 0; p < parts; ++p)
            for (hsize_t k = 0; k < frames; ++k) {
                const std::size_t i = t.index(a, p, k);
                coords[((a * 2 + 0) * parts + p) * frames + k] = t.x[i];
                coords[((a * 2 + 1) * parts + p) * frames + k] = t.y[i];
            }
    // The scores need no such copy: the table's own order already is tracks x parts x frames.
    if (!writeDataset(file.get(), "tracks", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {tracks, 2, parts, frames},
                      coords.data()) ||
        !writeDataset(file.get(), "point_scores", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {tracks, parts, frames},
                      t.score.data()) ||
        !writeStrings(file.get(), "node_names", t.parts) ||
        !writeStrings(file.get(), "track_names", t.tracks))
        return fail("write the datasets");
    // Moves data still held in the library's caches into the memory file before its image is
    // taken.
    if (H5Fflush(file.get(), H5F_SCOPE_LOCAL) < 0) return fail("flush the file");
    // With a null buffer the call only returns the size needed; the second call copies and must
    // report the same size.
    const ssize_t size = H5Fget_file_image(file.get(), nullptr, 0);
    if (size <= 0) return fail("measure the file");
    result.bytes.resize(static_cast<std::size_t>(size));
    if (H5Fget_file_image(file.get(), result.bytes.data(), result.bytes.size()) != size)
        return fail("copy the file out of memory");
    if (!file.close()) return fail("close the file");
    return result;
}

std::string defaultPoseCsvName(const std::string& filename_nopath) { return filename_nopath + "_pose.csv"; }

std::string defaultPoseH5Name(const std::string& filename_nopath) { return filename_nopath + "_pose.h5"; }

}  // namespace velkor
