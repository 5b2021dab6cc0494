#pragma once
// The plug-in for files built on TIFF: plain TIFF pictures and the RAW files of cameras. It sizes a
// file by the farthest image data its IFDs point at, names it by the camera, and when that size
// cannot be trusted falls back to the largest JPEG preview embedded in the file.
//
// Nothing of a call is kept in the instance: the geometry comes with every candidate and restore,
// so analyses on the carving worker and restores on another thread never share state.
#include <cstdint>

#include "fatrescue/TandrelPluginInterface.h"
#include "plugins/tiff/TiffByteReader.h"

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
  // Reads of an analysis stop once a cancel is requested.
  TiffCancelCheck cancelCheck() const {
    return [this] { return getCancelFlag() == 1; };
  }
};
