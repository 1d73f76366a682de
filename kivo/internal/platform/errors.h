// The errors every backend shares. The core re-exports them under the same
// names, so products compare against these values directly.
#pragma once

#include "kivo/base/error.h"

namespace kivo::platform {

// "not supported on this platform": what a backend returns for an operation
// its platform lacks. It also matches ErrStandardUnsupported under Is, so
// generic code that checks for the standard error recognises it.
extern const Error ErrUnsupported;
// "kivo: clipboard contents changed while reading"
extern const Error ErrClipboardChanged;
// "kivo: desktop cannot persist clipboard contents"
extern const Error ErrClipboardPersistence;
// "kivo: the user does not allow notifications"
extern const Error ErrNotificationsDenied;
// "kivo: secret not found"
extern const Error ErrSecretNotFound;

}  // namespace kivo::platform
