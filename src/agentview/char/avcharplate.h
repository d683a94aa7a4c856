// The name a character's plate shows: its display name, with its guild's tag for
// players and as a corpse's name for dead NPCs; and a player's title label in outposts.
// Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"

// Which text the display name uses.
enum class CharNameForm : uint8_t {
    Plain,        // the name alone
    Tagged,       // 2067: name [tag]
    OwnGuild,     // 2068: the own guild's tag in outposts
    MarkedGuild,  // 32577: a marked guild's tag in outposts
    Corpse,       // 2027: a dead NPC
};
struct CharNameInput {
    bool player = false;
    bool dead = false;
    bool tagExists = false;  // the player's guild has a tag
    bool ownTagHidden = false;  // the local player's, while the player hides it
    bool outpost = false;
    bool ownGuild = false;
    bool markedGuild = false;  // flag 1 of the guild's entry with flags above 1
};
CharNameForm CharNameFormFor(const CharNameInput& in);
uint32_t CharNameFormText(CharNameForm form);  // 0 for the plain name

// The display name into the array (encoded); answers its text, null when the
// character client has no name.
const char16_t* CharViewGetDisplayName(const CharView* view, TArray<char16_t>* out);
// The title label into the array (encoded): in an outpost, a player's title (its
// player record's title word) as the character client's ranked title text for the
// player's sex; null without one.
const char16_t* CharViewGetTitle(const CharView* view, TArray<char16_t>* out);
// The title label's colour: the name's colour at three quarters intensity.
uint32_t CharTitleColour(uint32_t nameColour);
