// The plain records that cross the backend seam.
//
// Records are value types copied freely. A "reference" field is a
// shared_ptr that may be null; an interface field is a shared_ptr to the
// interface (null = none). The few routines that every backend must compute
// alike live here as member functions, so that no backend grows its own copy.
//
// This header gathers them all; each area has a header of its own.
#pragma once

#include "kivo/internal/platform/access.h"
#include "kivo/internal/platform/geometry.h"
#include "kivo/internal/platform/menu.h"
#include "kivo/internal/platform/page.h"
#include "kivo/internal/platform/services.h"
#include "kivo/internal/platform/surface.h"
#include "kivo/internal/platform/system.h"
#include "kivo/internal/platform/types.h"
#include "kivo/internal/platform/window.h"
