// The errors that every platform backend shares, under the names product
// code compares against. They are references to the seam's own values, not
// copies: a copy made during static initialisation could be taken before the
// seam's values exist and would then be an empty error.
#pragma once

#include "kivo/base/error.h"
#include "kivo/internal/platform/errors.h"

namespace kivo {

inline const Error& ErrUnsupported = platform::ErrUnsupported;
inline const Error& ErrClipboardChanged = platform::ErrClipboardChanged;
inline const Error& ErrClipboardPersistence = platform::ErrClipboardPersistence;
inline const Error& ErrNotificationsDenied = platform::ErrNotificationsDenied;
inline const Error& ErrSecretNotFound = platform::ErrSecretNotFound;

}  // namespace kivo
