// The file-watch driver over Linux's inotify.
//
// Each target is opened with O_PATH and checked against the caller's file
// information before anything is watched; the inotify watch is then added
// through /proc/self/fd/N, so it lands on the very inode that was checked
// even if the path is replaced in between. Wake-ups go through an eventfd,
// whose counter cannot lose one.
//
// The events of one wait are merged: each target gets at most one notice.
// When the kernel's queue overflowed, every target is told what it may
// have missed: kind 6 when its file is gone or its path names another
// file (its watch ends), otherwise kind 0 for a directory and 1 for a file.
#pragma once

#include <functional>
#include <memory>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/internal/watchdriver/watch.h"

namespace kivo::inotify {

// "watch target identity changed": the path no longer names the file whose
// information the caller gave.
extern const Error ErrIdentityChanged;
// "watch target has no file information"
extern const Error ErrNoInfo;

// The notice kinds this driver produces.
inline constexpr platform::FileWatchKind KindChanged = 0;  // directory entries, attributes, links
inline constexpr platform::FileWatchKind KindWritten = 1;  // a file's content
inline constexpr platform::FileWatchKind KindGone = 6;  // deleted or renamed; its watch has ended

// The driver alone, for the watch loop.
Result<std::unique_ptr<watchdriver::Driver>> NewDriver();

// A watch over a new driver.
Result<std::shared_ptr<watchdriver::Watch>> New(watchdriver::Notify notify);

}  // namespace kivo::inotify
