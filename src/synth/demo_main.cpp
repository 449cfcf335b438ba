// velkor-demo: writes the demo video, a generated fish in a tank, for a first try of the tools.
#include <cstdio>

#include "synth/fish_video.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: velkor-demo VIDEO.avi   (writes a 640 x 480, 300-frame demo video)\n", stderr);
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
