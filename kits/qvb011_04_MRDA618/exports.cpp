// Exports of qvb011_04_MRDA618.
#include "qvb011.h"

KIT_DEFINE_EXPORTS(qvb011::qvb011_04_kit)
