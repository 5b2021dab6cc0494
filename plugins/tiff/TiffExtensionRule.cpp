/*
 * Picks the extension from an IFD's Make first and, for one make, from its Model. Where no rule
 * fits, extension keeps what an earlier IFD gave it.
 */
#include "plugins/tiff/TiffExtensionRule.h"

namespace {

constexpr uint32_t kTqvK512DataOffset = 862144;
constexpr uint32_t kTqvM7DataOffset = 787392;

bool beginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool applyQuorRule(TIFF_IFD_INFO& ifd, std::string& extension) {
  const std::string& model = ifd.model;
  if (model == "TQV-K512" || model == "TQV-M7") {
    extension = "SRF";
    // An offset read from the IFD wins; the fixed one replaces a zero and is written back into ifd
    // for the caller.
    if (ifd.dataOffset == 0) ifd.dataOffset = model == "TQV-K512" ? kTqvK512DataOffset : kTqvM7DataOffset;
    return false;
  }
  if (model == "TQV-P4") {
    extension = "SR2";
    return false;
  }
  extension = "ARW";
  return model == "TQVR-B200";
}

}  // namespace

bool applyExtensionRule(TIFF_IFD_INFO& ifd, std::string& extension) {
  if (beginsWith(ifd.make, "QUOR")) return applyQuorRule(ifd, extension);
  if (ifd.make == "NIKON CORPORATION") {
    if (ifd.standardId != 0) extension = "NEF";
  } else if (beginsWith(ifd.make, "Canon")) {
    extension = "CR2";
  }
  return false;
}
