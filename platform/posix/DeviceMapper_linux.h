#pragma once

// What a device-mapper device keeps below the file system on it. A
// snapshot keeps, in its exception store, every block of its origin as it
// was before the first overwrite after the snapshot was taken; a thin
// volume shares its blocks with its thin snapshots, which keep theirs. An
// overwrite through the file system reaches neither.
//
// The administrator can ask the kernel for the device's table (its target
// types: snapshot-origin, snapshot, thin). Anyone can read the devices it
// is built on from sysfs: LVM names the hidden devices under a snapshot's
// origin "<vg>-<lv>-real" and "-cow", and a thin pool "-tpool", in their
// device-mapper names and UUIDs. A table made by hand without those names
// is known to the administrator only.

#include <filesystem>
#include <string>

namespace quenlo::platform {

// What keeps old copies below the device-mapper device whose sysfs folder
// is `node` (/sys/block/dm-N), from the devices it is built on; empty when
// nothing is known to.
std::string KeptBelowMappedDevice(const std::filesystem::path& node);

// The same from the device's table, asked of the kernel (the
// administrator's rights); empty when the table keeps nothing or cannot be
// read.
std::string KeptBelowMappedTable(unsigned int majorNumber, unsigned int minorNumber);

}  // namespace quenlo::platform
