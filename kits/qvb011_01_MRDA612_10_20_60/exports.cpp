// Exports of qvb011_01_MRDA612_10_20_60.
#include "qvb011.h"

KIT_DEFINE_EXPORTS(qvb011::qvb011_01_kit)
