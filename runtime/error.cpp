#include "rt/error.h"

namespace rt {

int errnum = 0;

}  // namespace rt
