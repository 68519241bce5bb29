// Exports of qvb011_02_MRDA616.
#include "qvb011.h"

KIT_DEFINE_EXPORTS(qvb011::qvb011_02_kit)
