#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Which source folders each folder may include, besides itself. The core never reaches up into
// the window or the command line, and the lower core layers never into the higher ones. The
// generated videos (synth) serve the tests, the benchmarks and the demo program only, so that
// the programs do not load OpenCV's video module.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"workset", {}},
    {"synth", {"workset"}},
    {"tracking", {"workset"}},
    {"calibration", {"workset", "tracking"}},
    {"display", {"workset", "tracking"}},
    {"setup", {"workset", "tracking", "calibration", "display"}},
    {"results", {"workset", "tracking", "calibration", "display", "setup"}},
    {"analysis", {"workset", "tracking", "results"}},
    {"window", {"workset", "tracking", "calibration", "display", "setup", "results", "analysis"}},
    {"cli", {"workset", "tracking", "calibration", "display", "setup", "results", "analysis"}},
};

struct Include {
    std::string file;
    std::string target;
};

// The project's own includes ("folder/file.h") of every source file under src/.
std::vector<Include> projectIncludes(const fs::path& src) {
    const std::regex line(R"(^\s*#\s*include\s*"([^"/]+)/[^"]+")");
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string text;
        std::smatch m;
        while (std::getline(in, text))
            if (std::regex_search(text, m, line))
                out.push_back({fs::relative(entry.path(), src).string(), m[1].str()});
    }
    return out;
}

std::string folderOf(const std::string& relative) { return relative.substr(0, relative.find('/')); }

TEST(Layers, EveryIncludeGoesTheAllowedWay) {
    const std::vector<Include> includes = projectIncludes(VELKOR_SOURCE_DIR);
    ASSERT_FALSE(includes.empty()) << "no include found under " << VELKOR_SOURCE_DIR;
    for (const Include& inc : includes) {
        const std::string from = folderOf(inc.file);
        const auto rule = kAllowed.find(from);
        ASSERT_NE(rule, kAllowed.end()) << "folder " << from << " is not in the layer table";
        if (inc.target == from) continue;
        EXPECT_TRUE(rule->second.count(inc.target))
            << inc.file << " includes " << inc.target << "/, which " << from << "/ may not include";
    }
}

// The core builds without Qt (cluster nodes have none): no folder but the window includes a Qt
// header.
TEST(Layers, OnlyTheWindowIncludesQt) {
    const std::regex qt_include(R"(^\s*#\s*include\s*<Q[A-Za-z]*(/[^>]*)?>)");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(VELKOR_SOURCE_DIR)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), VELKOR_SOURCE_DIR).string();
        if (folderOf(relative) == "window") continue;
        ++files;
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line)
            EXPECT_FALSE(std::regex_search(text, qt_include)) << relative << ":" << line << ": " << text;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
