#include "kivo/internal/platform/errors.h"

namespace kivo::platform {

const Error ErrUnsupported =
    Error::Aliased("not supported on this platform", ErrStandardUnsupported);
const Error ErrClipboardChanged = Error::New("kivo: clipboard contents changed while reading");
const Error ErrClipboardPersistence = Error::New("kivo: desktop cannot persist clipboard contents");
const Error ErrNotificationsDenied = Error::New("kivo: the user does not allow notifications");
const Error ErrSecretNotFound = Error::New("kivo: secret not found");

}  // namespace kivo::platform
