#include "game/frame/errors.h"
