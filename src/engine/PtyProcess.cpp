#include "PtyProcess.h"
