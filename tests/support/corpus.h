// The real songs the tests read in place, from tests/corpus.
#pragma once

#include <string>
#include <vector>

// Paths of every .xm file there, sorted.
std::vector<std::string> corpus_songs();
