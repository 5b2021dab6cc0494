#pragma once
// Copies text into a fixed field: at most capacity - 1 bytes and a NUL, never cutting a character
// of the 8-bit code page (UTF-8 here) in two.
#include <cstddef>

void copyBoundedText(char* dest, size_t capacity, const char* source);

// The longest prefix of text[0..length) that ends on a character boundary.
size_t characterBoundaryAtOrBefore(const char* text, size_t length);
