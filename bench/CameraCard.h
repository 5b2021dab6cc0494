#pragma once
// The card image the benchmarks rescue: a sparse FAT32 image with 32 KiB clusters holding camera-like
// JPEG files (ImageMagick pictures of camera size given EXIF by exiftool, JFIF removed) in
// DCIM/100HALVO, every second one deleted again. A few distinct pictures are copied under many names.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

void makeCameraCard(const std::string& image, const std::filesystem::path& work, uint64_t bytes, int pictures);
// The same over an image as it stands: formatted FAT32 with 32 KiB clusters, then the pictures.
void formatWithCameraPictures(const std::string& image, const std::filesystem::path& work, int pictures);

// The distinct camera-like pictures such a card holds copies of, made in the work folder.
std::vector<std::string> makeCameraPictures(const std::filesystem::path& work);

// The image named on the command line, else such a card made in the work folder as "card.img".
std::string imageOrCameraCard(int argc, char** argv, const std::filesystem::path& work, uint64_t bytes, int pictures);
