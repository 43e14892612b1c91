/*
 * Bridges CocoaData and the plain byte functions: buffers go in as spans and results come back
 * wrapped as new CocoaData.
 */
#include "net/wire.h"

#include "net/cocoa_data.h"

CocoaData* htoa4(uint32_t v, int order) {
  auto b = toBytes4(v, order);
  return CocoaData::createWithBytes(b.data(), uint32_t(b.size()));
}

CocoaData* htoa2(uint16_t v, int order) {
  auto b = toBytes2(v, order);
  return CocoaData::createWithBytes(b.data(), uint32_t(b.size()));
}

CocoaData* toCocoaData(ByteSpan bytes) {
  return CocoaData::createWithBytes(bytes.data(), uint32_t(bytes.size()));
}

// Null and empty buffers both give an empty span; otherwise keep the buffer alive while the span
// is used.
ByteSpan bytesOf(const CocoaData* data) {
  if (!data || data->length() == 0) return {};
  return ByteSpan(data->bytes(), data->length());
}

CocoaData* MakeGeneralData(uint8_t type, uint8_t b2, uint8_t b3, const CocoaData* payload) {
  // The ByteSpan argument selects the protocol overload, so this does not recurse.
  return toCocoaData(MakeGeneralData(type, b2, b3, bytesOf(payload)));
}

CocoaData* MakeGameData(uint16_t gameId, uint8_t b3, uint8_t subtype, const CocoaData* payload,
                        uint8_t type) {
  return toCocoaData(MakeGameData(gameId, b3, subtype, bytesOf(payload), type));
}
