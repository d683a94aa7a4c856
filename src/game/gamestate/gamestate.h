// The client game state as one whole: GameStateStartup makes every game-state
// module's context on the calling thread (the game context's property set), installs
// every module's routes of the game channel, and starts the friend list, the chat log
// and the chat edit state; GameStateShutdown stops those three and frees the chat
// lines kept for the server. The interface calls them as it starts and as it closes.
// Game thread only.
#pragma once

void GameStateStartup();
void GameStateShutdown();
