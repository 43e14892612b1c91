#pragma once
// The frame builders and byte-order helpers over CocoaData; the layouts themselves live in
// protocol/.
#include <cstdint>
#include <string>

#include "protocol/bytes.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"

class CocoaData;

// A new autoreleased 4-byte (2-byte) buffer holding v in the given order; an order other than
// the two named ones gives the reverse of the host order.
CocoaData* htoa4(uint32_t v, int order);
CocoaData* htoa2(uint16_t v, int order);

// Header, payload, one trailing zero; byte 0 = payload length + 5 (low 8 bits).
CocoaData* MakeGeneralData(uint8_t type, uint8_t b2, uint8_t b3, const CocoaData* payload);
// Header, big-endian game id, payload, two trailing zeros; byte 0 = payload length + 8.
CocoaData* MakeGameData(uint16_t gameId, uint8_t b3, uint8_t subtype, const CocoaData* payload,
                        uint8_t type = kFrameGameData);

// A new autoreleased buffer holding the bytes.
CocoaData* toCocoaData(ByteSpan bytes);
// The bytes of a buffer (empty for none).
ByteSpan bytesOf(const CocoaData* data);
