// The program's version, as --version shows it.
#pragma once

constexpr const char* program_version = "1.0.0";
