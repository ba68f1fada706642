#pragma once

// The error types live in their own leaf library; this include path is kept for existing code.
#include "korvel_errors/korvel_error.h"
