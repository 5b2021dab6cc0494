/*
 * Builds FAT32 test cards by running shell tools in a fixed order: format, create the folders,
 * copy the pictures, delete some of them. imageOrCameraCard leads to makeCameraCard, which lays
 * out an empty file and hands it to formatWithCameraPictures. Deletion comes last, so no later
 * copy can take the clusters it frees.
 */
#include "bench/CameraCard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/Shell.h"

namespace {

constexpr int kDistinctPictures = 6;

// The quotes also keep the shell from taking the < in the exiftool argument below as a
// redirection.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

void makeCameraCard(const std::string& image, const std::filesystem::path& work, uint64_t bytes, int pictures) {
  std::printf("making a sparse %llu GiB FAT32 image with %d JPEG files, half of them deleted, in %s\n",
              static_cast<unsigned long long>(bytes >> 30), pictures, image.c_str());
  const int fd = open(image.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) std::exit(1);
  close(fd);
  formatWithCameraPictures(image, work, pictures);
}

void formatWithCameraPictures(const std::string& image, const std::filesystem::path& work, int pictures) {
  runOrExit("mkfs.fat -F 32 -s 64 -S 512 " + quoted(image) + " >/dev/null");
  const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
  runOrExit(mtools + "mmd -i " + quoted(image) + " ::/DCIM ::/DCIM/100HALVO");
  const std::vector<std::string> distinct = makeCameraPictures(work);
  for (int i = 0; i < pictures; ++i) {
    // Picture 7 is a copy of distinct[1]. With an even number of distinct pictures, the even ones
    // are those whose copies all get deleted below.
    const std::string& picture = distinct[static_cast<size_t>(i) % distinct.size()];
    runOrExit(mtools + "mcopy -i " + quoted(image) + " " + quoted(picture) + " ::/DCIM/100HALVO/IMG_" +
              std::to_string(1000 + i) + ".JPG");
  }
  std::string deleted;
  // Five pictures lose 1000, 1002 and 1004, so an odd count deletes one more than it keeps.
  for (int i = 0; i < pictures; i += 2) deleted += " ::/DCIM/100HALVO/IMG_" + std::to_string(1000 + i) + ".JPG";
  runOrExit(mtools + "mdel -i " + quoted(image) + deleted);
}

std::vector<std::string> makeCameraPictures(const std::filesystem::path& work) {
  std::vector<std::string> pictures;
  for (int i = 0; i < kDistinctPictures; ++i) {
    // += appends without a path separator, giving work/P0.JPG.
    const std::string picture = ((work / "P") += std::to_string(i) + ".JPG").string();
    pictures.push_back(picture);
    if (std::filesystem::exists(picture)) continue;  // made for an earlier card
    const std::string thumbnail = picture + ".thumb.jpg";
    // A fixed seed per picture, 1 to 6, makes the fractals differ from each other.
    runOrExit("convert -size 2400x1600 -seed " + std::to_string(i + 1) + " plasma:fractal -quality 95 " +
              quoted(picture));
    runOrExit("convert " + quoted(picture) + " -thumbnail 160x120 " + quoted(thumbnail));
    runOrExit("exiftool -q -overwrite_original -JFIF:all= -Make=Halvomend -Model=Bench " +
              quoted("-ThumbnailImage<=" + thumbnail) + " " + quoted(picture));
  }
  return pictures;
}

std::string imageOrCameraCard(int argc, char** argv, const std::filesystem::path& work, uint64_t bytes, int pictures) {
  if (argc > 1) return argv[1];
  const std::string image = (work / "card.img").string();
  makeCameraCard(image, work, bytes, pictures);
  return image;
}
