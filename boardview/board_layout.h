#pragma once
// Fixed places and timings on the board picture (its own coordinates, origin
// lower left), and the score thresholds of the player levels.
#include "engine/geometry.h"

inline constexpr float kJumpTime = 0.16f;  // one marble hop, seconds

// Per seat index: avatar button, name plate, finishing badge.
inline constexpr eng::Point posName[6] = {{770, 55},   {900, 240},  {900, 1030},
                                          {770, 1215}, {150, 1030}, {150, 240}};
inline constexpr eng::Point posBgInfo[6] = {{640, 183},  {1010, 456}, {1007, 822},
                                            {642, 1100}, {273, 827},  {275, 463}};
inline constexpr eng::Point posRank[6] = {{643, 203},  {1010, 425}, {1010, 840},
                                          {643, 1050}, {273, 840},  {273, 425}};

inline constexpr int levelCount = 10;
inline constexpr int levelScores[levelCount] = {0, 10, 25, 50, 100, 250, 600, 1500, 3500, 10000};
