// The kit's side of the desktop's roster notices: turns them into messages
// for every watching messenger.
#pragma once

namespace kit {
// Forgets every watcher and leaves the desktop it listened to (the desktop or
// the application is going); once it returns, no notice is in progress.
void ResetRoster();
}
