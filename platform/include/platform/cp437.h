// Code page 437, the OEM code page the banner's bytes are written in.
#pragma once

// The character a byte stands for; bytes below 0x80 are ASCII (their
// control bytes stay controls).
char16_t cp437_character(unsigned char byte);
