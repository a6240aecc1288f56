#include "app/program.h"

int main() { program_entry(); }
