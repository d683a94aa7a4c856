/*
 * Runs the install functions of eight topics in a fixed sequence, the text topic first; a new
 * topic joins by adding its own call here.
 */
#include "game/chtopics/chtopics.h"

#include "game/chexplore/chexplore.h"
#include "game/chmorale/chmorale.h"
#include "game/chnotice/chnotice.h"
#include "game/chobserve/chobserve.h"
#include "game/chprogress/chprogress.h"
#include "game/chquest/chquest.h"
#include "game/chscore/chscore.h"
#include "game/chtext/chtext.h"

void ChCliTopicsInstall() {
    ChCliTextInstall();
    ChCliExploreInstall();
    ChCliNoticeInstall();
    ChCliScoreInstall();
    ChCliQuestInstall();
    ChCliMoraleInstall();
    ChCliObserverInstall();
    ChCliProgressInstall();
}
