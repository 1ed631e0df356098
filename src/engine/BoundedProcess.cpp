#include "BoundedProcess.h"
