// The words for a cut-off file: where it ends and what it lacks, e.g.
//
//     cut short at byte 400, inside pattern 0: at least 7825 bytes are
//     missing and play as silence: the rest of pattern 0, patterns 1 to 4,
//     instruments 1 to 8
//
// (one line). Patterns and samples count from 0, instruments from 1, as a
// tracker shows them; a MOD's samples, which are its instruments, from 1
// ("inside sample 3: ... the rest of sample 3, samples 4 to 9").
#pragma once

#include <string>

#include "module/module.h"

// Empty when the file is whole.
std::string file_cut_text(const FileCut& cut);
