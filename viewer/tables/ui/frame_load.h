// LoadFrames: "Обновить" of a filter frame with its progress window: reads
// the frames of the frame's time window into its table and shows them.
#pragma once

#include <functional>

#include "frame_loader.h"

class QWidget;

namespace qvx {

class TfrmGridFilter;
class TfrmPrcInd;
class TLogDocument;

// Runs the load for frame (its tag chooses the list). mainWindow gives the
// font and parents the messages; pcGrids is disabled while it runs.
// onProgressShown, when set, is called with the progress window once it is
// shown (tests use it to press "Отмена").
TLoadResult LoadFrames(QWidget* mainWindow, TLogDocument& doc, TfrmGridFilter* frame, QWidget* pcGrids,
                       const std::function<void(TfrmPrcInd*)>& onTick = {});

} // namespace qvx
