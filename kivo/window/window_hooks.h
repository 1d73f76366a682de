// What windows and pages need from areas built elsewhere: the downloads
// folder, saved window states, context menus, content windows and the
// development server. window_hooks.cpp holds small stand-ins; each
// area replaces its stand-in with the real function when it lands.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/internal/platform/platform.h"

namespace kivo {

struct windowState;

// The folder downloads go to ("downloads" path of the application).
std::string downloadsDir();

// Saved window states by key: applies saved bounds to the options; starts
// tracking a window; saves its state.
void restoreWindowState(const std::string& key, platform::WindowOptions& options);
// Right after creation, with the options the window was made with.
void trackWindowState(windowState& w, const platform::WindowOptions& options);
// A move, resize, minimize, restore, maximize, unmaximize or full-screen
// change: captured once the window has been quiet for a while.
void windowStateChanged(windowState& w);
// The window may close or is destroyed: captured at once and saved.
void saveWindowState(windowState& w);

// The context-menu flow of a page with context-menu listeners.
platform::ContextMenuResponse runContextMenu(const std::shared_ptr<windowState>& w,
                                             const std::shared_ptr<platform::ContextMenu>& menu);

// The development server's URL, when development mode supplies one.
std::string devServerURL();

}  // namespace kivo
