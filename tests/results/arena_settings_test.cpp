/*
 * Checks the arena part of the settings file in both directions: the text written for several
 * arenas, that text parsed back and applied to arenas, and damaged lines refused with their line
 * number. TwoWells supplies the state that is written. kEightItems holds the lines that make up
 * the whole file for one arena; with more arenas, a count and one line for each follow them.
 */
#include <string>

#include <gtest/gtest.h>

#include "results/settings_file.h"
#include "results/settings_reader.h"

namespace velkor {
namespace {

// A 640 x 480 video with two wells (a square and a round one) and one ROI, everything chosen.
struct TwoWells {
    TwoWells() {
        video.filename_nopath = "plate.avi";
        arenas.resize(2);
        for (Arena& a : arenas) a.aquarium.boxarea = cv::Rect(0, 0, 640, 480);
        arenas[0].aquarium.aquabox = cv::Rect(10, 20, 300, 300);
        arenas[1].aquarium.aquabox = cv::Rect(320, 20, 300, 300);
        arenas[1].shape = ArenaShape::Circle;
        // The file writes these in another order and with six significant digits:
        // 312,87,6,41.2564,25.
        arenas[0].calibration = {312, 25, 6, 87, 41.25641};
        rois.ROIs = {cv::Rect(20, 40, 60, 80)};
        // These values, not the pixel rectangle in ROIs, are the ones that appear in the file's
        // ROI line.
        rois.ROI_realsize = {cv::Rect(10, 20, 30, 40)};
        rois.ROI_targetline = {1};
        rois.ROI_targetangle = {30.0};
        choice.exp_date = "2014/05/21";
        choice.boxarea_width = choice.boxarea_height = "35";
    }
    std::string text() const { return settingsFileText(video, arenas, rois, choice); }

    VideoState video;
    std::vector<Arena> arenas;
    RoiSet rois;
    SettingsChoice choice;
};

// No line break ends the last item; the arena lines therefore bring their own CRLF in front.
const std::string kEightItems =
    "VideoFileName:plate.avi\r\n"
    "Coord&SizeOfMovie:0,0,640,480\r\n"
    "Data:2014/05/21\r\n"
    "Coord&SizeOfAquarium:10,20,300,300\r\n"
    "PlainScaleOfAquarium:35,35\r\n"
    "Size&BrightnessOfFish:312,87,6,41.2564,25\r\n"
    "NumberOfROI:1\r\n"
    "Coord&SizeOfROI TagetLine&Angle:\r\n"
    "10,20,30,40,1,30";

TEST(ArenaSettings, SeveralArenasFollowTheEightItemsAndOneArenaWritesOnlyThem) {
    TwoWells w;
    EXPECT_EQ(w.text(), kEightItems +
                            "\r\nNumberOfArena:2"
                            "\r\nCoord&SizeOfArena:10,20,300,300,rect"
                            "\r\nCoord&SizeOfArena:320,20,300,300,circle");

    // Unchosen coordinates hide the arenas' as they hide the aquarium's.
    w.choice.box_area = false;
    w.choice.roinum_area = false;
    const std::string hidden = w.text();
    // The count stays 2 although a single None stands for both arenas' coordinates, so a reader
    // still learns how many there were.
    EXPECT_EQ(hidden.substr(hidden.find("NumberOfROI:")),
              "NumberOfROI:None\r\nCoord&SizeOfROI TagetLine&Angle:None\r\nNumberOfArena:2\r\n"
              "Coord&SizeOfArena:None");

    TwoWells one;
    one.arenas.pop_back();
    EXPECT_EQ(one.text(), kEightItems);
    // With one arena the text must equal that of the overload taking its aquarium and calibration
    // directly.
    EXPECT_EQ(one.text(), settingsFileText(one.video, one.arenas.front().aquarium,
                                           one.arenas.front().calibration, one.rois, one.choice));
}

TEST(ArenaSettings, TheArenasReadBackAndOlderFilesHoldOne) {
    TwoWells w;
    const std::vector<SettingsArena> both = {{cv::Rect(10, 20, 300, 300), ArenaShape::Rectangle},
                                             {cv::Rect(320, 20, 300, 300), ArenaShape::Circle}};
    struct Case {
        const char* what;
        std::string text;
        int count;
        std::vector<SettingsArena> arenas;
        std::size_t rois;
    };
    std::string without_rois;
    {
        TwoWells n;
        n.choice.roinum_area = false;
        without_rois = n.text();
    }
    std::string hidden;
    {
        TwoWells n;
        n.choice.box_area = false;
        n.choice.roinum_area = false;
        hidden = n.text();
    }
    // arena_count and arenas can differ: hidden coordinates give 2 with an empty list, and a file
    // of one arena gives 1 with an empty list. Code that needs the number must take arena_count,
    // not the size of the list.
    const Case cases[] = {
        {"with an ROI", w.text(), 2, both, 1},
        {"without ROIs", without_rois, 2, both, 0},
        {"coordinates not chosen", hidden, 2, {}, 0},
        {"a file of one arena", kEightItems, 1, {}, 1},
        {"LF and a final line break",
         [&] {
             std::string lf;
             for (char c : w.text())
                 if (c != '\r') lf += c;
             return lf + "\n";
         }(),
         2, both, 1},
    };
    for (const Case& c : cases) {
        const SettingsRead r = parseSettingsText(c.text, cv::Size(640, 480));
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.message();
        EXPECT_EQ(r.contents.arena_count, c.count) << c.what;
        EXPECT_EQ(r.contents.arenas, c.arenas) << c.what;
        EXPECT_EQ(r.contents.rois.size(), c.rois) << c.what;
    }

    // Applied, each arena is the given one with the file's rectangle and shape.
    Arena like;
    like.aquarium.boxarea_realsize = {35, 35};
    // 77 differs from the 312 in the file, so the check below shows that the calibration comes
    // from the given arena and not from the text.
    like.calibration.size_fish = 77;
    const std::vector<Arena> applied = settingsArenas(parseSettingsText(w.text()).contents, like);
    ASSERT_EQ(applied.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        EXPECT_EQ(applied[n].aquarium.aquabox, both[n].rect);
        EXPECT_EQ(applied[n].shape, both[n].shape);
        EXPECT_TRUE(applied[n].aquarium.box_area_set);
        EXPECT_EQ(applied[n].aquarium.boxarea_realsize, cv::Point(35, 35));
        EXPECT_EQ(applied[n].calibration.size_fish, 77);
    }
}

TEST(ArenaSettings, BadArenaLinesAreRefusedNamingTheLine) {
    const std::string good = TwoWells().text();
    // The text to replace has to occur: otherwise find gives npos and replace throws
    // std::out_of_range. Just the first match is changed.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        int line;
    };
    // The ROI line is line 9, the arena count line 10, the arenas 11 and 12.
    const Case cases[] = {
        {replaced("NumberOfArena:2", "NumberOfArena:1"), 10},
        {replaced("NumberOfArena:2", "NumberOfArena:two"), 10},
        {replaced("NumberOfArena:2", "NumberOfArena:3"), 13},
        {replaced("\r\nCoord&SizeOfArena:10,20,300,300,rect", ""), 12},
        {replaced("300,300,circle", "300,300,square"), 12},
        {replaced("300,300,circle", "300,300"), 12},
        {replaced("320,20,300,300", "340,20,301,300"), 12},
        {replaced("320,20,300,300", "320,20,0,300"), 12},
        {good + "\r\n1,2,3,4,rect", 13},
        {good + "\r\nCoord&SizeOfArena:None", 13},
    };
    // A count of 1 is refused on its own line, as a lone arena is written without this section. A
    // count of 3 or a removed arena line is reported where the next arena should stand, at 13 or
    // 12. The rectangle 340,20,301,300 ends at 340 + 301 = 641, one column past the frame's 640.
    for (const Case& c : cases) {
        const SettingsRead r = parseSettingsText(c.text, cv::Size(640, 480));
        EXPECT_EQ(r.status, SettingsReadStatus::MalformedLine) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text << "\n" << r.message();
        // A refusal leaves no half-read contents: the ROI line was valid, yet rois is empty too.
        EXPECT_TRUE(r.contents.arenas.empty() && r.contents.rois.empty()) << c.text;
    }
}

}  // namespace
}  // namespace velkor
