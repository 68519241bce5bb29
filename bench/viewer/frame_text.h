// Frame files as the kits write them: <Data DTformat=...>, one Frame with a
// DT attribute and 17 Par children per frame, TAB indentation, CR LF.
#pragma once

#include <string>
#include <vector>

namespace qvx::bench {

constexpr int kFramesPerFile = 500;
// File `index` (from 0) of a conversion: frames index*500 ... +499, one per
// minute from 01.01.2014, values varying with the frame.
std::string FrameFile(int index);
// The file names of a conversion of n frames: tpchr_001.xml, ...
std::vector<std::string> FrameFileNames(long frames);

} // namespace qvx::bench
