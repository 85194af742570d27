#include "core/common/provider.h"
