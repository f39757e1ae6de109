// The kit's side of the desktop's roster notices: turns them into messages
// for every watching messenger.
#pragma once

namespace kit {
// Forgets every watcher and the desktop it listened to (the desktop is going).
void ResetRoster();
}
