#pragma once
// The found-file records the carving makes from the plug-ins' answers, and the kinds the check of
// the listed files gives.
#include <cstdint>
#include <memory>

#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/TandrelPluginInterface.h"

using FileNameField = char[ARCHIVE_FILE_INFO::kNameCapacity];

// "." followed by the plug-in's three-letter extension.
void setDotExtension(FileNameField& name, const char (&extension)[4]);
void copyFileName(FileNameField& name, const char* source);

// Sectors from the first cluster's first sector to startLBA; 0 when startLBA is not after it.
uint64_t sectorOffsetIn(const FATTableInfo& table, const ClusterList& clusters, uint64_t startLBA);

// A file along its cluster chain (restore type 1) of the given kind, named "." + extension.
std::shared_ptr<ARCHIVE_FILE_INFO> makeChainRecord(const QZ_FILE_FORMAT_CLUSTER_INFO& found,
                                                   std::shared_ptr<ClusterList> clusters, uint64_t sectorOffset,
                                                   E_RESCUE_KIND kind);
// A file that only its plug-in can write, from its cluster chain (restore type 3, kind 4).
std::shared_ptr<ARCHIVE_FILE_INFO> makePluginChainRecord(const QZ_FILE_FORMAT_CLUSTER_INFO& found,
                                                         std::shared_ptr<ClusterList> clusters, uint64_t sectorOffset,
                                                         TandrelPluginInterface& plugin);

// The kind of a listed file that a plug-in confirmed at its listed size.
E_RESCUE_KIND confirmedKind(E_RESCUE_KIND listed);

// What a plug-in's other size for a listed file does: whether the listed file is hidden, and the
// kind and name of the new record.
struct RecutRule {
  bool excludeListed;
  E_RESCUE_KIND kind;
  bool keepsListedName;  // the listed name when it is not empty, else "." + extension
};
RecutRule recutRuleOf(E_RESCUE_KIND listed, int operatorMode);

// Names whose listed name the plug-in's extension replaces when it confirms them.
bool confirmationRenames(E_RESCUE_KIND listed);
