#pragma once
// The plug-in for files built on TIFF: plain TIFF pictures and the RAW files of cameras. It sizes a
// file by the farthest image data its IFDs point at, names it by the camera, and when that size
// cannot be trusted falls back to the largest JPEG preview embedded in the file.
//
// Nothing of a call is kept in the instance: the geometry comes with every candidate and restore,
// so analyses on the carving worker and restores on another thread never share state.
#include <cstdint>

#include "fatrescue/TandrelPluginInterface.h"

class TiffByteReader;

class ZarnTiffRescue : public TandrelPluginInterface {
 public:
  ZarnTiffRescue() = default;

  int checkFileFormat(const unsigned char* sector, unsigned long length) override;
  int analyzeFromSector(FileFormatInfoVector& files) override;
  int analyzeFromCluster(FileFormatClusterInfoVector& files) override;
  int cancel() override;
  int restoreSpecialFileFromSector(uint64_t startLBA, uint64_t startOffset, uint64_t endLBA, const char* path,
                                   uint64_t size) override;
  int restoreSpecialFileFromCluster(FATTableInfo* table, uint64_t startLBA, uint64_t startOffset,
                                    const ClusterList* clusters, const char* path, uint64_t size) override;

 private:
  int analyzeSectorFile(QZ_FILE_FORMAT_INFO& file);
  int analyzeClusterFile(QZ_FILE_FORMAT_CLUSTER_INFO& file);
  bool cancelRequested() const { return getCancelFlag() == 1; }
  // Writes size bytes of the reader's range from offset on into a new file at path.
  static void copyToFile(const TiffByteReader& reader, uint64_t offset, uint64_t size, const char* path);
};
