// The settings the options pages store, applied as the pages apply a change: the text
// language (the general page's other settings are read where they act), the five
// volumes and the sound quality to the sound settings, the graphics page's settings
// through OptGr() (terrain, reflections, level of detail, shadows, shader, textures,
// filtering, post-processing, gamma, vertical sync) and the interface size to the
// frame engine. Start-up calls it once the sound and the device exist, before the
// first frame. Without a device the device's own values are left alone (there is none
// to take them); the rest applies all the same. Game thread only.
#pragma once

void OptApplyStored(bool device);
