#include "tests/support/corpus.h"

#include <algorithm>
#include <filesystem>

std::vector<std::string> corpus_songs() {
    std::vector<std::string> songs;
    for (const auto& entry : std::filesystem::directory_iterator(QUILL_CORPUS_DIR))
        if (entry.path().extension() == ".xm") songs.push_back(entry.path().string());
    std::sort(songs.begin(), songs.end());
    return songs;
}
