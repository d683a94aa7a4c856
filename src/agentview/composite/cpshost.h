// The composite members of the tables the lower layers call through: start-up and
// shut-down, the game state's appearance record, and the item client's changed items
// and download manifests. Each fill sets only the composite members. Game thread only.
#pragma once

struct MainHostOps;
struct GameViewOps;
struct GameItemViewOps;

void CpsFillMainHostOps(MainHostOps* ops);
void CpsFillViewOps(GameViewOps* ops);
void CpsFillItemViewOps(GameItemViewOps* ops);
