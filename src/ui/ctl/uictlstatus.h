// The local run's status window in the game's look: once every piece of the game
// controls' art is in the archive, the window gets the game dialog frame (caption,
// close button, resize grip), its buttons the game's skin, and a hide-interface button
// in its caption; while the pregame flow waits for the servers (from the login to the
// map) a network-wait box stands over it, and the flow's arrival in the map (or its
// end) removes it. Until the art is there the window keeps its plain look. Game
// thread only; lives with the window.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t UiStatusHideUiId = 6, UiStatusNetWaitId = 13;
// The dressed window's title: a string id of ours.
inline constexpr uint32_t UiStatusTitleText = 99990;

void UiCtlStatusDress(FrameId panel);
// Whether every image the game controls open is in the default archive.
bool UiCtlArtInArchive();
// What the window asks before it takes the game's look; null restores the archive's
// answer (tests install their own).
void UiCtlStatusSetArtCheck(bool (*check)());
// Whether the interface may ask the file server for files of its own now: the pregame
// flow does not wait for the servers (it is in the map, or there is no flow) and no map
// file is downloading. The download progress counts every file in flight.
bool UiCtlOwnFetchAllowed();
