/*
 * Keeps the program's one chat box factory, which is null until it is set.
 */
#include "table/online_views.h"

namespace online_views {
namespace {
ChatBoxFactory chatFactory = nullptr;
}  // namespace

void setChatBoxFactory(ChatBoxFactory factory) { chatFactory = factory; }
ChatBoxFactory chatBoxFactory() { return chatFactory; }

}  // namespace online_views
