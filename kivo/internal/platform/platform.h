// The backend seam in one include: records, interfaces and shared errors.
// Nothing here depends on a concrete backend.
#pragma once

#include "kivo/internal/platform/errors.h"
#include "kivo/internal/platform/interfaces.h"
#include "kivo/internal/platform/records.h"
