#include "TypeInfo.h"
