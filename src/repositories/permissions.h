#pragma once

// Roles and permissions are rules without storage and live in core/access; this include path is kept
// for existing code.
#include "core/access/permissions.h"
