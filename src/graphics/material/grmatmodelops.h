// The table through which models and the stock builders reach materials, installed
// into the model module when the first material is made.
#pragma once

void GrMaterialInstallModelOps();
