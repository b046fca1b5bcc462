#include "Component.h"
