#include "DovecotServer.h"
