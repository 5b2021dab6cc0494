#pragma once
// The per-user folders the settings fall back to.
#include <string>

// The default parent folder of the destination: the invoking user's pictures folder, else their
// home; empty when neither fits a path of 259 bytes.
std::string GetMyDocumentsPath();

// The temporary folder, ending in '/'; empty when it does not fit a path of 259 bytes.
std::string GetTempFolderPath();
