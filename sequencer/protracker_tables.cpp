// The `protracker` replay's period table, as ProTracker 2.3 lays it out
// (pt2-clone pt2_tables.c periodTable): a row of 37 entries per finetune,
// 0 to 7 then -8 to -1, each the 36 notes C-1..B-3 and a 0. Finetune 0's row
// is the loader's table (module/mod_format.h), which turns periods into notes. Searches stop at
// the 0; an arpeggio reads up to 15 entries past the note it found, into the
// next row or, from the last row, into the zeros after the table (period 0,
// which Paula plays as 65536: near silence).
#include <array>

#include "module/mod_format.h"
#include "sequencer/protracker.h"

namespace {

constexpr std::int32_t ROWS = 16;
constexpr std::int32_t HIGHEST_ARPEGGIO_STEP = 15;
constexpr std::int32_t TABLE_SIZE = ROWS * PROTRACKER_ROW_ENTRIES + HIGHEST_ARPEGGIO_STEP;

static_assert(MOD_PERIOD_COUNT == PROTRACKER_NOTES, "the loader's notes are the replay's");

// Finetunes 1 to 15 (1..7, then -8..-1).
// clang-format off
constexpr std::int16_t FINETUNED_PERIODS[ROWS - 1][PROTRACKER_NOTES] = {
    {850,802,757,715,674,637,601,567,535,505,477,450, 425,401,379,357,337,318,300,284,268,253,239,225, 213,201,189,179,169,159,150,142,134,126,119,113},
    {844,796,752,709,670,632,597,563,532,502,474,447, 422,398,376,355,335,316,298,282,266,251,237,224, 211,199,188,177,167,158,149,141,133,125,118,112},
    {838,791,746,704,665,628,592,559,528,498,470,444, 419,395,373,352,332,314,296,280,264,249,235,222, 209,198,187,176,166,157,148,140,132,125,118,111},
    {832,785,741,699,660,623,588,555,524,495,467,441, 416,392,370,350,330,312,294,278,262,247,233,220, 208,196,185,175,165,156,147,139,131,124,117,110},
    {826,779,736,694,655,619,584,551,520,491,463,437, 413,390,368,347,328,309,292,276,260,245,232,219, 206,195,184,174,164,155,146,138,130,123,116,109},
    {820,774,730,689,651,614,580,547,516,487,460,434, 410,387,365,345,325,307,290,274,258,244,230,217, 205,193,183,172,163,154,145,137,129,122,115,109},
    {814,768,725,684,646,610,575,543,513,484,457,431, 407,384,363,342,323,305,288,272,256,242,228,216, 204,192,181,171,161,152,144,136,128,121,114,108},
    {907,856,808,762,720,678,640,604,570,538,508,480, 453,428,404,381,360,339,320,302,285,269,254,240, 226,214,202,190,180,170,160,151,143,135,127,120},
    {900,850,802,757,715,675,636,601,567,535,505,477, 450,425,401,379,357,337,318,300,284,268,253,238, 225,212,200,189,179,169,159,150,142,134,126,119},
    {894,844,796,752,709,670,632,597,563,532,502,474, 447,422,398,376,355,335,316,298,282,266,251,237, 223,211,199,188,177,167,158,149,141,133,125,118},
    {887,838,791,746,704,665,628,592,559,528,498,470, 444,419,395,373,352,332,314,296,280,264,249,235, 222,209,198,187,176,166,157,148,140,132,125,118},
    {881,832,785,741,699,660,623,588,555,524,494,467, 441,416,392,370,350,330,312,294,278,262,247,233, 220,208,196,185,175,165,156,147,139,131,123,117},
    {875,826,779,736,694,655,619,584,551,520,491,463, 437,413,390,368,347,328,309,292,276,260,245,232, 219,206,195,184,174,164,155,146,138,130,123,116},
    {868,820,774,730,689,651,614,580,547,516,487,460, 434,410,387,365,345,325,307,290,274,258,244,230, 217,205,193,183,172,163,154,145,137,129,122,115},
    {862,814,768,725,684,646,610,575,543,513,484,457, 431,407,384,363,342,323,305,288,272,256,242,228, 216,203,192,181,171,161,152,144,136,128,121,114},
};
// clang-format on

constexpr std::array<std::int16_t, TABLE_SIZE> make_table() {
    std::array<std::int16_t, TABLE_SIZE> table{};
    for (std::int32_t note = 0; note < PROTRACKER_NOTES; ++note) table[note] = mod_period_table[note];
    for (std::int32_t row = 1; row < ROWS; ++row)
        for (std::int32_t note = 0; note < PROTRACKER_NOTES; ++note)
            table[row * PROTRACKER_ROW_ENTRIES + note] = FINETUNED_PERIODS[row - 1][note];
    return table;
}

constexpr std::array<std::int16_t, TABLE_SIZE> table = make_table();

}  // namespace

std::int16_t protracker_period(std::uint8_t finetune, std::int32_t index) {
    const std::int32_t at = (finetune & 15) * PROTRACKER_ROW_ENTRIES + index;
    return at >= 0 && at < TABLE_SIZE ? table[at] : 0;
}
