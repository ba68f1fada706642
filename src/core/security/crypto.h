#pragma once

// The crypto wrapper is a leaf library at the root (korvel_crypto); this include path is kept for
// existing code.
#include "korvel_crypto/crypto.h"
