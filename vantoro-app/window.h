// The product's one window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "kivo/events.h"
#include "kivo/window.h"
#include "vantoro-app/player.h"

namespace vantoro {

// The window's options for a web address: the address with "?appv=", the
// sizes, the background, the saved-state key, the page configuration and
// the address's origin as the only trusted one.
kivo::WindowOptions MainWindowOptions(const std::string& address);

// Where a page's request for a new window goes: never a new window; a link
// the user opened with an exact "http://" or "https://" prefix is handed to
// open, the system browser by default.
using OpenExternalFunc = std::function<void(const std::string&)>;
std::shared_ptr<kivo::WindowOptions> OpenLinkOutside(const kivo::WindowOpenRequest& request,
                                                     const OpenExternalFunc& open);

// Whether a failed load means the remote application cannot be reached, so
// that the splash page is the better sight: a load of the application's own
// origin that failed because the network is down or the server did not
// answer (not connected, cannot connect, host not found, timed out,
// connection lost). A cancelled or replaced load, or any other failure, is
// not.
bool UnreachableLoad(const kivo::LoadError& err, const std::string& origin);

// How long the splash page waits before its next try of the application's
// address: 1, 2, 4 and 8 seconds for the first four, then 30 seconds.
std::chrono::milliseconds RetryDelay(int attempt);

// Creates the window on the ready main thread, with the new-window rule
// and the splash page shown while the remote application cannot be
// reached. Meanwhile the application's address is tried again when the
// network comes back and after each RetryDelay (timed by delay: a sleeping
// task unless it says otherwise), until the application's page commits.
std::shared_ptr<kivo::Window> OpenMainWindow(const std::string& address, DelayFunc delay = {});

}  // namespace vantoro
