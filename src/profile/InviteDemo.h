// The demo's Sina Weibo friends (two pages) and its answer to an invitation post. The tour and
// the window use them; tests script their own. Main thread only.
#pragma once

void scriptInviteStandInsForDemo();
