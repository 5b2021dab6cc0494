#pragma once
// Reads the H.264 base view of a restored stream packet by packet: NAL units are found across packet
// borders with a 3-byte carry, never by reassembling PES packets. It classifies each access unit by
// its delimiter, takes the picture attributes from the first SPS, reads selected SEI user data,
// tracks the first and largest presentation times and builds the EP map. Nothing is decoded.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avchd/ClipEntry.h"

class Mpeg4Avc {
 public:
  static constexpr uint64_t kNoTime = ~uint64_t{0};
  static constexpr size_t kPacketSize = 192;

  Mpeg4Avc();
  virtual ~Mpeg4Avc() = default;
  Mpeg4Avc(const Mpeg4Avc&) = default;
  Mpeg4Avc& operator=(const Mpeg4Avc&) = default;

  void reset();

  // One whole source packet of the base view (its size is checked): 1 = go on, 0 = the file is unusable.
  int parseBaseViewPacket(bool pusi, const std::atomic<int>& cancel, uint32_t packetNumber, const uint8_t* packet,
                          size_t size, ClipEntry& clip);

  // Closes the current access unit; the next one takes its time from its PES header.
  void endAccessUnit(ClipEntry& clip);
  void setAccessUnitPts(uint64_t pts) { m_auPts = pts; }

  uint64_t firstIPts() const { return m_firstIPts; }
  uint64_t firstType2Pts() const { return m_firstType2Pts; }
  uint64_t largestPts() const { return m_largestPts; }
  bool firstIIdr() const { return m_firstIIdr != 0; }
  bool closedCaption() const { return m_closedCaption != 0; }

 protected:
  // What tells the two views apart.
  struct View {
    uint8_t delimiterType;    // the NAL unit that opens an access unit
    uint8_t spsType;          // the parameter set that marks a random-access picture
    int anchorPictureType;    // the picture type that gets an entry point
    bool recordsLeadingTime;  // whether the first picture of type 2 is kept
  };
  static constexpr int kOtherPicture = 3;
  static constexpr size_t kMaxCollected = 64 * 1024;

  explicit Mpeg4Avc(const View& view);

  int parsePacket(bool pusi, const std::atomic<int>& cancel, uint32_t packetNumber, const uint8_t* packet,
                  size_t size, ClipEntry& clip);

  virtual void startAccessUnit(size_t afterDelimiter, uint32_t packetNumber);
  // One NAL start found at a position just after its header byte; false fails the packet.
  virtual bool onNalUnit(uint8_t type, size_t position, ClipEntry& clip);
  // Parses the unit collected up to now; false fails the packet.
  virtual bool parseCollected(ClipEntry& clip);
  virtual void parseUserData(const uint8_t* payload, size_t size, ClipEntry& clip);
  struct EpMapTarget {
    std::vector<ST_EP_COARSE>& coarse;
    std::vector<ST_EP_FINE>& fine;
  };
  // The map this view's entry points go into.
  virtual EpMapTarget epMap(ClipEntry& clip);

  void startCollecting(uint8_t type, size_t position);
  // Ends a collected unit of that type at a new start code and parses it.
  bool finishNal(uint8_t type, size_t position, ClipEntry& clip);
  bool collecting(uint8_t type) const { return m_nalCollecting && m_nalType == type; }

  // The first SEI message of bytes: user data unregistered goes to parseUserData.
  void parseSeiMessage(const uint8_t* bytes, size_t size, ClipEntry& clip);

  const uint8_t* m_packet = nullptr;  // the packet being parsed
  int m_userDataTaken = 0;
  int m_auSecondDelimiter = 0;
  int m_auPictureType = kOtherPicture;
  uint32_t m_auFirstPacket = 0;
  int m_auIdr = 0;
  bool m_spsCheckPending = false;  // the NAL unit after the delimiter is still to be tested
  uint8_t m_nalType = 0;
  int m_nalCollecting = 0;
  std::vector<uint8_t> m_nalBytes;  // the collected unit after its header byte

 private:
  struct NalStart {
    bool found;
    uint8_t type;
    size_t position;  // just after the header byte, in the packet; kPacketSize when not found
  };
  struct Payload {
    bool valid;
    bool empty;  // adaptation field only
    size_t offset;
  };

  static Payload payloadOffset(const uint8_t* packet, bool pusi);
  NalStart findNalStart(size_t from);
  bool appendCollected(size_t from, size_t to);
  bool parseSps(ClipEntry& clip);
  void parseRecordingTime(const uint8_t* payload, size_t size, ClipEntry& clip);
  void addEpEntry(ClipEntry& clip);
  void resetAccessUnit();

  View m_view;
  std::array<uint8_t, 3> m_carry{};
  int m_spsTaken = 0;
  int m_closedCaption = 0;
  int m_carryValid = 0;
  int m_auHasSps = 0;
  uint64_t m_auPts = kNoTime;
  uint32_t m_auLastPacket = 0;
  bool m_nalTruncated = false;
  size_t m_payloadStart = 0;
  size_t m_collectStart = 0;
  int m_firstIIdr = 0;
  int m_fieldPairs = 0;
  uint64_t m_firstIPts = kNoTime;
  uint64_t m_firstType2Pts = kNoTime;
  uint64_t m_largestPts = kNoTime;
};
