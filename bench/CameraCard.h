#pragma once
// The card image the benchmarks rescue: a sparse FAT32 image with 32 KiB clusters holding camera-like
// JPEG files (ImageMagick pictures of camera size given EXIF by exiftool, JFIF removed) in
// DCIM/100HALVO, every second one deleted again. A few distinct pictures are copied under many names.
#include <cstdint>
#include <filesystem>
#include <string>

void makeCameraCard(const std::string& image, const std::filesystem::path& work, uint64_t bytes, int pictures);

// The image named on the command line, else such a card made in the work folder as "card.img".
std::string imageOrCameraCard(int argc, char** argv, const std::filesystem::path& work, uint64_t bytes, int pictures);
