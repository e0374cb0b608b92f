#include "world_fixture.h"
