// The game's per-thread contexts start explicitly: a program that runs the game calls
// GameContextsStart before its first thread context is made, and each module's
// registration is named here. Linking a game module no longer registers its context,
// so a program that links some of the game's files (a lower layer's test through the
// test peer, a tool) gets no contexts and no message routes it did not ask for.
#pragma once

// Registers every game module's creator and destroyer with the property sets. Only
// before the first thread context; calling it again changes nothing.
void GameContextsStart();

// One module's registration each (slot in brackets).
void AgContextRegister();      // agents (2)
void AcctCliContextRegister(); // account (10)
void ChCliContextRegister();   // character (11)
void CiCliContextRegister();   // cinematics (12)
void GdCliContextRegister();   // world objects (14)
void GuCliContextRegister();   // guild (15)
void ItCliContextRegister();   // items (16)
void MsCliContextRegister();   // mission (17)
void PyCliContextRegister();   // party (19)
void TrdCliContextRegister();  // trade (22)
