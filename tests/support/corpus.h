// Folders of input files the tests read in place: the real songs in
// tests/corpus, the fuzzer's seeds and former failures in tests/fuzz.
#pragma once

#include <string>
#include <vector>

// Paths of the files in `folder` whose names end in `extension`, sorted. A
// missing folder, or one that holds no file at all, adds a test failure: a
// test over it would otherwise pass having read nothing. (A folder whose
// README says why it holds no input yet is not empty.)
std::vector<std::string> folder_files(const std::string& folder, const std::string& extension);

// The .xm files in tests/corpus; none is a test failure.
std::vector<std::string> corpus_songs();
// The .mod files in tests/corpus, for the protracker replay; none is a test failure.
std::vector<std::string> corpus_mods();
