#include <gtest/gtest.h>

#include <vector>

#include "engine/containers.h"
#include "hall/game_item.h"
#include "hall/game_module.h"

namespace {

TEST(GameItem, WithoutAModule) {
  TQGameGameItem* game = TQGameGameItem::create();
  EXPECT_EQ(game->getType(), TQGameItemTypeGame);
  EXPECT_FALSE(game->hasOwnUser());
  game->loggedIn();  // nothing to do, and no crash
  game->createGameController({});
  game->deleteGameController();
  EXPECT_EQ(game->childItemForId(1), nullptr);
  eng::AutoreleasePool::current().drain();
}

// A game owns its servers; a server only points back at its game, so the two do not keep each
// other alive, and a server that outlives its game is left without a parent.
TEST(GameItem, ServersDoNotKeepTheirGame) {
  eng::RefPtr<TQGameServerItem> server = TQGameServerItem::create();
  {
    eng::AutoreleasePool pool;
    TQGameGameItem* game = TQGameGameItem::create();
    server->setParent(game);
    game->getChildren().set(4, server.get());
    EXPECT_EQ(server->getParent(), game);
  }
  EXPECT_EQ(server->getParent(), nullptr) << "the game went with its pool";
}

}  // namespace
