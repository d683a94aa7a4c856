// For tests only: forgets every constant, so ids count from 0 again.
#pragma once

void GrMatConstRestart();
