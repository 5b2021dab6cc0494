#pragma once
// The JPEG plug-in: pictures with EXIF as cameras write them, and multi-picture (MPO) files. A
// picture is recognised by its first eleven bytes, its header segments are walked, and it is sized by
// the first end-of-image marker behind its header. When the header breaks behind the EXIF segment
// the main picture is taken as lost, and the file becomes the EXIF thumbnail rebuilt as a JPEG of its
// own, which only this plug-in can write.
//
// Every analysis and restore keeps its working state to itself and takes the card's geometry from
// its own arguments, so restores may run on other threads while an analysis runs, and a second card
// in one run sees its own values.
#include <memory>
#include <optional>
#include <vector>

#include "fatrescue/TandrelPluginInterface.h"
#include "plugins/jpg/JpegMarkers.h"
#include "plugins/jpg/MpfIndex.h"

class JpegSectors;

class ZarnJpgRescue : public TandrelPluginInterface {
 public:
  int checkFileFormat(const unsigned char* sector, unsigned long length) override;
  int analyzeFromSector(FileFormatInfoVector& files) override;
  int analyzeFromCluster(FileFormatClusterInfoVector& files) override;
  int cancel() override;
  int restoreSpecialFileFromSector(uint64_t startLBA, uint64_t startOffset, uint64_t endLBA, const char* path,
                                   uint64_t size) override;
  int restoreSpecialFileFromCluster(FATTableInfo* table, uint64_t startLBA, uint64_t startOffset,
                                    const ClusterList* clusters, const char* path, uint64_t size) override;

 private:
  // One picture found.
  struct JPEG_IMAGE_INFO {
    uint64_t startLBA = 0;
    uint64_t startOffset = 0;  // inside startLBA
    uint64_t mpOffset = 0;     // data offset in the multi-picture index; 0 for the first picture
    uint64_t fileSize = 0;
    uint32_t thumbnailMode = 0;
    uint64_t candidateOffset = 0;                // the first byte, from the first byte of the candidate's first sector
    std::shared_ptr<const ClusterList> clusters;  // a chain picture's own clusters
  };

  // A picture's header walk and size.
  struct SizedPicture {
    bool walked = false;
    std::optional<uint64_t> size;
    JPEG_MARKER_INFO markers;
  };

  // What a candidate holds: its pictures, the first one first, and the multi-picture index.
  struct CandidatePictures {
    std::vector<JPEG_IMAGE_INFO> images;
    std::optional<MP_INDEX> index;
  };

  // A file to report: one picture, or a whole multi-picture file.
  struct FoundFile {
    JPEG_IMAGE_INFO image;
    const char* extension;
    bool ownClusters;  // a chain record gets the picture's own clusters instead of the candidate's
  };

  struct ExifThumbnail {
    std::vector<unsigned char> app1;  // from APP1's marker on
    jpeg::ThumbnailLocation location;
    uint32_t app1Length;

    uint64_t rebuiltSize() const { return 2 + app1Length + (location.end - location.dqt); }
  };

  bool stopRequested() const { return getCancelFlag() == 1; }

  int analyzeSectorFile(FileFormatInfoVector& files);
  int analyzeClusterFile(FileFormatClusterInfoVector& files);
  CandidatePictures findPictures(const JpegSectors& sectors) const;
  SizedPicture sizePicture(const JpegSectors& sectors) const;
  void analyzeMpImages(const JpegSectors& sectors, uint64_t app2Offset, const MP_INDEX& index,
                       std::vector<JPEG_IMAGE_INFO>& images) const;
  static std::vector<FoundFile> foundFiles(const CandidatePictures& found);

  bool walkMarkers(const JpegSectors& sectors, bool cancellable, JPEG_MARKER_INFO& markers) const;
  std::optional<uint64_t> getSizeByEoi(const JpegSectors& sectors, uint64_t from) const;
  std::optional<std::vector<unsigned char>> readSegment(const JpegSectors& sectors, const JPEG_MARKER& segment,
                                                        unsigned long outOfMemoryLine) const;
  std::optional<ExifThumbnail> readThumbnail(const JpegSectors& sectors, const JPEG_MARKER& app1,
                                             unsigned long outOfMemoryLine) const;
  bool startsWithSignature(const JpegSectors& sectors) const;

  void writeThumbnailFile(const JpegSectors& sectors, const char* path, unsigned long outOfMemoryLine,
                          unsigned long noThumbnailLine) const;
  static void writeThumbnailJpeg(const char* path, const ExifThumbnail& thumbnail, unsigned long outOfMemoryLine);

  static void setFileFormatInfo(QZ_FILE_FORMAT_INFO& record, const FoundFile& file);
  static void setFileFormatClusterInfo(QZ_FILE_FORMAT_CLUSTER_INFO& record, const FoundFile& file);
};
