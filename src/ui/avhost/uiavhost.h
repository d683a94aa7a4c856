// The agent views' tables that the program fills from the subsystems it links: the
// sound entry points their sounds play through, the composite builder that dresses
// mannequins and builds dropped items, and the current map. Game thread; call once
// at start.
#pragma once

void UiInstallAgentViewHosts();
