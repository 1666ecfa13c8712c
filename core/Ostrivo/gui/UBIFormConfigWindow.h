#pragma once

// Moving a window's place, size and state (TBIFormConfig of a user configuration) to and from the
// live window, and the grid viewer's splitter state.

class QWidget;

namespace ostrivo {
class TBIFormConfig;
}

namespace ostrivo::gui {

// Ativo becomes True; state, width, height, top and left are the window's.
void GetValuesFrom(TBIFormConfig &config, const QWidget &window);
// Only when Ativo: the saved state unless minimized, the size unless the window cannot be
// resized, and the place.
void SetValuesTo(const TBIFormConfig &config, QWidget &window);
// Only for a window with the grid viewer's splitter (IBIGridViewerSplitter); others: nothing.
void GetSplitterValuesFrom(TBIFormConfig &config, const QWidget &window);
void SetSplitterValuesTo(const TBIFormConfig &config, QWidget &window);

} // namespace ostrivo::gui
