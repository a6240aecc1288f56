// The console's title and banner as a reader of the program's texts expects
// them, written out here from the line-by-line layout, apart from app/texts.h.
#pragma once

#include <string>

// The title, 44 characters.
std::string reference_title();
// The web addresses of banner lines 7 and 8.
extern const char* const reference_web_address_1;
extern const char* const reference_web_address_2;
// The 396 banner bytes in code page 437, lines ending in a bare line feed.
std::string reference_banner_cp437();
// The same banner in UTF-8: the characters code page 437 shows for its bytes.
std::string reference_banner_utf8();
// Every line feed preceded by a carriage return, as a terminal's output
// processing (ONLCR) sends it.
std::string with_carriage_returns(const std::string& text);
