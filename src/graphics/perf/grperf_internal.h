// For tests only: the counters and their history as at program start.
#pragma once

void GrPerfRestart();
