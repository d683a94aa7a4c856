// The agent views' tables that the program fills from the subsystems above them: the
// sound entry points their sounds play through, and the composite builder that
// dresses mannequins and builds dropped items. Game thread; call once at start.
#pragma once

void UiInstallAgentViewHosts();
