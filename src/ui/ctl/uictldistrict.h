// The district selector: a drop list of the districts of the current map (any district
// of a region and language, each numbered district, other languages, international and
// an item opening the picker), and the picker dialog with region, language and number
// lists. Without style 2048 a choice goes to the parent (code 6 {location, availability});
// with it, after a confirmation, out as a travel request. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "ui/ctl/uidistrict.h"

inline constexpr uint32_t UiDistrictStyleTravel = 2048, UiDistrictStyleFullWidth = 1024;
inline constexpr uint32_t UiDistrictMsgSetLocation = 64;  // arg: const UiDistrictLocation*
// Busy bits: waiting for counts, for the travel answer, picker open, confirmation open.
inline constexpr uint32_t UiDistrictBusyCounts = 0x1, UiDistrictBusyTravel = 0x2, UiDistrictBusyPicker = 0x4,
                          UiDistrictBusyConfirm = 0x8;
enum : uint32_t { UiDistrictChildList = 0, UiDistrictChildPicker = 1, UiDistrictChildConfirm = 2 };

// Heard: the travel ended or was refused (re-select the current location).
inline constexpr uint32_t UiNotifyDistrictTravelDone = 0x10000016, UiNotifyDistrictTravelFailed = 0x1000006F;
// Our own code for "re-select" (the client state's 0x1000002D carries another message).
inline constexpr uint32_t UiNotifyDistrictReselect = 0x1000F02D;
// Broadcast: the travel request {location (4 words), availability}.
inline constexpr uint32_t UiNotifyDistrictTravel = 0x10000078;
// To the parent without style 2048.
struct UiDistrictChoice {
    UiDistrictLocation location;
    uint32_t availability;
};

uint32_t UiCtlDistrictProc(const FrameMsg* msg, void* arg, void* out);
uint32_t UiCtlDistrictPickerProc(const FrameMsg* msg, void* arg, void* out);

// The busy bits and pending location of a selector (tests, tools).
uint32_t UiCtlDistrictBusy(FrameId frame);

// Where the player is now and what the list depends on: the client state by default.
struct UiDistrictSource {
    UiDistrictLocation (*instance)();
    UiDistrictEnv (*env)(uint32_t map);
};
void UiDistrictSetSource(const UiDistrictSource* source);  // null: the client state
