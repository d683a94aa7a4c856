// The character client's further topics (quests, texts, explored area, progress,
// morale and professions, observer, scores and notices) registered with the
// character context and their messages routed to them. Called when a character
// context is created; idempotent. Game thread only.
#pragma once

void ChCliTopicsInstall();
