#include "AndroidPaths.h"
