#pragma once
// The recoveries of The Sleuth Kit (tsk_recover -e: every file, live and deleted, that the file
// system still names) and PhotoRec (carving of the whole card, every file format), each run on a
// copy of the card in a folder of its own: the content digests of the files each recovered.
#include <map>
#include <string>

namespace endtoend {

// Digest → the name the tool gave the file.
using Recovered = std::map<std::string, std::string>;

Recovered recoveredBySleuthKit(const std::string& image);
Recovered recoveredByPhotoRec(const std::string& image);

// The SHA-256 digest of every regular file below the folder.
Recovered digestsBelow(const std::string& folder);

}  // namespace endtoend
