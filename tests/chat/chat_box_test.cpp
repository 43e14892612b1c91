#include "chat/chat_box.h"

#include <gtest/gtest.h>

#include "engine/testing/harness.h"
#include "net/cocoa_data.h"
#include "net/wire.h"

namespace {

TEST(ChatBox, ButtonStackAndReceivedRecords) {
  eng::testing::Harness harness;
  ChatBox* box = ChatBox::create();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getChatButton(), nullptr);
  eng::Node* room = eng::Node::create();
  eng::Node* table = eng::Node::create();
  box->pushChatButton(room);
  box->pushChatButton(table);
  EXPECT_EQ(box->getChatButton(), table);
  box->popChatButton(table);
  EXPECT_EQ(box->getChatButton(), room);

  // The record after the 4-byte header, with the kind byte; a length byte beyond the bytes
  // that arrived does not make the box read further.
  Bytes frame = MakeGeneralData(kFrameChat, 2, 5, Bytes{1, 2, 3, 4});
  CocoaData* packet = toCocoaData(frame);
  packet->mutableBytes()[0] = 200;
  box->receiveChat(packet);
  ASSERT_EQ(box->received().size(), 1u);
  EXPECT_EQ(box->received()[0].kind, 5);
  EXPECT_EQ(box->received()[0].content, (Bytes{1, 2, 3, 4, 0}));
}

}  // namespace
