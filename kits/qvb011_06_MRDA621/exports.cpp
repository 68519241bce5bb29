// Exports of qvb011_06_MRDA621.
#include "qvb011.h"

KIT_DEFINE_EXPORTS(qvb011::qvb011_06_kit)
