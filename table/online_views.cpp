#include "table/online_views.h"

namespace online_views {
namespace {
RoomSceneFactory roomFactory = nullptr;
ChatBoxFactory chatFactory = nullptr;
}  // namespace

void setRoomSceneFactory(RoomSceneFactory factory) { roomFactory = factory; }
void setChatBoxFactory(ChatBoxFactory factory) { chatFactory = factory; }
RoomSceneFactory roomSceneFactory() { return roomFactory; }
ChatBoxFactory chatBoxFactory() { return chatFactory; }

}  // namespace online_views
