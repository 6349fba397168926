#include "Unit_Headers.h"
