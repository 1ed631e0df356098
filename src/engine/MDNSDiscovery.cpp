#include "MDNSDiscovery.h"
