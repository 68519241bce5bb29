// The four exports of qvb004_01_VTK500_14.

#include "qvb004_device.h"

KIT_DEFINE_EXPORTS(qvb004::qvb004_01_kit)
