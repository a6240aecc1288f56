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
    for (const auto& entry : entries)
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) ADD_FAILURE() << "no " << extension << " file in " << folder;
    return files;
}

std::vector<std::string> corpus_songs() { return folder_files(QUILL_CORPUS_DIR, ".xm"); }
