// Header block parser and writer (being written).
#pragma once
