// The collision component's registry row (create, destroy, import, bloat).
#pragma once

void CollInstallRow();
void CollRemoveRow();
