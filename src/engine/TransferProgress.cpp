#include "TransferProgress.h"
