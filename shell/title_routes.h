#pragma once
// Where the title and the screens it leads to go. The screens at the ends of these roads live
// in areas that build on the shell (the set-up menu and the local game, the hall's login scene
// and nickname box), so the start-up code that knows them builds this record once and hands it
// to the first scene; every screen keeps a copy and hands it on to the next, so the way back to
// the title always finds its routes. An empty member closes its road.
#include <functional>

#include "engine/layer.h"
#include "engine/node.h"
#include "engine/scene.h"

struct TitleRoutes;

// Builds and returns a new (autoreleased) scene that carries `routes` on.
using SceneFactory = eng::Scene* (*)(const TitleRoutes& routes);
// Builds and returns a new (autoreleased) node.
using NodeFactory = eng::Node* (*)();

struct TitleRoutes {
  // The set-up menu: where the single-game button and the local game's back and start lead
  // (empty: the button does nothing and the game goes back to the title).
  SceneFactory menu = nullptr;
  // The game the set-up menu's start leads to.
  SceneFactory game = nullptr;
  // The login scene of the game hall.
  SceneFactory login = nullptr;
  // The room scene a game controller shows once its game connection is up.
  SceneFactory room = nullptr;
  // The chat box each game controller keeps, taken when the node is a chat view (empty: the
  // online screens have no chat).
  NodeFactory chatBox = nullptr;
  // Ends whatever online connection is open; runs each time the title is entered.
  std::function<void()> purge;
  // A local game kept from an earlier run: whether there is one, the scene that resumes it,
  // and how to drop it.
  struct SavedGame {
    std::function<bool()> pending;
    SceneFactory resume = nullptr;
    std::function<void()> discard;
  } saved;
  // The nickname others see in the hall: whether one has been chosen, and the box that asks
  // for it over a node, calling back once one is stored.
  struct NickName {
    std::function<bool()> chosen;
    std::function<void(eng::Node* parent, std::function<void()> then)> ask;
  } nick;
  // The list of the last finished local games, shown over the title; without it the
  // drop-down has no such entry.
  std::function<eng::Layer*()> lastGames;
};
