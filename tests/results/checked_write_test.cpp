/*
 * Puts file writing through real failures of the operating system: a missing folder, a folder
 * without write permission, and a file size limit that stands in for a full disk. The first tests
 * call the single-file and set writers directly, while the ExportFailure fixture runs the video
 * export over a small generated video. Failures are judged on two sides, by the returned status,
 * errno and message and by what the folder holds afterwards. Where the limit applies, the write
 * runs in a forked child that judges its own result and hands back an exit code, and the parent
 * then inspects the folder.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "results/annotated_video.h"
#include "results/atomic_file.h"
#include "support/test_video.h"

namespace velkor {
namespace {

using velkor::testing::TempDir;

// Sorted because directory_iterator gives no fixed order, and callers compare the list with an
// expected one. Subfolders and leftover temporaries are listed too, which is how the tests notice
// a stray file.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, so a vanished file still fails a
// comparison with non-empty text.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs body in a child whose files may not grow past limit bytes, as on a full disk; returns the
// child's exit code (body's return value).
int runWithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
    // The limit belongs to the whole process, and an unprivileged process cannot raise a hard
    // limit again, so a child takes it and the test process stays unlimited. The child works on a
    // copy of memory: what body changes in captured variables is lost, and just its files and exit
    // code reach the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // By default SIGXFSZ kills the process. Once it is ignored, a write past the limit fails
        // with EFBIG instead, the error the tests look for.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        // 100 marks a failed setup, apart from the 0 and 1 the bodies return. _exit ends the child
        // here without running exit handlers or flushing copied stdio buffers, so it does not
        // carry on as a second test run.
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 200 means the child was ended by a signal and so has no exit code of its own.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// The frame range is inclusive: 40 frames give first 0 and last 39. The 320 x 240 size has to
// match the one the videos are generated with below.
AnnotatedVideoJob numberedJob(const std::string& video, int frames) {
    AnnotatedVideoJob job;
    job.source = velkor::testing::openedVideo(video);
    job.width0 = 320;
    job.height0 = 240;
    job.first = 0;
    job.last = frames - 1;
    return job;
}

TEST(CheckedWrite, NamesThePathAndTheSystemsReason) {
    TempDir dir;
    // The parent folders do not exist and the writer is not expected to make them, so creating the
    // file fails with ENOENT.
    const std::string missing = dir.file("no/such/folder/out.txt");
    const WriteResult r = writeFileChecked(missing, "x");
    EXPECT_EQ(r.status, WriteStatus::CannotCreate);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_NE(r.message().find(missing), std::string::npos) << r.message();
    EXPECT_NE(r.message().find("No such file or directory"), std::string::npos) << r.message();

    // An empty path and an image extension without an encoder have statuses of their own, apart
    // from the failures to create a file.
    EXPECT_EQ(writeFileChecked("", "x").status, WriteStatus::NoPath);
    EXPECT_EQ(writeImageChecked(dir.file("image.nosuchformat"), cv::Mat(4, 4, CV_8UC1)).status,
              WriteStatus::EncodeFailed);

    // Root passes over permission bits and could write into a 0500 folder, so the check runs just
    // for other users. The mode goes back to 0700 afterwards so that the folder can be changed
    // again.
    if (::geteuid() != 0) {
        const std::string locked = dir.file("locked");
        std::filesystem::create_directory(locked);
        ::chmod(locked.c_str(), 0500);
        const WriteResult denied = writeFileChecked(locked + "/out.txt", "x");
        EXPECT_EQ(denied.status, WriteStatus::CannotCreate);
        EXPECT_EQ(denied.error, EACCES);
        ::chmod(locked.c_str(), 0700);
    }
    EXPECT_TRUE(writeFileChecked(dir.file("ok.txt"), "fine").ok());
    EXPECT_EQ(readBytes(dir.file("ok.txt")), "fine");
}

TEST(CheckedWrite, AFullDiskFailsTheWriteAndKeepsTheEarlierFile) {
    TempDir dir;
    const std::string path = dir.file("result.txt");
    ASSERT_TRUE(writeFileChecked(path, "earlier result").ok());
    // 100000 bytes against a limit of 4096 makes the write fail part way. The child returns 0 only
    // if both the status and the errno are right.
    const int code = runWithFileSizeLimit(4096, [&] {
        const WriteResult r = writeFileChecked(path, std::string(100000, 'a'));
        return r.status == WriteStatus::WriteFailed && r.error == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readBytes(path), "earlier result");
    // A single entry shows that the half-written data was not left under another name.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"result.txt"});
}

// A set is written whole or not at all: whichever file fails (its folder missing, the disk full
// midway, a rename refused by a folder in the way), every earlier file keeps what it held, files
// that were not there stay away, and no temporary is left.
TEST(CheckedWrite, ASetOfFilesIsWrittenWholeOrNotAtAll) {
    struct Row {
        const char* name;
        std::vector<std::string> files;  // names in the folder, written in this order
        long limit;                      // bytes a file may grow to; 0: no limit
        WriteStatus status;
        std::string failed;  // the file the result names
    };
    // At 20000 bytes this is the one content above the 4096 limit. The others, such as "new
    // a.txt", take 9 bytes or so, which makes new.txt the file that fails wherever it stands in
    // the set.
    const std::string big(20000, 'n');
    // A successful result also carries a path, that of the last file in the set, hence new.txt in
    // the first row.
    const Row rows[] = {
        {"all written", {"a.txt", "b.txt", "new.txt"}, 0, WriteStatus::Written, "new.txt"},
        {"the last one's folder is missing",
         {"a.txt", "b.txt", "none/c.txt"},
         0,
         WriteStatus::CannotCreate,
         "none/c.txt"},
        {"the disk fills at the second",
         {"a.txt", "new.txt", "b.txt"},
         4096,
         WriteStatus::WriteFailed,
         "new.txt"},
        {"a folder stands where the last goes",
         {"a.txt", "new.txt", "folder"},
         0,
         WriteStatus::CannotReplace,
         "folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ASSERT_TRUE(writeFileChecked(dir.file("a.txt"), "earlier a").ok());
        ASSERT_TRUE(writeFileChecked(dir.file("b.txt"), "earlier b").ok());
        // Made in each row, though just the last row writes to that name. A file cannot be renamed
        // over a folder, so the failure comes at the replacing step, after the contents could be
        // written.
        std::filesystem::create_directory(dir.file("folder"));
        // Taken after the setup, so it holds a.txt, b.txt and folder but not new.txt. An equal
        // list later means that new.txt is absent and no temporary remains.
        const std::vector<std::string> before = folderEntries(dir.path());
        std::vector<FileBytes> set;
        for (const std::string& name : row.files)
            set.push_back({dir.file(name), name == "new.txt" ? big : "new " + name});
        // Returns 0 or 1 rather than using EXPECT, because a failure recorded inside the child
        // would not reach the parent.
        const auto write = [&] {
            const WriteResult r = writeFilesTogether(set);
            return r.status == row.status && r.path == dir.file(row.failed) ? 0 : 1;
        };
        EXPECT_EQ(row.limit > 0 ? runWithFileSizeLimit(static_cast<rlim_t>(row.limit), write) : write(), 0);
        if (row.status == WriteStatus::Written) {
            for (const FileBytes& f : set) EXPECT_EQ(readBytes(f.path), f.bytes);
            continue;
        }
        EXPECT_EQ(readBytes(dir.file("a.txt")), "earlier a");
        EXPECT_EQ(readBytes(dir.file("b.txt")), "earlier b");
        EXPECT_EQ(folderEntries(dir.path()), before);
    }
}

// Starts each test with a source video of 40 numbered frames and an earlier file at the target
// path, so that a failed export can be seen to leave the target's bytes alone.
class ExportFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(velkor::testing::writeNumberedVideo(source_, 40, 320, 240, "MJPG"));
        ASSERT_TRUE(writeFileChecked(target_, "earlier video").ok());
    }
    // Compares the full folder listing, so a test that adds a file of its own must remove it
    // before calling this.
    void expectOnlyTheEarlierFile() {
        EXPECT_EQ(readBytes(target_), "earlier video");
        EXPECT_EQ(folderEntries(dir_.path()), (std::vector<std::string>{"out.avi", "source.avi"}));
    }
    // Must stay declared before source_ and target_, whose initialisers call dir_.file(); members
    // are initialised in the order of their declaration.
    TempDir dir_;
    std::string source_ = dir_.file("source.avi");
    std::string target_ = dir_.file("out.avi");
};

TEST_F(ExportFailure, AFullDiskIsReportedWithItsReasonAndLeavesNoFile) {
    // The source takes well over 20 kB, so the limit stops the export part way.
    ASSERT_GT(std::filesystem::file_size(source_), 60000u);
    const AnnotatedVideoJob job = numberedJob(source_, 40);
    const int code = runWithFileSizeLimit(20000, [&] {
        const AnnotatedVideoResult r = saving_video(job, target_, nullptr);
        // EFBIG reads "File too large" in the system's wording, so the message has to hold both
        // the target path and that reason.
        const bool reported = r.status == VideoExportStatus::WriteFailed && r.write.error == EFBIG &&
                              r.message().find(target_) != std::string::npos &&
                              r.message().find("too large") != std::string::npos;
        return reported ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    expectOnlyTheEarlierFile();
}

TEST_F(ExportFailure, ACancelledExportLeavesNoFile) {
    std::atomic<bool> cancel{false};
    std::vector<int> reported;
    const AnnotatedVideoResult r = writeAnnotatedVideo(
        numberedJob(source_, 40), target_,
        [&](int percent) {
            reported.push_back(percent);
            // With 40 frames, 50 percent is reached after 20. The flag set here must be noticed
            // before another frame is written or another percentage reported, which gives 20
            // frames and a last report of 50.
            if (percent >= 50) cancel = true;
        },
        &cancel);
    EXPECT_EQ(r.status, VideoExportStatus::Cancelled);
    EXPECT_EQ(r.frames_written, 20);
    EXPECT_EQ(reported.back(), 50);
    expectOnlyTheEarlierFile();
}

TEST_F(ExportFailure, ATargetFolderThatDoesNotExistNamesTheReason) {
    const std::string nowhere = dir_.file("missing/out.avi");
    const AnnotatedVideoResult r = saving_video(numberedJob(source_, 3), nowhere, nullptr);
    EXPECT_EQ(r.status, VideoExportStatus::WriterNotOpened);
    EXPECT_EQ(r.write.error, ENOENT);
    EXPECT_NE(r.message().find(nowhere), std::string::npos) << r.message();
    expectOnlyTheEarlierFile();
}

TEST_F(ExportFailure, AnUnreadableSourceSaysWhy) {
    // The export reads a copy of its own, which cannot be opened once the file is gone.
    ASSERT_TRUE(velkor::testing::writeNumberedVideo(dir_.file("gone.avi"), 3, 320, 240, "MJPG"));
    const AnnotatedVideoJob job = numberedJob(dir_.file("gone.avi"), 3);
    // Removed after numberedJob has opened it, so the failure arises inside the export. It also
    // brings the folder back to the two files that the closing check expects.
    std::filesystem::remove(dir_.file("gone.avi"));
    const AnnotatedVideoResult r = saving_video(job, target_, nullptr);
    EXPECT_EQ(r.source.status, VideoOpenStatus::Missing);
    EXPECT_NE(r.message().find("gone.avi"), std::string::npos) << r.message();
    expectOnlyTheEarlierFile();
}

TEST_F(ExportFailure, AnExportReplacesTheEarlierFileOnlyWhenComplete) {
    const AnnotatedVideoResult r = saving_video(numberedJob(source_, 40), target_, nullptr);
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r.frames_written, 40);
    // Opens the finished file anew: 40 frames, with the number 39 readable in the last one, show
    // that the end of the video was written out.
    VideoSource written;
    ASSERT_TRUE(written.openVideo(target_).ok());
    EXPECT_EQ(written.frameCount(), 40);
    cv::Mat frame;
    ASSERT_TRUE(written.fetchFrame(39, frame).ok());
    EXPECT_EQ(velkor::testing::readFrameNumber(frame), 39);
    EXPECT_EQ(folderEntries(dir_.path()), (std::vector<std::string>{"out.avi", "source.avi"}));
}

}  // namespace
}  // namespace velkor
