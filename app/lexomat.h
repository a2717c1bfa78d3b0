#pragma once
// The program's procedures: the start procedure lexomat, the counting procedure
// wrdfrq and the stop-word procedure stopword.

#include "platform/runtime/runtime.h"

namespace app {

void lexomat(platform::Runtime& rt);
void wrdfrq(platform::Runtime& rt);
void stopword(platform::Runtime& rt);

}  // namespace app
