// The requirements whose services are not built yet. Each does nothing and
// answers its zero reply, which is what the core decodes from an absent one;
// a requirement whose reply carries an error says that the service is not
// there instead, so the core never takes a stub for a success. The services
// replace them one group at a time.
#include "KivoHost/App/Host.h"

namespace KivoHost {}  // namespace KivoHost
