// Exports of qvb011_03_MRDA617.
#include "qvb011.h"

KIT_DEFINE_EXPORTS(qvb011::qvb011_03_kit)
