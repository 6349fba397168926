#include "ScriptedPop3Server.h"
