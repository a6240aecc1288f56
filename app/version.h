// The one version number of the program and its tools (`--version`).
#pragma once

inline constexpr char quill_version[] = "1.3.0";
