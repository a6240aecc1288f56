/*
 * Lists input files for the corpus tests, and makes an unreadable or file-less folder a GoogleTest
 * failure instead of a silent empty list. corpus_songs and corpus_mods call folder_files on the
 * same corpus folder, one for .xm and one for .mod. Each adds a second failure when nothing
 * matches.
 */
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

std::vector<std::string> folder_files(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        ADD_FAILURE() << "cannot read the folder " << folder << ": " << error.message();
        return files;
    }
    bool holds_a_file = false;
    for (const auto& entry : entries) {
        // Subfolders and other non-regular entries are skipped and do not count. A file of any
        // extension makes the folder count as holding a file.
        if (!entry.is_regular_file()) continue;
        holds_a_file = true;
        // The extension must match exactly, so .XM is not taken for .xm.
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    }
    if (!holds_a_file) ADD_FAILURE() << "the folder " << folder << " holds no file";
    // Sorting gives every run the same file order.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> corpus_songs() {
    std::vector<std::string> songs = folder_files(QUILL_CORPUS_DIR, ".xm");
    if (songs.empty()) ADD_FAILURE() << "no .xm song in " << QUILL_CORPUS_DIR;
    return songs;
}

std::vector<std::string> corpus_mods() {
    std::vector<std::string> songs = folder_files(QUILL_CORPUS_DIR, ".mod");
    if (songs.empty()) ADD_FAILURE() << "no .mod song in " << QUILL_CORPUS_DIR;
    return songs;
}
