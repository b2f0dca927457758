// One falling star in each screen column, behind every screen but the title.
#pragma once

#include <cstdint>

extern int32_t stars[320];
extern int m;  // column counter shared by both operations

void init_starfield();
void starfield();
