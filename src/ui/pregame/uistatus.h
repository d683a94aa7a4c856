// The local run's status panel: a small window at the screen's top-left, drawn by the
// frame engine, with a scrolling list of the run's steps (the last one with the
// character's position in the map), an input line whose text joins the list when the
// player presses Enter, a "Leave" button that ends the run as Ctrl+C does and, while the
// map file downloads, a bar with the download's progress. Once the character is in the
// map, a 3-D model view beside the list shows its model turning and playing its
// sequence. The player moves it by its
// title bar, resizes it by its borders and corners, and it explains itself in a tooltip
// while the pointer is over it. Game thread only; it lives with the frames.
#pragma once
#include "frame/api/frapi.h"
#include "game/char/chobject.h"
#include "model/instance/mdlinstance.h"

inline constexpr uint32_t UiStatusTextLayer = 6;
// Children of the panel.
inline constexpr uint32_t UiStatusViewId = 1, UiStatusLeaveId = 2, UiStatusInputId = 3, UiStatusProgressChild = 4,
                          UiStatusModelId = 5;

FrameId UiStatusPanelCreate();
// The lines of the current step (refreshed at each update step).
const char16_t* UiStatusPanelText();
// The frame list of step lines inside the panel's scroll view.
FrameId UiStatusPanelList();
// The input line below the list.
FrameId UiStatusPanelInput();
// The 3-D model view of the character's model.
FrameId UiStatusPanelModelView();
// The progress bar (0..100) of the map file's download, shown while it downloads and
// expands.
FrameId UiStatusPanelProgressBar();
// The character the client plays as the character client holds it: its appearance word
// and the items of its nine view slots; false without a controlled character.
bool UiStatusCharacterLook(uint32_t* appearance, uint32_t equipment[ChCliEquipSlots]);
// That character's composite model (a new handle), the one the model view shows; null
// without a controlled character or the composite data.
HModel UiStatusShowCharacter();
