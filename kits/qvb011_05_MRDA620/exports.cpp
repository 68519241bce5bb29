// Exports of qvb011_05_MRDA620.
#include "qvb011.h"

KIT_DEFINE_EXPORTS(qvb011::qvb011_05_kit)
