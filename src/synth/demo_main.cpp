// velkor-demo: writes the demo video, a generated fish in a tank, for a first try of the tools;
// with --larva, a generated larva resting and swimming bouts, with its truth beside it.
#include <cstdio>
#include <string>

#include "synth/fish_video.h"
#include "synth/larva_video.h"

namespace {

int writeLarva(const std::string& path) {
    velkor::LarvaVideoOptions larva;
    velkor::LarvaVideo truth;
    if (!velkor::writeLarvaVideo(path, larva, &truth)) {
        std::fprintf(stderr, "velkor-demo: cannot write larva video %s\n", path.c_str());
        return 1;
    }
    const std::string truth_path = path + "_truth.csv";
    if (!velkor::writeLarvaTruth(truth_path, truth)) {
        std::fprintf(stderr, "velkor-demo: cannot write %s\n", truth_path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--larva") return writeLarva(argv[2]);
    if (argc != 2) {
        std::fputs(
            "usage: velkor-demo VIDEO.avi   (writes a 640 x 480, 300-frame demo video)\n"
            "       velkor-demo --larva VIDEO.avi   (a 240 x 200, 80-frame larva at 100 fps, and\n"
            "                                        VIDEO.avi_truth.csv: its bouts, tip and midline)\n",
            stderr);
        return 2;
    }
    velkor::FishVideoOptions demo;
    demo.width = 640;
    demo.height = 480;
    demo.frames = 300;
    if (!velkor::writeFishVideo(argv[1], demo)) {
        std::fprintf(stderr, "velkor-demo: cannot write demo video %s\n", argv[1]);
        return 1;
    }
    return 0;
}
