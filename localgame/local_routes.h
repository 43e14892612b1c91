#pragma once
// The title's roads into the local game.
#include "shell/title_routes.h"

// Fills in the set-up menu (where the game's back and start lead too), the game it starts,
// the game kept from an earlier run and the list of the last finished games.
void addLocalGameRoutes(TitleRoutes& routes);
