// folder_files, which every test over a folder of inputs reads through: a
// missing or empty folder is a failure, not a pass over nothing.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/corpus.h"

namespace {

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() / ("quill-folder-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    void add(const std::string& name) const { std::ofstream(path / name) << "x"; }
};

TEST(InputFolders, MissingFolderFails) {
    TempFolder folder;
    const std::string missing = (folder.path / "nothing-here").string();
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(folder_files(missing, ".xm").empty()), "cannot read the folder");
}

TEST(InputFolders, EmptyFolderFails) {
    TempFolder folder;
    EXPECT_NONFATAL_FAILURE(folder_files(folder.path.string(), ".xm"), "holds no file");
    std::filesystem::create_directory(folder.path / "songs.xm");  // a folder, not a file
    EXPECT_NONFATAL_FAILURE(folder_files(folder.path.string(), ".xm"), "holds no file");
}

// tests/fuzz/regressions holds its README before any input has failed.
TEST(InputFolders, AFolderWithOnlyItsReadmeIsNotEmpty) {
    TempFolder folder;
    folder.add("README.md");
    EXPECT_TRUE(folder_files(folder.path.string(), ".xm").empty());
}

TEST(InputFolders, ListsTheFilesSorted) {
    TempFolder folder;
    folder.add("b.xm");
    folder.add("a.xm");
    folder.add("notes.txt");
    const std::vector<std::string> files = folder_files(folder.path.string(), ".xm");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], (folder.path / "a.xm").string());
    EXPECT_EQ(files[1], (folder.path / "b.xm").string());
}

}  // namespace
