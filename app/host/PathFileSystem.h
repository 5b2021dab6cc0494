#pragma once
// What the file system that holds a path is: its free space, whether it is a CD or a network share,
// and whether it lives on a given disk. Each is asked of the path's nearest existing folder (the
// path itself, else its nearest existing parent; links followed), so that a destination about to be
// created can be judged before it exists.
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// Empty when no level of the path exists.
std::string nearestExistingFolder(const std::string& path);

// The bytes the program may still write there; false when that cannot be asked.
bool freeSpaceAvailable(const std::string& path, uint64_t& bytes);

// As GetDriveType tells the kinds the wizard refuses to save to: ISO 9660 and UDF are CDs; NFS,
// SMB/CIFS, 9P, AFS, Coda, Ceph and network FUSE file systems (sshfs, rclone, ...) are remote; a
// FUSE file system on a block device (a USB disk through its driver) is local, as is the rest.
enum class DriveType { Local, CdRom, Remote };
std::optional<DriveType> driveTypeOf(const std::string& path);

// The type of a file system from its statfs magic and, for FUSE, its type in the mount table
// ("fuseblk", "fuse.sshfs") and its source.
DriveType driveTypeOfFileSystem(int64_t magic, const std::string& mountType, const std::string& mountSource);

// Whether the file system of the path lives on the disk: the disk's device itself or one of its
// partitions, or for a disk image file, a loop device made from the image or a partition of one.
bool isOnDisk(const std::string& path, const std::string& diskPath);

}  // namespace host
