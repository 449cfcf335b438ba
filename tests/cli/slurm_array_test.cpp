/*
 * Runs the slurm-array script on a list of three videos, the second one broken, and checks the
 * batch folder it generates. The fixture writes the list and write() calls the script. The first
 * test then plays the scheduler itself: it runs the generated sbatch file under bash once per task
 * number and lets summary.sh gather the status of those runs, so the tasks must come before the
 * final summary. The other tests cover refused lists and a real submission.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/batch_inputs.h"

namespace velkor {
namespace {

using testing::readFile;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kScript = std::string(VELKOR_SCRIPTS_DIR) + "/slurm-array";

// std::system gives back a wait status, not an exit code, so it is decoded here. A shell ended by
// a signal, or one that could not be started, gives -1, which no expected exit code equals.
int run(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct SlurmArrayTest : ::testing::Test {
    // Declared first because the members below are initialised from it in order of declaration.
    TempDir dir;
    testing::BatchInputs inputs{dir};
    std::string out = dir.file("batch");
    std::string settings = inputs.settings;
    std::string list = dir.file("videos.txt");

    void SetUp() override {
        ASSERT_TRUE(inputs.ok);
        // The blank line, the # line and the \r\n ending are there to be skipped or stripped:
        // three entries must remain, with the broken video as task 2.
        testing::writeTextFile(list, inputs.videos[0] + "\n\n# a broken one follows\n" + inputs.broken +
                                         "\r\n" + inputs.videos[1] + "\n");
    }

    // The text in extra is glued to the tool's path, so it must begin with a space. The list is
    // read at the time of the call, which lets a test point it elsewhere first.
    int write(const std::string& extra = "") {
        return run("bash " + kScript + " --velkor-track " + VELKOR_TRACK_EXE + extra + " " + list + " " +
                   settings + " " + out + " -- --background-frames 0,5,11 > " + dir.file("gen.log") +
                   " 2>&1");
    }
};

TEST_F(SlurmArrayTest, TasksRunLocallyAndTheSummaryGathersTheirStatus) {
    ASSERT_EQ(write(), 0) << readFile(dir.file("gen.log"));
    const std::string script = readFile(out + "/velkor-array.sbatch");
    EXPECT_NE(script.find("#SBATCH --array=1-3\n"), std::string::npos) << script;
    // Slurm itself replaces %A with the job's id and %a with the task's index, so both must reach
    // the file unexpanded.
    EXPECT_NE(script.find("#SBATCH --output=\"" + out + "/logs/slurm-%A_%a.out\"\n"), std::string::npos)
        << script;
    EXPECT_EQ(readFile(out + "/videos.txt"),
              dir.file("clip0.avi") + "\n" + dir.file("broken.avi") + "\n" + dir.file("clip1.avi") + "\n");

    EXPECT_NE(run("bash " + out + "/summary.sh > /dev/null"), 0) << "no task has run yet";
    // Exit codes by list order; task numbers start at 1, so task 2, the broken video, is
    // statuses[1].
    const int statuses[] = {0, 1, 0};
    for (int task = 1; task <= 3; ++task) {
        const std::string id = std::to_string(task);
        // Starting from / shows that the script does not lean on the caller's working directory.
        EXPECT_EQ(run("cd / && SLURM_ARRAY_TASK_ID=" + id + " bash " + out + "/velkor-array.sbatch > " + out +
                      "/logs/task-" + id + ".out 2> " + out + "/logs/task-" + id + ".err"),
                  statuses[task - 1]);
    }
    // Task 9 lies outside the array 1-3. Removing its status file is no error if there is none,
    // and keeps it out of the summary checked below.
    EXPECT_EQ(run("SLURM_ARRAY_TASK_ID=9 bash " + out + "/velkor-array.sbatch 2> /dev/null"), 2);
    fs::remove(out + "/status/task-9.tsv");

    for (const char* file : {"clip0.avi_tracking.txt", "clip1.avi_tracking.txt", "clip0_ROI_0_0_75_150.txt",
                             "clip1_ROI_0_0_75_150.txt"})
        EXPECT_TRUE(fs::exists(out + "/results/" + file)) << file;
    EXPECT_FALSE(fs::exists(out + "/results/broken.avi_tracking.txt"));
    EXPECT_NE(readFile(out + "/logs/task-2.err").find("cannot read video"), std::string::npos);

    EXPECT_EQ(run("bash " + out + "/summary.sh > /dev/null"), 1);
    const std::string summary = readFile(out + "/summary.txt");
    EXPECT_NE(summary.find("1\tok\t" + dir.file("clip0.avi")), std::string::npos) << summary;
    EXPECT_NE(summary.find("2\tFAILED (exit 1"), std::string::npos) << summary;
    EXPECT_NE(summary.find("3 videos, 1 failed, 0 without status"), std::string::npos) << summary;
}

TEST_F(SlurmArrayTest, RefusesListsThatCannotRun) {
    testing::writeTextFile(dir.file("dupes.txt"),
                           dir.file("clip0.avi") + "\n" + dir.file("clip0.avi") + "\n");
    testing::writeTextFile(dir.file("missing.txt"), dir.file("nothing.avi") + "\n");
    for (const char* bad : {"dupes.txt", "missing.txt"}) {
        list = dir.file(bad);
        EXPECT_EQ(write(), 2) << bad;
        EXPECT_FALSE(fs::exists(out + "/velkor-array.sbatch")) << bad;
    }
}

// A real submission needs a Slurm controller and a node that answer; without them the test says
// so and skips. The slurm tests (tests/slurm) start a cluster of their own.
TEST_F(SlurmArrayTest, SubmitsToSlurmWhenOneIsRunning) {
    if (run("command -v sbatch > /dev/null 2>&1 && timeout 10 sinfo > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Slurm is not runnable here (no sbatch, or sinfo reaches no controller); "
                        "the submission is not tested, the task body is tested locally";
    ASSERT_EQ(write(" --submit"), 0) << readFile(dir.file("gen.log"));
    // Waits at most five minutes for the summary to appear; past that the check below fails
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!fs::exists(out + "/summary.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    // The file can exist before its text is complete, so it gets another second before it is read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string summary = readFile(out + "/summary.txt");
    EXPECT_NE(summary.find("3 videos, 1 failed, 0 without status"), std::string::npos) << summary;
}

}  // namespace
}  // namespace velkor
