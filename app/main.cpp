#include "app/program.h"

#ifdef _WIN32
#include "platform/text_output.h"

// Windows gives the command line in UTF-16: names in any script reach the
// program, in UTF-8.
int wmain(int argc, wchar_t** argv) { return program_main(argc, arguments_in_utf8(argc, argv)); }
#else
int main(int argc, char** argv) { return program_main(argc, argv); }
#endif
