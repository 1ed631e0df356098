#include "LogcatFilter.h"
