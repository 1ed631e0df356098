#include "ADBServerTools.h"
