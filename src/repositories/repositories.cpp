#include "repositories/repositories.h"
