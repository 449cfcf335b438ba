/*
 * Puts different kinds of path in front of readTextFile() and checkInputFile() and requires the
 * same status from both, along with the exact text or the exact message. The files are made in a
 * temporary directory, and each row of one table names a path, the status and what the user is
 * told.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/test_video.h"
#include "workset/input_file.h"

namespace velkor {
namespace {

using testing::TempDir;
using testing::writeTextFile;

// Each input is read as the user sees it in an editor, or refused with what it is before a byte
// of it is read: a device such as /dev/zero would be read without end.
TEST(InputFile, TextIsReadAsWrittenAndAnythingButAFileIsNamedForWhatItIs) {
    TempDir dir;
    writeTextFile(dir.file("plain.txt"), "1,2,3,4\n5,6,7,8\n");
    // The mark is a literal of its own because a hex escape takes in all the hex digits that
    // follow: written together, \xBF1 would be read as one escape. Reading drops the three mark
    // bytes and both carriage returns, so 21 bytes come back as 16.
    writeTextFile(dir.file("marked.txt"),
                  "\xEF\xBB\xBF"
                  "1,2,3,4\r\n5,6,7,8\r\n");
    // One byte more than the limit of 100 passed below, so the refusal is tested right at its
    // edge.
    writeTextFile(dir.file("big.txt"), std::string(101, 'x'));
    std::filesystem::create_directory(dir.file("folder"));
    // Nothing ever writes to this pipe, so opening it for reading in the ordinary blocking way
    // would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::string path;
        InputFileStatus status;
        std::string text;     // read, when ok
        std::string message;  // for "arenas file"
    };
    const Row rows[] = {
        {"plain text", dir.file("plain.txt"), InputFileStatus::Ok, "1,2,3,4\n5,6,7,8\n", ""},
        {"byte-order mark and CR LF", dir.file("marked.txt"), InputFileStatus::Ok, "1,2,3,4\n5,6,7,8\n", ""},
        {"a folder", dir.file("folder"), InputFileStatus::Folder, "",
         "arenas file " + dir.file("folder") + " is a folder"},
        {"a device", "/dev/zero", InputFileStatus::Device, "",
         "arenas file /dev/zero is a device, not a regular file"},
        {"a pipe", dir.file("pipe"), InputFileStatus::NotRegular, "",
         "arenas file " + dir.file("pipe") + " is not a regular file"},
        {"missing", dir.file("none.txt"), InputFileStatus::Unreadable, "",
         "cannot read arenas file " + dir.file("none.txt") + ": No such file or directory"},
        {"too large", dir.file("big.txt"), InputFileStatus::TooLarge, "",
         "arenas file " + dir.file("big.txt") + " is too large (101 bytes, at most 100)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts non-empty so that the refused rows, which expect "", show that a failed read
        // clears the caller's string.
        std::string text = "left over";
        const InputFileCheck read = readTextFile(row.path, 100, text);
        EXPECT_EQ(read.status, row.status);
        EXPECT_EQ(checkInputFile(row.path, 100).status, row.status);
        EXPECT_EQ(text, row.text);
        if (!read.ok()) {
            EXPECT_EQ(read.message("arenas file"), row.message);
        }
    }
}

}  // namespace
}  // namespace velkor
